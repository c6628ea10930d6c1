// The real window, headless: controls found by objectName and driven as a
// user drives them; the views compared with what the core stages give.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app_info.h"
#include "app/application.h"
#include "app/guarded.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "colour/palettes.h"
#include "colour/remap.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "screen/conversion.h"
#include "screen/method_choice.h"
#include "screen/methods.h"
#include "widgets/image_view.h"
#include "widgets/tab_bar.h"

namespace {

// The settings of a pipeline run, computed straight from the core stages.
struct TSettings {
  // The defaults are the start-up settings (palette 1, colour screen, tone 1, tune 100, technique
  // 6), so a default-constructed `{}` passed to Expected stands for the window just after
  // start-up.
  int Palette = 1;
  int ScreenType = 0;
  int Tone = 1;
  int Tune = 100;
  int Technique = 6;
};

// Changed is overridden with an empty body for the reference remapper; the stages are then run by
// hand in Expected and ExpectedByMethod.
class TPlainRemapper : public TRemapper {
public:
  void Changed() override {}
};

// The order is that of Views(): imgInLeft, imgInRight, imgOutLeft and imgOutRight. Brace lists
// such as {first, first, first, first} must follow it.
struct TViews {
  TWorkImage Original, Guide, Spectrum, BlackWhite;
};

// What the four views must hold for a source picture and settings, when
// they showed `before` prior to the run.
TViews Expected(const QImage& source, const TSettings& s, const TViews& before) {
  // A fresh hub with the built-in palettes. Its indices match the window's palette tabs, as
  // StartUpConvertsTheFirstSampleWithBasic checks name by name for 0 to 5.
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  TPlainRemapper remapper;
  // The palette pointer points into the local hub. The hub is declared before the remapper, so it
  // outlives every use of the remapper here.
  remapper.SetPalette(&hub[s.Palette]);
  remapper.SetScreenType(s.ScreenType);
  remapper.SetTone(s.Tone);
  remapper.SetTune(s.Tune);
  // Starting from `before` keeps whatever the stages leave unwritten as the window showed it.
  TViews views = before;
  views.Original = ToWorkImage(source);
  // The order matters: the original is remapped into the guide first, and MapStage then reads that
  // guide to make both Spectrum views.
  RemapStage(remapper, views.Original, views.Guide);
  // EXPECT rather than ASSERT, so a failed map is reported and the views are still returned for
  // comparison.
  EXPECT_TRUE(MapStage(s.Technique, remapper, views.Guide, views.Spectrum, views.BlackWhite));
  return views;
}

// The views of a method's conversion: its screen as a Spectrum shows it and
// that in grey, the source with each pixel its nearest palette colour.
TViews ExpectedByMethod(const QImage& source, TMethod method, const TMethodSettings& settings, int palette = 1) {
  // Only the palette is set on this remapper. Tone, tune and screen type play no part under a
  // method, matching the disabled controls checked in
  // AMethodShowsItsOwnScreenAndDisablesTheGuidesControls.
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  TPlainRemapper remapper;
  remapper.SetPalette(&hub[palette]);
  TViews views;
  views.Original = ToWorkImage(source);
  // The method converts the original directly, not the guide, with the same hub palette the window
  // uses.
  views.Spectrum = ConvertByMethod(method, views.Original, hub[palette], settings).Picture;
  // Each Output() is read straight after its own Render call. The grey render of the screen is
  // taken before the colour render of the source.
  remapper.RenderGrey(views.Spectrum);
  views.BlackWhite = remapper.Output();
  remapper.RenderColour(views.Original);
  views.Guide = remapper.Output();
  return views;
}

// True when every pixel has equal red, green and blue. A picture with no rows counts as grey.
bool AllGrey(const TWorkImage& picture) {
  for (int y = 0; y < picture.Height(); ++y)
    for (const TColour c : picture.Row(y))
      if (RedOf(c) != GreenOf(c) || GreenOf(c) != BlueOf(c))
        return false;
  return true;
}

// Empty when equal, else where they differ first, for the failure message.
std::string FirstDifference(const TWorkImage& a, const TWorkImage& b) {
  // A size mismatch is reported first, so the pixel loop below only runs on pictures of the same
  // size.
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return QStringLiteral("size %1x%2 against %3x%4")
        .arg(a.Width())
        .arg(a.Height())
        .arg(b.Width())
        .arg(b.Height())
        .toStdString();
  // A row-by-row scan, so the difference reported is the topmost, then leftmost. Pixels print as
  // eight zero-padded hex digits, such as ffd80000.
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y))
        return QStringLiteral("pixel (%1, %2): %3 against %4")
            .arg(x)
            .arg(y)
            .arg(a.Pixel(x, y), 8, 16, QLatin1Char('0'))
            .arg(b.Pixel(x, y), 8, 16, QLatin1Char('0'))
            .toStdString();
  // An empty string means equal, which is what every EXPECT_EQ(..., "") in this file tests for.
  return {};
}

// Each test builds the application objects anew and shows the window, but leaves start-up to
// StartUp. That lets a test look at the window before it.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Sets the shared guiMain and hubMain used by every test. The TearDown call to
    // FreeApplicationObjects releases them before the next test builds its own.
    CreateApplicationObjects();
    guiMain->show();
  }

  void TearDown() override { FreeApplicationObjects(); }

  // The start-up sequence without waiting for its timer.
  void StartUp() { hubMain->tmrStartupTimer(); }

  template <class T>
  T* Find(const char* name) {
    // Searches guiMain's descendants by objectName. A missing control adds a non-fatal failure and
    // returns null, so callers check the pointer before use.
    T* found = guiMain->findChild<T*>(QString::fromLatin1(name));
    if (!found)
      ADD_FAILURE() << "no " << name;
    return found;
  }

  // Actions are children of hubMain, not of the window. A missing one returns null without
  // failing, so callers assert on it themselves.
  QAction* Action(const char* name) { return hubMain->findChild<QAction*>(QString::fromLatin1(name)); }

  // The four view pictures as work images, in TViews order, so they compare with FirstDifference.
  TViews Views() {
    return {ToWorkImage(guiMain->imgInLeft->Picture()), ToWorkImage(guiMain->imgInRight->Picture()),
            ToWorkImage(guiMain->imgOutLeft->Picture()), ToWorkImage(guiMain->imgOutRight->Picture())};
  }

  // Each view is compared on its own, so a failure names the view as well as the case `what`.
  void ExpectViews(const TViews& expected, const char* what) {
    const TViews actual = Views();
    EXPECT_EQ(FirstDifference(actual.Original, expected.Original), "") << what << ": \"Original\"";
    EXPECT_EQ(FirstDifference(actual.Guide, expected.Guide), "") << what << ": \"Guide Image\"";
    EXPECT_EQ(FirstDifference(actual.Spectrum, expected.Spectrum), "") << what << ": \"ZX Spectrum\"";
    EXPECT_EQ(FirstDifference(actual.BlackWhite, expected.BlackWhite), "") << what << ": \"Black && White TV\"";
  }

  // A user's click in the middle of tab `index`.
  static void ClickTab(TTabBar* bar, int index) {
    // Tabs are taken as equal in width, sharing the wider of the bar's width and its scaled
    // minimum tab width times the count. For example, a 400-wide bar of 4 tabs with an 80-pixel
    // minimum gives a total of 400, so tab 2 is clicked at x = 400 * 2.5 / 4 = 250.
    const int count = bar->Tabs()->Count();
    const double total = std::max(double(bar->width()), double(bar->ScaledMinTabWidth()) * count);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(total * (index + 0.5) / count), bar->height() / 2));
  }

  // The window resized so that its client area is width x height.
  void ResizeClient(int width, int height) {
    // The frame is everything the window adds around its central widget. Adding it makes the
    // central widget exactly width by height, unless the window refuses that size.
    const QSize frame = guiMain->size() - guiMain->centralWidget()->size();
    guiMain->resize(QSize(width, height) + frame);
    // Pending layout requests are handled at once, so the geometry checks that follow see the new
    // layout.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }
};

