// The real window driven from the keyboard alone, headless: Tab follows the
// reading order, a palette is chosen with the arrows, a sample opened with
// Enter, and the Export page used from start to written file.
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "screen/methods.h"
#include "widgets/image_view.h"
#include "widgets/tab_bar.h"

namespace {

// HOME is a fresh folder, so exports land in its Documents/Tessellon.
class KeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    FOldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FHome.path()));
    CreateApplicationObjects();
    guiMain->show();
    guiMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(guiMain.get()));
    hubMain->tmrStartupTimer();
  }

  void TearDown() override {
    FreeApplicationObjects();
    qputenv("HOME", FOldHome);
  }

  // A key pressed where the focus is, as the keyboard delivers it.
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
  }

  static QString Focus() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
  }

  // The focus stops met by pressing Tab `count` times.
  static QStringList TabStops(int count) {
    QStringList stops;
    for (int i = 0; i < count; ++i) {
      Press(Qt::Key_Tab);
      stops.append(Focus());
    }
    return stops;
  }

  QTemporaryDir FHome;
  QByteArray FOldHome;
};

}  // namespace

TEST_F(KeyboardTest, TabFollowsTheReadingOrderOnBothPages) {
  guiMain->Thumbnail(0)->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(TabStops(17),
            (QStringList{"tabPersona", "tabTargetScreenType", "tabPalettes", "trkTone", "trkTune", "cbxMethod",
                         "trkBrightness", "trkContrast", "trkSaturation", "trkGamma", "btnAutoLevels",
                         "btnResetAdjustments", "tabFit", "cbxZoom", "chkCellGrid", "btnCoffee", "imgThumb"}));

  guiMain->tabPersona->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Right);
  ASSERT_EQ(guiMain->pgcControls->currentWidget(), guiMain->tabExport);
  // The checked format is the stop of its group; the folder label is no stop.
  EXPECT_EQ(TabStops(7), (QStringList{"tabSaveAs", "radExportAsm", "edtExportFilename", "btnChooseExportFolder",
                                      "btnExport", "btnCoffee", "imgThumb"}));
}

// A method chosen with the arrows takes the guide's controls out of the Tab
// path and puts its own in.
TEST_F(KeyboardTest, ArrowsChooseAMethodAndTabReachesItsControls) {
  guiMain->tabPalettes->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(TabStops(3), (QStringList{"trkTone", "trkTune", "cbxMethod"}));
  const QImage guide = guiMain->imgOutLeft->Picture();
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  EXPECT_EQ(guiMain->cbxMethod->currentText(), QStringLiteral("Floyd-Steinberg"));
  EXPECT_NE(guiMain->imgOutLeft->Picture(), guide);
  EXPECT_EQ(TabStops(2), (QStringList{"trkStrength", "trkBrightness"}));
  guiMain->trkStrength->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_PageDown);
  EXPECT_EQ(hubMain->Settings().Strength, MethodInfos()[std::size_t(TMethod::FloydSteinberg)].DefaultStrength - 10);

  guiMain->cbxMethod->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_End);
  EXPECT_EQ(guiMain->cbxMethod->currentText(), QStringLiteral("Optimised"));
  EXPECT_EQ(TabStops(2), (QStringList{"tabView", "trkBrightness"}));
  guiMain->tabPalettes->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(TabStops(1), QStringList{"cbxMethod"});
}

TEST_F(KeyboardTest, ArrowsChooseAPaletteAndConvertWithIt) {
  ASSERT_EQ(hubMain->Settings().Palette, 1);
  const QImage guide = guiMain->imgInRight->Picture();
  guiMain->tabTargetScreenType->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focus(), QStringLiteral("tabPalettes"));

  Press(Qt::Key_Right);
  EXPECT_EQ(guiMain->tabPalettes->TabIndex(), 2);
  EXPECT_EQ(hubMain->Settings().Palette, 2);
  EXPECT_NE(guiMain->imgInRight->Picture(), guide);

  Press(Qt::Key_Home);
  EXPECT_EQ(hubMain->Settings().Palette, 0);
  Press(Qt::Key_End);
  EXPECT_EQ(hubMain->Settings().Palette, guiMain->tabPalettes->TabCount() - 1);
}

TEST_F(KeyboardTest, EnterOpensTheThumbnailReachedWithTheArrows) {
  guiMain->Thumbnail(0)->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  ASSERT_EQ(QApplication::focusWidget(), guiMain->Thumbnail(2));
  Press(Qt::Key_Return);
  EXPECT_EQ(guiMain->imgInLeft->Picture(), SamplePicture(TguiMain::ThumbnailSample(2)));

  // End reaches the last sample, scrolled into sight; Space opens it.
  Press(Qt::Key_End);
  TImageView* last = guiMain->Thumbnail(TguiMain::ThumbnailCount - 1);
  ASSERT_EQ(QApplication::focusWidget(), last);
  EXPECT_TRUE(guiMain->panThumbsContainer->viewport()->rect().contains(
      last->mapTo(guiMain->panThumbsContainer->viewport(), last->rect().center())));
  Press(Qt::Key_Space);
  EXPECT_EQ(guiMain->imgInLeft->Picture(), SamplePicture(TguiMain::ThumbnailSample(TguiMain::ThumbnailCount - 1)));
}

TEST_F(KeyboardTest, TheExportPageWorksWithoutAMouse) {
  guiMain->tabPersona->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Right);  // the Export page
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focus(), QStringLiteral("tabSaveAs"));
  Press(Qt::Key_Right);  // the Tape formats; the name box takes the focus
  ASSERT_EQ(guiMain->pgcSaveAs->currentWidget(), guiMain->tabSaveTape);
  ASSERT_EQ(Focus(), QStringLiteral("edtExportFilename"));
  // Back into the formats, which Shift+Tab enters at the last; an arrow
  // moves up and Space chooses.
  Press(Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(Focus(), QStringLiteral("radExportWav"));
  Press(Qt::Key_Up);
  ASSERT_EQ(Focus(), QStringLiteral("radExportTzx"));
  Press(Qt::Key_Space);
  EXPECT_TRUE(guiMain->radExportTzx->isChecked());

  Press(Qt::Key_Tab);
  ASSERT_EQ(Focus(), QStringLiteral("edtExportFilename"));
  Press(Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("keys"));
  Press(Qt::Key_Tab);
  Press(Qt::Key_Tab);
  ASSERT_EQ(Focus(), QStringLiteral("btnExport"));
  Press(Qt::Key_Space);

  const QFileInfo written(FHome.path() + QStringLiteral("/Documents/Tessellon/keys.tzx"));
  EXPECT_TRUE(written.isFile());
  EXPECT_GT(written.size(), 6912);
}