// ---- Start-up -------------------------------------------------------------

TEST_F(WindowTest, BeforeStartUpEveryViewShowsTheFirstSampleAndInputIsHarmless) {
  // Before start-up, all four views show sample 1 as it is, unconverted.
  const TWorkImage first = ToWorkImage(SamplePicture(1));
  ExpectViews({first, first, first, first}, "before start-up");
  // Before start-up the palette tabs carry four captions; StartUp replaces them with the hub's six
  // palette names.
  EXPECT_EQ(guiMain->tabPalettes->Tabs()->StringList(),
            QStringList({"Monochrome", "Standard", "Spectrum", "Extended"}));
  // Start-up waits on a single 500 ms shot. It is still pending here because SetUp does not call
  // StartUp.
  EXPECT_TRUE(hubMain->tmrStartup->isActive());
  EXPECT_TRUE(hubMain->tmrStartup->isSingleShot());
  EXPECT_EQ(hubMain->tmrStartup->interval(), 500);

  // Nothing exists to convert with yet: the picture changes, nothing runs.
  QSignalSpy maps(hubMain->actSpectrumMap, &QAction::triggered);
  // Three inputs before start-up. Only the thumbnail has a visible effect: Thumbnail(1) shows
  // sample 2, which becomes the original, and no map runs.
  ClickTab(guiMain->tabPalettes, 2);
  guiMain->trkTone->setValue(3);
  QTest::mouseClick(guiMain->Thumbnail(1), Qt::LeftButton);
  EXPECT_EQ(maps.count(), 0);
  EXPECT_EQ(FirstDifference(Views().Original, ToWorkImage(SamplePicture(2))), "");
}

TEST_F(WindowTest, StartUpConvertsTheFirstSampleWithBasic) {
  // Calls the timer's handler directly; the timer is inactive afterwards.
  StartUp();
  EXPECT_FALSE(hubMain->tmrStartup->isActive());
  EXPECT_EQ(guiMain->tabPalettes->Tabs()->StringList(),
            QStringList({"Mono", "Basic", "Bright", "Spectrum", "Luna", "Firelight"}));
  EXPECT_EQ(guiMain->tabPalettes->TabIndex(), 1);
  // Seven technique tabs, 0 to 6, with 6 selected, matching TSettings::Technique.
  EXPECT_EQ(guiMain->tabMappingKind->Tabs()->StringList(), QStringList({"0", "1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(guiMain->tabMappingKind->TabIndex(), 6);
  // remapper, paletteHub and converter are shared globals that stay null until start-up;
  // StartUpRunsFromItsTimer waits on the first of them.
  ASSERT_TRUE(remapper && paletteHub && converter);
  // The tab captions are the hub's palette names in order, so a tab index is also a hub index.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(QString::fromStdString((*paletteHub)[i].Name()), guiMain->tabPalettes->Tabs()->Strings(i)) << i;
  EXPECT_EQ(remapper->Palette(), &(*paletteHub)[1]);
  EXPECT_EQ(remapper->ScreenType(), 0);
  EXPECT_EQ(remapper->Tone(), 1);
  EXPECT_EQ(remapper->Tune(), 100);
  EXPECT_TRUE(guiMain->trkTune->isEnabled());

  const TWorkImage first = ToWorkImage(SamplePicture(1));
  // `{}` stands for the start-up settings, and `before` is the unconverted first sample in all
  // four views.
  ExpectViews(Expected(SamplePicture(1), {}, {first, first, first, first}), "after start-up");
}

TEST_F(WindowTest, StartUpRunsFromItsTimer) {
  // Waits up to 3 s for the 500 ms timer to fire by itself. qWaitFor processes events while it
  // waits.
  ASSERT_TRUE(QTest::qWaitFor([] { return remapper != nullptr; }, 3000));
  EXPECT_EQ(guiMain->tabPalettes->TabIndex(), 1);
  EXPECT_FALSE(hubMain->tmrStartup->isActive());
}

// ---- What runs the pipeline -------------------------------------------------

TEST_F(WindowTest, PaletteTabsRemapOnlyWhenThePaletteChanges) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  // Tab 1 is already selected, so clicking it remaps nothing. Indices 6 and -1 lie outside the
  // six-palette hub and are ignored without a remap.
  ClickTab(guiMain->tabPalettes, 1);
  EXPECT_EQ(remaps.count(), 0) << "the selected palette again";
  remapper->SelectPalette(6);
  remapper->SelectPalette(-1);
  EXPECT_EQ(remaps.count(), 0) << "indices outside the hub";

  const TViews before = Views();
  // Each index differs from the one before it, so each click is a real change and must trigger
  // exactly one remap.
  for (const int index : {4, 0, 5, 3, 2}) {
    remaps.clear();
    ClickTab(guiMain->tabPalettes, index);
    EXPECT_EQ(remaps.count(), 1) << "palette " << index;
    EXPECT_EQ(remapper->Palette(), &(*paletteHub)[index]);
    TSettings settings;
    settings.Palette = index;
    ExpectViews(Expected(SamplePicture(1), settings, before), qPrintable(QStringLiteral("palette %1").arg(index)));
  }
}

TEST_F(WindowTest, ToneZeroDisablesTuneAndEveryOtherToneEnablesIt) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  const TViews before = Views();
  // The cases alternate between tone 0 and other tones, so tune is disabled and enabled again.
  // Starting from tone 1, each value is a change, so each must remap once.
  struct TCase {
    int Tone;
    bool Tuned;
  };
  for (const TCase c : {TCase{0, false}, {2, true}, {0, false}, {1, true}, {3, true}, {4, true}}) {
    remaps.clear();
    guiMain->trkTone->setValue(c.Tone);
    EXPECT_EQ(remaps.count(), 1) << "tone " << c.Tone;
    EXPECT_EQ(guiMain->trkTune->isEnabled(), c.Tuned) << "tone " << c.Tone;
    EXPECT_EQ(guiMain->labTune->isEnabled(), c.Tuned) << "tone " << c.Tone;
    TSettings settings;
    settings.Tone = c.Tone;
    ExpectViews(Expected(SamplePicture(1), settings, before), qPrintable(QStringLiteral("tone %1").arg(c.Tone)));
  }
  // The slider's keys reach the same handler; the remapper's own tone again
  // runs nothing.
  guiMain->trkTone->setFocus();
  remaps.clear();
  // The loop left tone at 4, so Left lowers it to 3 through the slider's own path, with one remap.
  QTest::keyClick(guiMain->trkTone, Qt::Key_Left);
  EXPECT_EQ(guiMain->trkTone->value(), 3);
  EXPECT_EQ(remapper->Tone(), 3);
  EXPECT_EQ(remaps.count(), 1);
  remaps.clear();
  // The handler called with the tone already held, 3, runs nothing.
  guiMain->trkToneChange(3);
  EXPECT_EQ(remaps.count(), 0);
}

TEST_F(WindowTest, TuneRemapsOnlyWhenItChanges) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  const TViews before = Views();
  // 100 is the start-up tune, so the handler runs nothing for it; 200 is a change and runs one
  // remap.
  guiMain->trkTuneChange(100);
  EXPECT_EQ(remaps.count(), 0);
  guiMain->trkTune->setValue(200);
  EXPECT_EQ(remaps.count(), 1);
  TSettings settings;
  settings.Tune = 200;
  ExpectViews(Expected(SamplePicture(1), settings, before), "tune 200");
}

TEST_F(WindowTest, TargetScreenRunsThePipelineAndTheSpectrumViewStaysInColour) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  const TViews colour = Views();

  // Tab 1 is Black & White TV. The guide and the black-and-white views turn grey, while the
  // Spectrum view keeps its colours.
  ClickTab(guiMain->tabTargetScreenType, 1);
  EXPECT_EQ(remaps.count(), 1);
  EXPECT_EQ(remapper->ScreenType(), 1);
  TSettings blackWhite;
  blackWhite.ScreenType = 1;
  ExpectViews(Expected(SamplePicture(1), blackWhite, colour), "black-and-white TV");
  EXPECT_TRUE(AllGrey(Views().Guide));
  EXPECT_TRUE(AllGrey(Views().BlackWhite));
  EXPECT_FALSE(AllGrey(Views().Spectrum));

  // Back to colour: a second remap, and all four views equal those captured before the switch.
  ClickTab(guiMain->tabTargetScreenType, 0);
  EXPECT_EQ(remaps.count(), 2);
  ExpectViews(colour, "colour TV again");
  EXPECT_FALSE(AllGrey(Views().Spectrum));
}

// ---- Conversion methods -----------------------------------------------------

TEST_F(WindowTest, AMethodShowsItsOwnScreenAndDisablesTheGuidesControls) {
  StartUp();
  const TViews guide = Views();
  // Entry 0 of ConversionMethods is the guide, which the combo shows at start-up. The loop starts
  // at 1, whose entries carry a method that is dereferenced below.
  const auto methods = ConversionMethods();
  ASSERT_EQ(guiMain->cbxMethod->currentIndex(), 0);
  EXPECT_FALSE(guiMain->trkStrength->isEnabled());
  EXPECT_FALSE(guiMain->tabView->isEnabled());
  for (int index = 1; index < int(methods.size()); ++index) {
    const TConversionMethod& method = methods[std::size_t(index)];
    const std::string what(method.Name);
    // The combo index becomes the data module's Method setting unchanged.
    guiMain->cbxMethod->setCurrentIndex(index);
    EXPECT_EQ(hubMain->Settings().Method, index) << what;
    // `{}` gives the method its default settings.
    ExpectViews(ExpectedByMethod(SamplePicture(1), *method.Method, {}), what.c_str());
    EXPECT_TRUE(AllGrey(Views().BlackWhite)) << what;
    EXPECT_EQ(guiMain->trkStrength->isEnabled(), method.HasStrength) << what;
    EXPECT_EQ(guiMain->labStrengthValue->isEnabled(), method.HasStrength) << what;
    EXPECT_EQ(guiMain->tabView->isEnabled(), method.HasView) << what;
    // Tone, tune and target screen are disabled under every method. The palette tabs stay enabled
    // because the method converts with the palette.
    for (QWidget* ignored : {static_cast<QWidget*>(guiMain->trkTone), static_cast<QWidget*>(guiMain->trkTune),
                             static_cast<QWidget*>(guiMain->tabTargetScreenType)})
      EXPECT_FALSE(ignored->isEnabled()) << what << ": " << ignored->objectName().toStdString();
    EXPECT_TRUE(guiMain->tabPalettes->isEnabled()) << what;
  }

  // Back to the guide: the guide views return and its tone and tune controls are enabled again.
  guiMain->cbxMethod->setCurrentIndex(0);
  ExpectViews(guide, "guide again");
  EXPECT_TRUE(guiMain->trkTone->isEnabled());
  EXPECT_TRUE(guiMain->trkTune->isEnabled());
  EXPECT_FALSE(guiMain->trkStrength->isEnabled());
}

TEST_F(WindowTest, StrengthViewAndPaletteConvertAgainWhereTheMethodUsesThem) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  const TViews guide = Views();
  // The guide has no strength: kept for later, nothing runs.
  guiMain->trkStrength->setValue(30);
  EXPECT_EQ(remaps.count(), 0);
  ExpectViews(guide, "strength with the guide");

  // Turns a TMethod into its position in ConversionMethods by comparing it with each entry's
  // optional Method field.
  const auto index = [](TMethod method) {
    const auto methods = ConversionMethods();
    return int(std::ranges::find(methods, std::optional(method), &TConversionMethod::Method) - methods.begin());
  };
  // A method makes colour screens: the guide's target changes none of its views.
  ClickTab(guiMain->tabTargetScreenType, 1);
  guiMain->cbxMethod->setCurrentIndex(index(TMethod::FloydSteinberg));
  // The stored strength 30 is the value the method converts with, and the label shows it.
  ExpectViews(ExpectedByMethod(SamplePicture(1), TMethod::FloydSteinberg, {30}), "floyd at 30");
  EXPECT_EQ(guiMain->labStrengthValue->text(), QStringLiteral("30"));
  remaps.clear();
  guiMain->trkStrength->setValue(70);
  EXPECT_EQ(remaps.count(), 1);
  ExpectViews(ExpectedByMethod(SamplePicture(1), TMethod::FloydSteinberg, {70}), "floyd at 70");
  // The palette's colours are the method's colours.
  ClickTab(guiMain->tabPalettes, 4);
  ExpectViews(ExpectedByMethod(SamplePicture(1), TMethod::FloydSteinberg, {70}, 4), "floyd with Luna");

  guiMain->cbxMethod->setCurrentIndex(index(TMethod::Optimised));
  remaps.clear();
  // View tab 1 is TMethodView::Tv. Choosing it remaps once, and the optimiser then converts with
  // {-1, ScielabTvView}.
  ClickTab(guiMain->tabView, 1);
  EXPECT_EQ(remaps.count(), 1);
  EXPECT_EQ(hubMain->Settings().View, int(TMethodView::Tv));
  ExpectViews(ExpectedByMethod(SamplePicture(1), TMethod::Optimised, {-1, ScielabTvView}, 4), "optimised for a TV");
  remaps.clear();
  // A strength change under the optimiser runs nothing.
  guiMain->trkStrength->setValue(20);
  EXPECT_EQ(remaps.count(), 0) << "the optimiser has no strength";
}

TEST_F(WindowTest, TechniqueTabMapsWithoutRemapping) {
  StartUp();
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  QSignalSpy maps(hubMain->actSpectrumMap, &QAction::triggered);
  const TViews before = Views();
  // A technique change maps again from the existing guide: one map, and no remap.
  guiMain->tabMappingKind->SetTabIndex(0);
  EXPECT_EQ(remaps.count(), 0);
  EXPECT_EQ(maps.count(), 1);
  TSettings settings;
  settings.Technique = 0;
  ExpectViews(Expected(SamplePicture(1), settings, before), "technique 0");
  // Technique 0 gives a different screen from 6 on this sample, so the comparison above really
  // tells the two techniques apart.
  EXPECT_NE(FirstDifference(Views().Spectrum, before.Spectrum), "") << "technique 0 differs from 6 here";
}

// The data module holds the conversion: it converts without any window, and
// the window's controls and views follow whatever it announces.
TEST(DataModule, ConvertsWithoutAWindow) {
  // Only appInfo and hubMain are made; no window is built. FreeApplicationObjects at the end
  // releases them.
  appInfo = std::make_unique<TAppInfo>();
  hubMain = std::make_unique<THubMain>();
  hubMain->tmrStartupTimer();
  // Sample 3, tone 2 and palette 5 are set through the data module alone. `{}` as `before` fits
  // because no window view exists.
  hubMain->SelectSample(3);
  hubMain->SelectTone(2);
  hubMain->SelectPalette(5);
  TSettings settings;
  settings.Tone = 2;
  settings.Palette = 5;
  const TViews expected = Expected(SamplePicture(3), settings, {});
  const TPictures& pictures = hubMain->Pictures();
  EXPECT_EQ(FirstDifference(pictures.Original, expected.Original), "");
  EXPECT_EQ(FirstDifference(pictures.Guide, expected.Guide), "");
  EXPECT_EQ(FirstDifference(pictures.Spectrum, expected.Spectrum), "");
  EXPECT_EQ(FirstDifference(pictures.BlackWhite, expected.BlackWhite), "");
  // The first five values follow TSettings: palette 5, colour screen, tone 2, tune 100 and
  // technique 6. The last three match those after a plain start-up.
  EXPECT_EQ(hubMain->Settings(), (TLabSettings{5, 0, 2, 100, 6, 0, -1, 0}));
  FreeApplicationObjects();
}

TEST_F(WindowTest, ControlsAndViewsFollowTheDataModule) {
  StartUp();
  // The data module's setters drive the controls. Tone 0 disables tune here just as the slider
  // does.
  hubMain->SelectPalette(3);
  hubMain->SelectScreenType(1);
  hubMain->SelectTone(0);
  hubMain->SetTune(40);
  hubMain->SelectSample(7);
  EXPECT_EQ(guiMain->tabPalettes->TabIndex(), 3);
  EXPECT_EQ(guiMain->tabTargetScreenType->TabIndex(), 1);
  EXPECT_EQ(guiMain->trkTone->value(), 0);
  EXPECT_EQ(guiMain->trkTune->value(), 40);
  EXPECT_FALSE(guiMain->trkTune->isEnabled());
  const TPictures& pictures = hubMain->Pictures();
  EXPECT_EQ(FirstDifference(Views().Original, pictures.Original), "");
  EXPECT_EQ(FirstDifference(Views().Guide, pictures.Guide), "");
  EXPECT_EQ(FirstDifference(Views().Spectrum, pictures.Spectrum), "");
  EXPECT_EQ(FirstDifference(Views().BlackWhite, pictures.BlackWhite), "");
  TSettings settings;
  settings.Palette = 3;
  settings.ScreenType = 1;
  settings.Tone = 0;
  settings.Tune = 40;
  // Besides matching the views, the module's Spectrum picture equals the reference built with the
  // same four settings and sample 7.
  EXPECT_EQ(FirstDifference(pictures.Spectrum, Expected(SamplePicture(7), settings, Views()).Spectrum), "");
}

TEST_F(WindowTest, ThumbnailClicksConvertTheirSamples) {
  StartUp();
  // Left to right: samples 1-5, the JPEG sample 18 in Image18, then 6-17.
  const char* names[] = {"imgThumb", "Image7",  "Image14", "Image4",  "Image10", "Image18",
                         "Image16",  "Image15", "Image20", "Image19", "Image9",  "Image8",
                         "Image6",   "Image11", "Image13", "Image12", "Image5",  "Image17"};
  const int samples[] = {1, 2, 3, 4, 5, 18, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  for (int i = 0; i < TguiMain::ThumbnailCount; ++i) {
    EXPECT_EQ(guiMain->Thumbnail(i)->objectName(), QString::fromLatin1(names[i]));
    EXPECT_EQ(TguiMain::ThumbnailSample(i), samples[i]);
    EXPECT_EQ(guiMain->Thumbnail(i)->Picture(), SamplePicture(samples[i])) << names[i];
  }
  // Sample 18 is already screen-sized, 256x192.
  EXPECT_EQ(SamplePicture(18).size(), QSize(256, 192));

  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  // Positions 5, 17 and 0 show samples 18, 17 and 1. Each click is a change from the last, so each
  // remaps once.
  for (const int i : {5, 17, 0}) {
    const TViews before = Views();
    remaps.clear();
    QTest::mouseClick(Find<TImageView>(names[i]), Qt::LeftButton);
    EXPECT_EQ(remaps.count(), 1) << names[i];
    ExpectViews(Expected(SamplePicture(samples[i]), {}, before), names[i]);
  }
}

TEST_F(WindowTest, ThumbnailStripScrollsToEverySample) {
  QScrollArea* strip = guiMain->panThumbsContainer;
  QScrollBar* bar = strip->horizontalScrollBar();
  // The strip is 96 high. Its 18 thumbnails are 128 wide each, so the scroll range is their total
  // width less the viewport width.
  EXPECT_EQ(strip->height(), 96);
  EXPECT_EQ(bar->maximum(), 18 * 128 - strip->viewport()->width());

  // The wheel turns sideways; the overlay bar and the strip move together.
  QWheelEvent wheel(QPointF(10, 10), strip->viewport()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -240), Qt::NoButton,
                    {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(strip->viewport(), &wheel);
  EXPECT_EQ(bar->value(), 256);
  auto* overlay = strip->findChild<QScrollBar*>(QStringLiteral("sbThumbs"));
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->value(), 256);
  // Moving the overlay bar moves the strip. At its maximum the last thumbnail, index 17, lies
  // wholly inside the viewport.
  overlay->setValue(overlay->maximum());
  EXPECT_EQ(bar->value(), bar->maximum());
  const QRect last(guiMain->Thumbnail(17)->mapTo(strip->viewport(), QPoint(0, 0)), QSize(128, 96));
  EXPECT_TRUE(strip->viewport()->rect().contains(last));
}

// ---- Opening, dropping and pasting pictures ------------------------------------

class PictureInputTest : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    StartUp();
    // Each test gets its own temporary folder, deleted with the fixture.
    ASSERT_TRUE(FFolder.isValid());
    // Wider than the screen, so that loading scales and crops it.
    QImage picture(512, 256, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, qRgb(x / 2, y, (x * y) & 255));
    FPath = FFolder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(picture.save(FPath));
  }

  // The views after a picture file went through "Open...".
  TViews ExpectedForFile(const TViews& before) {
    // The reference uses the same loader as the window, so scaling and cropping match.
    const TPictureLoad load = ReadScaledPicture(FPath);
    EXPECT_TRUE(load.Ok());
    return Expected(load.Picture, {}, before);
  }

  QTemporaryDir FFolder;
  QString FPath;
};

TEST_F(PictureInputTest, OpenLoadsTheChosenFileAndCancelChangesNothing) {
  // The dialog belongs to hubMain; get() only borrows it.
  QFileDialog* dialog = hubMain->dlgOpenImage.get();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Image..."));
  EXPECT_EQ(dialog->nameFilters(), QStringList(PictureFileFilter()));
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  const TViews before = Views();

  // Should the dialog ignore what the test does, it still closes.
  QTimer::singleShot(5000, dialog, [dialog] { dialog->reject(); });
  // trigger() blocks inside the modal dialog. This zero-delay timer fires once the dialog's event
  // loop runs and rejects it.
  QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  guiMain->mnuOpenImage->trigger();
  EXPECT_EQ(remaps.count(), 0);
  ExpectViews(before, "cancelled");

  // Types the path into the box named fileNameEdit, then accepts. If no box by that name exists,
  // the dialog is accepted with no path typed.
  QTimer::singleShot(0, dialog, [this, dialog] {
    // The name box, as a user types the path into it.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      edit->setText(FPath);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  guiMain->mnuOpenImage->trigger();
  EXPECT_EQ(remaps.count(), 1);
  ExpectViews(ExpectedForFile(before), "opened");
  // The dialog is the data module's again, not the window's.
  EXPECT_EQ(dialog->parent(), nullptr);
}

TEST_F(PictureInputTest, DroppingAFileOrAPictureLoadsItAsOpenDoes) {
  // As a drag does it: the drop goes where the drag entered and was taken.
  const auto drop = [](QMimeData& data) {
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(guiMain.get(), &enter);
    if (!enter.isAccepted())
      return false;
    QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(guiMain.get(), &dropped);
    return dropped.isAccepted();
  };
  const TViews before = Views();
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(FPath)});
  EXPECT_TRUE(drop(file));
  ExpectViews(ExpectedForFile(before), "dropped file");

  // Image data, not a file: the original becomes the 64x64 square scaled by ScaleToScreen.
  QImage square(64, 64, QImage::Format_RGB32);
  square.fill(qRgb(10, 200, 90));
  QMimeData picture;
  picture.setImageData(square);
  EXPECT_TRUE(drop(picture));
  EXPECT_EQ(FirstDifference(Views().Original, ToWorkImage(ScaleToScreen(square))), "");

  // Plain text is refused at the enter, so the helper returns false.
  QMimeData text;
  text.setText(QStringLiteral("not a picture"));
  EXPECT_FALSE(drop(text));
}

// A drag as the window system delivers it: to the widget under the pointer,
// or the nearest parent that takes drops.
TEST_F(PictureInputTest, AFileDroppedOnTheNameBoxLoadsThePictureAndLeavesTheName) {
  // Shows the Export page and processes events, so the name box is laid out and childAt finds it
  // under `at`.
  guiMain->tabPersona->SetTabIndex(1);
  QApplication::processEvents();
  QLineEdit* name = guiMain->edtExportFilename;
  const QPoint at = name->mapTo(guiMain.get(), name->rect().center());
  ASSERT_EQ(guiMain->childAt(at), name);
  const auto drop = [at](QMimeData& data) {
    // The events go to the QWindow, not a widget. Qt then delivers them to the widget under the
    // point, the name box, or to a parent of it.
    QWindow* window = guiMain->windowHandle();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
      return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &dropped);
    return dropped.isAccepted();
  };

  // File managers offer the file's URL as text as well.
  const TViews before = Views();
  QMimeData file;
  file.setUrls({QUrl::fromLocalFile(FPath)});
  // The URL also arrives as text. The picture must load, and the name box must keep "Screen"
  // rather than take the text.
  file.setText(QUrl::fromLocalFile(FPath).toString());
  EXPECT_TRUE(drop(file));
  ExpectViews(ExpectedForFile(before), "dropped on the name box");
  EXPECT_EQ(name->text(), QStringLiteral("Screen"));
  EXPECT_EQ(hubMain->ExportFilestem(), QStringLiteral("Screen"));

  // Plain text is no picture, and the box takes typed text only.
  QMimeData text;
  text.setText(QStringLiteral("Title"));
  // Plain text dropped on the box is refused, and the name stays "Screen".
  EXPECT_FALSE(drop(text));
  EXPECT_EQ(name->text(), QStringLiteral("Screen"));
}

TEST_F(PictureInputTest, CtrlVPastesAPictureOrAFileButNotIntoTheNameBox) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  QImage square(32, 48, QImage::Format_ARGB32);
  square.fill(qRgb(250, 20, 20));
  clipboard->setImage(square);
  QSignalSpy remaps(hubMain->actRemap, &QAction::triggered);
  // The window must be active for the Ctrl+V sent to it to reach the window's own handling rather
  // than a child's.
  QApplication::setActiveWindow(guiMain.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(guiMain.get()));
  QTest::keyClick(guiMain.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(remaps.count(), 1);
  EXPECT_EQ(FirstDifference(Views().Original, ToWorkImage(ScaleToScreen(square))), "");

  const TViews before = Views();
  // setMimeData hands ownership of the data to the clipboard, so this object is not deleted here.
  auto* files = new QMimeData;
  files->setUrls({QUrl::fromLocalFile(FPath)});
  clipboard->setMimeData(files);
  // Calls the paste handler directly, with a file URL on the clipboard this time.
  guiMain->PastePicture();
  ExpectViews(ExpectedForFile(before), "pasted file");

  // In the file-name box Ctrl+V pastes text, as there.
  clipboard->setText(QStringLiteral("Title"));
  guiMain->tabPersona->SetTabIndex(1);
  QLineEdit* name = guiMain->edtExportFilename;
  // With focus in the line edit, Ctrl+V is the edit's own paste. "Title" replaces the selected
  // name, and nothing remaps.
  name->setFocus();
  name->selectAll();
  remaps.clear();
  QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(name->text(), QStringLiteral("Title"));
  EXPECT_EQ(remaps.count(), 0);
}

// A remark on the picture, such as that only part of a damaged file could be
// read, shows without blocking, on the "Original" view, until the next picture.
TEST_F(WindowTest, APictureNoteShowsOnTheOriginalViewUntilTheNextPicture) {
  StartUp();
  // The note is the Original view's tooltip, empty until set. Loading another picture clears both
  // the tooltip and PictureNote().
  EXPECT_EQ(guiMain->imgInLeft->toolTip(), QString());
  const QString note = QStringLiteral("only part of the picture could be read");
  hubMain->SetPictureNote(note);
  EXPECT_EQ(guiMain->imgInLeft->toolTip(), note);
  QTest::mouseClick(guiMain->Thumbnail(2), Qt::LeftButton);
  EXPECT_EQ(guiMain->imgInLeft->toolTip(), QString());
  EXPECT_EQ(hubMain->PictureNote(), QString());
}

// ---- Layout -----------------------------------------------------------------

TEST_F(WindowTest, AlignPanelsSharesTheWidthBetweenPicturesAndControls) {
  // ColumnLeft is where the controls column starts, and Margin is the left view's x inside the
  // picture panel.
  struct TCase {
    int ClientWidth;
    int PictureWidth;
    int ColumnLeft;
    int ColumnWidth;
    int Margin;
  };
  // Up to 1399 the pictures keep 1024 and the column takes the rest. From 1400 the column is 375
  // wide after a one-pixel gap, for example 1544 + 1 + 375 = 1920. The margin is (half the picture
  // width - 512) / 2 plus a third of that, giving 0 at 1024 and 173 at 1920.
  const TCase cases[] = {
      {1280, 1024, 1024, 256, 0},   {1399, 1024, 1024, 375, 0},
      {1400, 1024, 1025, 375, 0},   {1920, 1544, 1545, 375, 173},  // (772 - 512) div 2 = 130, + 130 div 3
      {2200, 1824, 1825, 375, 266},                                // (912 - 512) div 2 = 200, + 66
  };
  for (const TCase& c : cases) {
    ResizeClient(c.ClientWidth, 890);
    ASSERT_EQ(guiMain->centralWidget()->width(), c.ClientWidth);
    const QString at = QStringLiteral("client width %1").arg(c.ClientWidth);
    // Both panels take the client's full height, 890.
    EXPECT_EQ(guiMain->panLabImages->geometry(), QRect(0, 0, c.PictureWidth, 890)) << qPrintable(at);
    EXPECT_EQ(guiMain->panLabControls->geometry(), QRect(c.ColumnLeft, 0, c.ColumnWidth, 890)) << qPrintable(at);
    // The top 96 pixels hold the thumbnail strip, the same height
    // ThumbnailStripScrollsToEverySample checks, and the quad of views fills the rest.
    const int quadHeight = 890 - 96;
    EXPECT_EQ(guiMain->panImageQuad->geometry(), QRect(0, 96, c.PictureWidth, quadHeight)) << qPrintable(at);
    // The Spectrum row takes room for twice the screen, its label and space.
    EXPECT_EQ(guiMain->panOutputImages->height(), 2 * 192 + 11 + 6 + 9);
    EXPECT_EQ(guiMain->panSourceImage->height(), quadHeight - guiMain->panOutputImages->height());
    // Left views sit Margin in from the left edge and right views end Margin short of the right
    // edge, and every view is 512 wide.
    for (TImageView* left : {guiMain->imgInLeft, guiMain->imgOutLeft})
      EXPECT_EQ(left->x(), c.Margin) << qPrintable(at);
    for (TImageView* right : {guiMain->imgInRight, guiMain->imgOutRight})
      EXPECT_EQ(right->geometry().right() + 1, c.PictureWidth - c.Margin) << qPrintable(at);
    for (TImageView* view : {guiMain->imgInLeft, guiMain->imgInRight, guiMain->imgOutLeft, guiMain->imgOutRight})
      EXPECT_EQ(view->width(), 512);
  }
  // Narrower than the minimum is refused.
  ResizeClient(1000, 400);
  EXPECT_EQ(guiMain->centralWidget()->width(), 1280);
  EXPECT_EQ(guiMain->centralWidget()->height(), 600);
}

TEST_F(WindowTest, WindowStartsAtItsDesignSize) {
  EXPECT_EQ(guiMain->windowTitle(), QStringLiteral("Tessellon"));
  EXPECT_EQ(guiMain->centralWidget()->width(), 1280);
  EXPECT_EQ(guiMain->centralWidget()->minimumSize(), QSize(1280, 600));
  EXPECT_FALSE(guiMain->windowIcon().isNull());
}

TEST_F(WindowTest, MappingTechniquePanelStaysHidden) {
  StartUp();
  // Export and then Lab. The technique panel and its controls stay hidden on both pages.
  for (const int page : {1, 0}) {
    ClickTab(guiMain->tabPersona, page);
    EXPECT_EQ(guiMain->pgcControls->currentIndex(), page);
    EXPECT_TRUE(guiMain->Panel1->isHidden());
    EXPECT_TRUE(guiMain->panMappingModes->isHidden());
    // isHidden reads the panel's own flag, while isVisible also reflects its parents, so both
    // kinds of hiding are checked.
    EXPECT_FALSE(guiMain->tabMappingKind->isVisible());
    EXPECT_FALSE(guiMain->btnRemap->isVisible());
  }
}

// ---- Controls, commands and menu ----------------------------------------------

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions) {
  struct TCaption {
    const char* Name;
    const char* Caption;
  };
  // A caption is checked only when Find locates the control; a missing one is already reported by
  // Find.
  const TCaption labels[] = {{"labTargetScreenType", "Target Screen"},
                             {"labPalette", "Guide Palette"},
                             {"labTone", "Tone"},
                             {"labTune", "Tune"},
                             {"labPalette1", "Mapping Technique"},
                             {"labSaveAs", "Save As"},
                             {"labExportFolder", "Save To"},
                             {"labImageHover", " "},
                             {"labImageSpacer", " "}};
  for (const TCaption& c : labels)
    if (auto* label = Find<QLabel>(c.Name)) {
      EXPECT_EQ(label->text(), QString::fromUtf8(c.Caption)) << c.Name;
    }
  // The captions include emoji, so they are kept as UTF-8 and decoded with fromUtf8.
  const TCaption buttons[] = {{"btnCoffee", "☕️"},         {"btnExport", "🏹 Export"},
                              {"btnRemap", "Remap"},           {"btnChooseExportFolder", "..."},
                              {"radExportAsm", ".asm (defb)"}, {"radExportBinary", ".bin"},
                              {"radExportPng", ".png"},        {"radExportTap", ".tap"},
                              {"radExportTzx", ".tzx"},        {"radExportWav", ".wav"}};
  for (const TCaption& c : buttons)
    if (auto* button = Find<QAbstractButton>(c.Name)) {
      EXPECT_EQ(button->text(), QString::fromUtf8(c.Caption)) << c.Name;
    }
  // Two format buttons are checked at once: .asm among the Bitmap formats and .tap among the Tape
  // ones.
  EXPECT_TRUE(guiMain->radExportAsm->isChecked());
  EXPECT_TRUE(guiMain->radExportTap->isChecked());
  EXPECT_EQ(guiMain->edtExportFilename->text(), QStringLiteral("Screen"));
  EXPECT_EQ(guiMain->edtExportFilename->maxLength(), 128);
  EXPECT_FALSE(guiMain->chkExportOverwriteOption->isEnabled());
  EXPECT_EQ(guiMain->tabPersona->Tabs()->StringList(), QStringList({"Lab", "Export"}));
  EXPECT_EQ(guiMain->tabPersona->PageControl(), guiMain->pgcControls);
  EXPECT_EQ(guiMain->tabSaveAs->Tabs()->StringList(), QStringList({"Bitmap", "Tape"}));
  EXPECT_EQ(guiMain->tabSaveAs->PageControl(), guiMain->pgcSaveAs);
  EXPECT_EQ(guiMain->tabTargetScreenType->Tabs()->StringList(), QStringList({"Colour TV", "Black & White TV"}));
  EXPECT_EQ(guiMain->tabPalettes->height(), 49);
  EXPECT_EQ(guiMain->pgcControls->currentWidget(), guiMain->tabLab);

  // Unlike the controls above, a missing action stops the test, since its text cannot be read.
  const TCaption actions[] = {{"actRemap", "Remap"},
                              {"actNoiseMap", "NoiseMap"},
                              {"actHalt", "Halt"},
                              {"actSpectrumMap", "Generate Spectrum Screen"},
                              {"actExport", "🏹 Export"},
                              {"actSetExportFolder", "Set Export Folder"},
                              {"actSetExportFilestem", "Set Export Filestem"},
                              {"actExportFolderExplore", "Explore Folder"},
                              {"actOpenImage", "Open..."}};
  for (const TCaption& c : actions) {
    QAction* action = Action(c.Name);
    ASSERT_NE(action, nullptr) << c.Name;
    EXPECT_EQ(action->text(), QString::fromUtf8(c.Caption)) << c.Name;
  }
  EXPECT_EQ(hubMain->dlgChooseExportFolder->windowTitle(), QStringLiteral("Select Export Folder"));
  EXPECT_EQ(hubMain->dlgChooseExportFolder->fileMode(), QFileDialog::Directory);
  // The hover timer runs for 1750 ms and is already running right after the window is built.
  EXPECT_EQ(hubMain->tmrHoverPeriod->interval(), 1750);
  EXPECT_TRUE(hubMain->tmrHoverPeriod->isActive());
  EXPECT_EQ(hubMain->imlPalettes->Count(), 7);
  EXPECT_EQ(hubMain->imlIconsUI->Count(), 7);
  EXPECT_EQ(guiMain->mnuAbout->text(), QStringLiteral("About…"));
  EXPECT_EQ(guiMain->mnuOpenImage->text(), QStringLiteral("Open..."));
  EXPECT_EQ(guiMain->mnuCoffee->text(), QStringLiteral("Buy me a coffee..."));
}

TEST_F(WindowTest, ButtonsFollowTheirActions) {
  // The button is bound to actExport: a click triggers it, and disabling the action disables the
  // button. The Open menu item follows actOpenImage the same way.
  QSignalSpy exports(hubMain->actExport, &QAction::triggered);
  QTest::mouseClick(guiMain->btnExport, Qt::LeftButton);
  EXPECT_EQ(exports.count(), 1);
  hubMain->actExport->setEnabled(false);
  EXPECT_FALSE(guiMain->btnExport->isEnabled());
  hubMain->actOpenImage->setEnabled(false);
  EXPECT_FALSE(guiMain->mnuOpenImage->isEnabled());
}

TEST_F(WindowTest, HoverPeriodBlanksTheHoverCaption) {
  // The handler blanks the caption to a single space, the same caption labImageHover starts with,
  // and stops its timer.
  guiMain->labImageHover->setText(QStringLiteral("Original"));
  hubMain->tmrHoverPeriodTimer();
  EXPECT_EQ(guiMain->labImageHover->text(), QStringLiteral(" "));
  EXPECT_FALSE(hubMain->tmrHoverPeriod->isActive());
}

// Open is the slot QDesktopServices calls for the registered scheme. Q_OBJECT needs moc, which is
// why window_test.moc is included below.
class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl& url) { Urls.append(url); }
};

TEST_F(WindowTest, CoffeeOpensTheDonationPageFromButtonAndMenu) {
  TUrlCatcher catcher;
  const QString scheme = QUrl(QStringLiteral(TESSELLON_DONATION_URL)).scheme();
  // Opening the donation URL then reaches catcher instead of the desktop. The handler is unset
  // before the checks, so it never outlives catcher.
  QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
  QTest::mouseClick(guiMain->btnCoffee, Qt::LeftButton);
  guiMain->mnuCoffee->trigger();
  QDesktopServices::unsetUrlHandler(scheme);
  // Two equal URLs: one from the button, one from the menu.
  EXPECT_EQ(catcher.Urls,
            QList<QUrl>({QUrl(QStringLiteral(TESSELLON_DONATION_URL)), QUrl(QStringLiteral(TESSELLON_DONATION_URL))}));
}

TEST_F(WindowTest, AboutShowsNameAndVersion) {
  QString text;
  // The about box is modal, so trigger() blocks. This zero-delay timer runs inside the box's event
  // loop, reads its text and closes it; with no modal box the text stays empty.
  QTimer::singleShot(0, [&text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  guiMain->mnuAbout->trigger();
  EXPECT_TRUE(text.contains(QStringLiteral("Tessellon"))) << qPrintable(text);
  EXPECT_TRUE(text.contains(QStringLiteral(TESSELLON_VERSION))) << qPrintable(text);
}

// ---- Errors -------------------------------------------------------------------

TEST(Guarded, ShowsTheMessageInTheErrorDialogAndCarriesOn) {
  QString title, text;
  // Closes whatever error box Guarded shows once its event loop runs, after keeping its title and
  // text.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  // Set only once Guarded returns, showing that the thrown error was caught and control came back.
  bool after = false;
  Guarded([] { throw std::runtime_error("Stream read error"); });
  after = true;
  EXPECT_TRUE(after);
  EXPECT_EQ(title, QStringLiteral("Tessellon"));
  EXPECT_EQ(text, QStringLiteral("Stream read error"));
}

// ---- Views ----------------------------------------------------------------------

TEST(ImageView, SharpViewsKeepEveryPixelAndReportClicks) {
  // A one-pixel checkerboard of two Spectrum colours at a fractional scale:
  // without smoothing no blend of the two may appear.
  QImage checker(256, 192, QImage::Format_ARGB32);
  // Neighbouring pixels alternate between the two colours, so any averaging produces a third
  // colour.
  const QRgb ink = qRgb(216, 0, 0), paper = qRgb(0, 216, 216);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      checker.setPixel(x, y, (x + y) % 2 ? ink : paper);
  for (const bool smooth : {false, true}) {
    TImageView view(smooth);
    view.resize(479, 400);
    view.SetPicture(checker);
    // 256x192 fitted into 479x400: the height is 479 * 192 / 256 = 359.25, so 359, and it is
    // centred at (400 - 359) / 2 = 20.5, so 20.
    EXPECT_EQ(view.PictureRect(), QRect(0, 20, 479, 359));
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blends = 0;
    // Only pixels inside the picture rectangle are counted. OR-ing in 0xff000000 makes alpha
    // opaque so that pixels compare with the qRgb colours.
    for (int y = 20; y < 379; ++y)
      for (int x = 0; x < 479; ++x)
        if (const QRgb c = shown.pixel(x, y) | 0xff000000; c != ink && c != paper)
          ++blends;
    // The smooth view must blend somewhere, and the sharp view nowhere.
    if (smooth)
      EXPECT_GT(blends, 0);
    else
      EXPECT_EQ(blends, 0);
  }
  TImageView view(false);
  view.resize(100, 100);
  // Only the left click emits Click; the right click does not.
  QSignalSpy clicks(&view, &TImageView::Click);
  QTest::mouseClick(&view, Qt::LeftButton);
  QTest::mouseClick(&view, Qt::RightButton);
  EXPECT_EQ(clicks.count(), 1);
}

TEST_F(WindowTest, OnlyTheOriginalViewSmooths) {
  EXPECT_TRUE(guiMain->imgInLeft->Smooth());
  EXPECT_FALSE(guiMain->imgInRight->Smooth());
  EXPECT_FALSE(guiMain->imgOutLeft->Smooth());
  EXPECT_FALSE(guiMain->imgOutRight->Smooth());
}

}  // namespace

#include "window_test.moc"

// ---- Adjustments, framing, pixel-true views, remembered settings -----------

TEST_F(WindowTest, SlidersShowTheirSettingsAndAdjustmentsReachTheSource) {
  StartUp();
  // Captions for tones 0 to 4. Counting down from 4 makes every setValue a change from start-up
  // tone 1.
  const char* dithers[] = {"none", "2 x 2", "4 x 4", "8 x 8", "blue noise"};
  for (int tone = 4; tone >= 0; --tone) {
    guiMain->trkTone->setValue(tone);
    EXPECT_EQ(guiMain->labToneValue->text(), QString::fromLatin1(dithers[tone]));
  }
  EXPECT_EQ(guiMain->labTone->text(), QStringLiteral("Tone"));
  guiMain->trkTone->setValue(1);
  guiMain->trkTune->setValue(120);
  EXPECT_EQ(guiMain->labTuneValue->text(), QStringLiteral("120"));
  EXPECT_EQ(guiMain->labTune->text(), QStringLiteral("Tune"));

  const TWorkImage sample = ToWorkImage(SamplePicture(1));
  guiMain->trkBrightness->setValue(30);
  // Gamma slider -100 shows 0.20. The same Adjust with Brightness 30 and Gamma 0.2, applied to the
  // first sample, must give the original view.
  guiMain->trkGamma->setValue(-100);
  EXPECT_EQ(guiMain->labBrightnessValue->text(), QStringLiteral("30"));
  EXPECT_EQ(guiMain->labGammaValue->text(), QStringLiteral("0.20"));
  TWorkImage expected = sample;
  Adjust(expected, {.Brightness = 30, .Gamma = 0.2});
  EXPECT_EQ(FirstDifference(Views().Original, expected), "");
  // The button toggles AutoLevels on; the reset below unchecks it again.
  QTest::mouseClick(guiMain->btnAutoLevels, Qt::LeftButton);
  EXPECT_TRUE(hubMain->Adjustments().AutoLevels);

  // Reset puts every control back, and the source exactly as it was.
  QTest::mouseClick(guiMain->btnResetAdjustments, Qt::LeftButton);
  // After the reset the adjustments are neutral, every control is back at 0, and the original
  // equals the first sample pixel for pixel.
  EXPECT_TRUE(hubMain->Adjustments().Neutral());
  EXPECT_EQ(guiMain->trkBrightness->value(), 0);
  EXPECT_EQ(guiMain->trkGamma->value(), 0);
  EXPECT_FALSE(guiMain->btnAutoLevels->isChecked());
  EXPECT_EQ(FirstDifference(Views().Original, sample), "");
}

TEST_F(WindowTest, TheOriginalViewMovesZoomsAndResetsTheCrop) {
  StartUp();
  // Wide, so that the default crop can move sideways.
  QImage wide(900, 300, QImage::Format_ARGB32);
  for (int y = 0; y < wide.height(); ++y)
    for (int x = 0; x < wide.width(); ++x)
      wide.setPixel(x, y, qRgb(x * 255 / 899, y * 255 / 299, 128));
  hubMain->LoadPicture(wide);
  const TWorkImage framed = Views().Original;
  const QRectF start = hubMain->ShownCrop();
  EXPECT_NEAR(start.center().x(), 450, 1);

  TImageView* view = guiMain->imgInLeft;
  const QPointF centre = QRectF(view->PictureRect()).center();
  // Sends raw mouse events, so the press, move and release reach the view with exactly the button
  // state given.
  const auto mouse = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(view, &event);
  };
  mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
  // A drag of 60 view pixels to the right moves the crop left by more than 10 picture pixels and
  // leaves its size unchanged.
  mouse(QEvent::MouseMove, centre + QPointF(60, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, centre + QPointF(60, 0), Qt::NoButton);
  // Dragged right, the picture follows the pointer: the crop moves left.
  EXPECT_LT(hubMain->ShownCrop().x(), start.x() - 10);
  EXPECT_EQ(hubMain->ShownCrop().size(), start.size());
  EXPECT_NE(FirstDifference(Views().Original, framed), "");

  // One wheel notch up (120) zooms in, dividing the crop width by 1.25.
  QWheelEvent wheel(centre, view->mapToGlobal(centre), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_NEAR(hubMain->ShownCrop().width(), start.width() / 1.25, 0.5);

  // A double click empties the crop, and the original is framed as it was just after loading.
  QTest::mouseDClick(view, Qt::LeftButton, {}, centre.toPoint());
  EXPECT_TRUE(hubMain->Framing().Crop.isEmpty());
  EXPECT_EQ(FirstDifference(Views().Original, framed), "");

  // Contain shows the whole picture with bars above and below.
  ClickTab(guiMain->tabFit, 1);
  EXPECT_TRUE(hubMain->Framing().Contain);
  EXPECT_EQ(Views().Original.Pixel(128, 2), 0xFF000000u);
}

TEST_F(WindowTest, SpectrumViewsDrawEveryPixelAlikeAtTheStartSizeAndFullHd) {
  StartUp();
  // At both client sizes each Spectrum view shows the screen at 512x384, twice its 256x192,
  // centred in the view.
  for (const QSize client : {QSize(TguiMain::DesignWidth, TguiMain::DesignHeight), QSize(1920, 1080 - 60)}) {
    ResizeClient(client.width(), client.height());
    for (TImageView* view : {guiMain->imgOutLeft, guiMain->imgOutRight}) {
      const QRect shown = view->PictureRect();
      SCOPED_TRACE(qPrintable(view->objectName()));
      EXPECT_EQ(shown.size(), QSize(512, 384)) << client.width() << " x " << client.height();
      EXPECT_TRUE(view->rect().contains(shown));
      EXPECT_EQ(shown.center(), view->rect().center());
    }
  }
  // Zoom index 4 shows 1024x768, four times the screen.
  guiMain->cbxZoom->setCurrentIndex(4);
  EXPECT_EQ(guiMain->imgOutLeft->PictureRect().size(), QSize(1024, 768));
  // The cell grid draws over the screen; without it the view is the screen.
  guiMain->cbxZoom->setCurrentIndex(0);
  const QImage plain = guiMain->imgOutLeft->grab().toImage();
  guiMain->chkCellGrid->setChecked(true);
  const QImage grid = guiMain->imgOutLeft->grab().toImage();
  const QPoint corner = guiMain->imgOutLeft->PictureRect().topLeft();
  // At 512x384 a cell of 8 screen pixels spans 16 view pixels, so x 32 is a cell edge and x 37
  // lies inside a cell.
  EXPECT_NE(grid.pixel(corner + QPoint(16 * 2, 5)), plain.pixel(corner + QPoint(16 * 2, 5))) << "a cell edge";
  EXPECT_EQ(grid.pixel(corner + QPoint(16 * 2 + 5, 5)), plain.pixel(corner + QPoint(16 * 2 + 5, 5))) << "inside";
}

TEST_F(WindowTest, SettingsSurviveARestartAndResetToDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tessellon.ini"));
  // Each call opens a new QSettings on the same file, so the second run reads what the first
  // wrote.
  const auto store = [&path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
  // Set before StartUp, so start-up reads its values from this store.
  hubMain->UseSettingsStore(store());
  StartUp();
  // A first start shows the start-up values.
  EXPECT_EQ(hubMain->Settings(), (TLabSettings{1, 0, 1, 100, 6, 0, -1, 0}));
  ClickTab(guiMain->tabPalettes, 2);
  guiMain->trkTone->setValue(3);
  guiMain->trkContrast->setValue(-20);
  guiMain->edtExportFilename->setText(QStringLiteral("Harbour"));
  guiMain->radExportTzx->setChecked(true);
  guiMain->cbxZoom->setCurrentIndex(3);
  guiMain->chkCellGrid->setChecked(true);
  // The view is chosen while method 4 is selected, and method 2 is chosen afterwards. The asserts
  // below show the view 1 was kept across the change.
  guiMain->cbxMethod->setCurrentIndex(4);
  ClickTab(guiMain->tabView, 1);
  guiMain->cbxMethod->setCurrentIndex(2);
  guiMain->trkStrength->setValue(40);
  const TLabSettings chosen = hubMain->Settings();
  ASSERT_EQ(chosen.View, 1);
  ASSERT_EQ(chosen.Palette, 2);

  // A restart: everything is freed and rebuilt, and the new hub gets a fresh store over the same
  // file before start-up.
  FreeApplicationObjects();
  CreateApplicationObjects();
  guiMain->show();
  hubMain->UseSettingsStore(store());
  StartUp();
  EXPECT_EQ(hubMain->Settings(), chosen);
  EXPECT_EQ(guiMain->trkTone->value(), 3);
  EXPECT_EQ(guiMain->cbxMethod->currentIndex(), 2);
  EXPECT_EQ(guiMain->trkStrength->value(), 40);
  EXPECT_EQ(guiMain->trkContrast->value(), -20);
  EXPECT_EQ(hubMain->ExportFilename(), QStringLiteral("Harbour"));
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".tzx"));
  EXPECT_EQ(guiMain->imgOutLeft->Zoom(), 3);
  EXPECT_TRUE(guiMain->imgOutRight->Grid());

  // Reset returns every setting, the export name and format, the zoom, the grid and the method to
  // their defaults. Back on the guide, tone is enabled again.
  guiMain->mnuResetDefaults->trigger();
  EXPECT_EQ(hubMain->Settings(), (TLabSettings{1, 0, 1, 100, 6, 0, -1, 0}));
  EXPECT_EQ(guiMain->trkContrast->value(), 0);
  EXPECT_EQ(hubMain->ExportFilename(), QStringLiteral("Screen"));
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".asm"));
  EXPECT_EQ(guiMain->cbxZoom->currentIndex(), 0);
  EXPECT_FALSE(guiMain->imgOutLeft->Grid());
  EXPECT_EQ(guiMain->cbxMethod->currentIndex(), 0);
  EXPECT_TRUE(guiMain->trkTone->isEnabled());
}

TEST_F(WindowTest, StoredMethodSettingsThatMakeNoSenseFallBackToTheDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tessellon.ini"));
  {
    QSettings store(path, QSettings::IniFormat);
    // An unknown method word, a strength of 250 and an unknown view word. The block ends before
    // the hub opens the file, so the QSettings writes these on destruction first.
    store.setValue(QStringLiteral("lab/method"), QStringLiteral("sharpest"));
    store.setValue(QStringLiteral("lab/strength"), 250);
    store.setValue(QStringLiteral("lab/view"), QStringLiteral("cinema"));
  }
  hubMain->UseSettingsStore(std::make_unique<QSettings>(path, QSettings::IniFormat));
  StartUp();
  // None of the three stored values is used: the settings are exactly those of a first start.
  EXPECT_EQ(hubMain->Settings(), (TLabSettings{1, 0, 1, 100, 6, 0, -1, 0}));
  EXPECT_EQ(guiMain->cbxMethod->currentIndex(), 0);
}
