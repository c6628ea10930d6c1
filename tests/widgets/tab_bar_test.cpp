/*
 * Tests for TTabBar and its TTabList: defaults, clamped selection and OnSelect events, a page
 * control that follows the selection, hit testing and layout with a minimum tab width, list
 * notifications that reach UpdateTabs, error messages, icon sizing, caption fitting, the colours
 * painted, observers, keys and accessibility. A global environment creates the one QApplication
 * that every test needs. Most tests build a bar with MakeBar (fixed font, light palette, 96 ppi),
 * paint it onto magenta with Render, and check single pixels through Rgb or bounding boxes through
 * Find and TBox. The colour constants are the exact values that painted pixels must match.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "widgets/tab_bar.h"

namespace {

// Creates the QApplication before any test runs and destroys it after the last one, since no
// widget can exist without it.
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so both are static and outlive it.
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

private:
  std::unique_ptr<QApplication> FApp;
};
// Registering from a static initialiser installs the environment before main runs the tests; gtest
// takes ownership of it.
const auto* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

// The theme colours as the bar must paint them.
constexpr QRgb LightBackground = 0xEAEAEA;
constexpr QRgb LightLine = 0xD5D5D5;
constexpr QRgb LightSelectedFill = 0xFFFFFF;
constexpr QRgb LightSelectedOutline = 0xCACACA;
constexpr QRgb LightSelectedCaption = 0x333333;
constexpr QRgb LightDisabledCaption = 0xAAAAAA;
constexpr QRgb LightCaption = 0x444444;
constexpr QRgb LightContrastCaption = 0xFCFCFC;
constexpr QRgb DarkBackground = 0x444444;
constexpr QRgb DarkLine = 0x535353;
constexpr QRgb DarkSelectedFill = 0x707070;
constexpr QRgb DarkSelectedOutline = 0x797979;
constexpr QRgb DarkSelectedCaption = 0xF0F0F0;
constexpr QRgb DarkDisabledCaption = 0x5F5F5F;
constexpr QRgb DarkCaption = 0xCECECE;
constexpr QRgb DarkContrastCaption = 0x333333;

// A glyph that fills its middle completely, so its centre pixel carries
// the pen colour unblended.
const QString Block = QStringLiteral("\u2588");

// Only these four roles are set; the highlight and link defaults matter only to the accent tests.
QPalette MakePalette(QRgb window, QRgb text, QRgb highlight = 0x308CC6, QRgb link = 0x0066CC) {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor::fromRgb(window));
  palette.setColor(QPalette::WindowText, QColor::fromRgb(text));
  palette.setColor(QPalette::Highlight, QColor::fromRgb(highlight));
  palette.setColor(QPalette::Link, QColor::fromRgb(link));
  return palette;
}

// A fixed font and pixel size keep caption widths stable, so widths measured here match the ones
// the bar uses.
QFont TestFont() {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  return font;
}

// 96 ppi gives Scale 1, so the pixel positions in the tests are plain logical pixels.
std::unique_ptr<TTabBar> MakeBar(const QStringList& captions, int width = 250, int height = 25) {
  auto bar = std::make_unique<TTabBar>();
  bar->setObjectName(QStringLiteral("tabTest"));
  bar->setFont(TestFont());
  bar->setPalette(MakePalette(0xECECEC, 0x000000));
  bar->SetPixelsPerInch(96);
  bar->resize(width, height);
  bar->Tabs()->Assign(captions);
  return bar;
}

// Magenta underneath shows whatever the bar leaves unpainted.
QImage Render(TTabBar& bar, double devicePixelRatio = 1) {
  // The image is in device pixels; the ratio lets the bar paint in logical coordinates.
  QImage image(int(bar.width() * devicePixelRatio), int(bar.height() * devicePixelRatio), QImage::Format_ARGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(QColor(255, 0, 255));
  // Passing DrawChildren without DrawWindowBackground paints no background for the bar, so the
  // magenta stays wherever the bar paints nothing.
  bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Alpha is masked off so colours compare as plain RGB.
QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Six hex digits, zero padded, make failure messages readable: 0x0066CC prints as 0066cc.
std::string Hex(QRgb rgb) { return QString::number(rgb & 0xFFFFFF, 16).rightJustified(6, u'0').toStdString(); }

// An icon list whose icons are opaque red squares.
std::unique_ptr<TImageList> RedIcons(int width, int height, int count = 4) {
  // Every icon in the list is the same red square, so any red pixel found comes from an icon.
  auto list = std::make_unique<TImageList>(width, height);
  QImage icon(width, height, QImage::Format_ARGB32);
  icon.fill(QColor(255, 0, 0));
  for (int i = 0; i < count; ++i)
    list->Add(icon);
  return list;
}

// Bounding box of matching pixels; Right stays -1 until the first Add, which is how Empty tells
// that nothing matched.
struct TBox {
  int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
  bool Empty() const { return Right < 0; }
  void Add(int x, int y) {
    Left = std::min(Left, x);
    Top = std::min(Top, y);
    Right = std::max(Right, x);
    Bottom = std::max(Bottom, y);
  }
};

template <typename TPredicate>
TBox Find(const QImage& image, TPredicate matches) {
  TBox box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (matches(Rgb(image, x, y)))
        box.Add(x, y);
  return box;
}

// Thresholds rather than exact red, so edge pixels blended with the background still count.
bool IsRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

// Collects the debug channel while alive.
class TMessageSink {
public:
  // The handler lambda captures nothing, as a plain function pointer must, so the messages live in
  // static storage that is cleared for each new sink.
  TMessageSink() {
    Messages().clear();
    FPrevious = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { Messages().push_back(message); });
  }
  // Restores the handler that was active before this sink.
  ~TMessageSink() { qInstallMessageHandler(FPrevious); }
  static QStringList& Messages() {
    static QStringList messages;
    return messages;
  }

private:
  QtMessageHandler FPrevious;
};

// Counts the notifications a list sends.
class TCountingObserver : public IObserver {
public:
  // Records every operation in the order it arrives.
  void ObservedChanged(TObserved&, TObservedOperation operation, void*) override { Operations.push_back(operation); }
  std::vector<TObservedOperation> Operations;
};

}  // namespace

// --- Creation ----------------------------------------------------------------

TEST(TabBar, NewBarHasItsDefaults) {
  TTabBar bar;
  // A new bar is 250 × 25 with no tabs, no selection, no image list and no page control.
  EXPECT_EQ(bar.size(), QSize(250, 25));
  EXPECT_TRUE(bar.Border());
  EXPECT_EQ(bar.Display(), tbdCaptionAndIcon);
  EXPECT_EQ(bar.ImageWidth(), 16);
  EXPECT_EQ(bar.Style(), tbsRectangle);
  EXPECT_EQ(bar.AccentColor(), tbaBright);
  EXPECT_EQ(bar.TabIndex(), -1);
  EXPECT_EQ(bar.TabCount(), 0);
  EXPECT_EQ(bar.Tabs()->Count(), 0);
  EXPECT_EQ(bar.Images(), nullptr);
  EXPECT_EQ(bar.PageControl(), nullptr);
  EXPECT_EQ(bar.ScaledMinTabWidth(), 0);
  // The bar takes no focus by default; the keyboard tests set a policy themselves.
  EXPECT_EQ(bar.focusPolicy(), Qt::NoFocus);
}

// --- Selection ---------------------------------------------------------------

TEST(TabBar, SettingTabIndexClampsAndReportsEveryRequestForAnotherValue) {
  struct TCase {
    const char* Name;
    int Tabs;
    int Start;
    int Request;
    int Expected;
    int Events;
  };
  // An event is sent whenever the request differs from the current index, even when clamping lands
  // back on the current value; 7 on three tabs becomes 2 and -5 becomes -1.
  const TCase cases[] = {
      {"empty bar, 0", 0, -1, 0, -1, 1},
      {"three tabs, 7", 3, -1, 7, 2, 1},
      {"three tabs, -5", 3, 1, -5, -1, 1},
      {"clamped back to the current 2", 3, 2, 9, 2, 1},
      {"clamped back to the current -1", 3, -1, -7, -1, 1},
      {"the current value", 3, 1, 1, 1, 0},
      {"a plain move", 3, 0, 1, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList captions;
    for (int i = 0; i < c.Tabs; ++i)
      captions << QStringLiteral("Tab %1").arg(i);
    auto bar = MakeBar(captions);
    // The starting index is set before the spy exists, so only the request is counted.
    bar->SetTabIndex(c.Start);
    ASSERT_EQ(bar->TabIndex(), c.Start);
    QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
    bar->SetTabIndex(c.Request);
    EXPECT_EQ(bar->TabIndex(), c.Expected);
    ASSERT_EQ(spy.count(), c.Events);
    if (c.Events) {
      // OnSelect carries the bar that sent it.
      EXPECT_EQ(spy[0][0].value<TTabBar*>(), bar.get());
    }
  }
}

TEST(TabBar, PageControlFollowsTheSelectionInEveryCase) {
  auto bar = MakeBar({"A", "B", "C"});
  QStackedWidget pages;
  for (int i = 0; i < 3; ++i)
    pages.addWidget(new QWidget(&pages));
  bar->SetTabIndex(2);
  // The pages start out of step with the bar.
  pages.setCurrentIndex(0);

  // Attaching it makes it follow at once, without an event.
  QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
  // Attaching syncs the pages to index 2 without sending OnSelect.
  bar->SetPageControl(&pages);
  EXPECT_EQ(pages.currentIndex(), 2);
  EXPECT_EQ(spy.count(), 0);

  bar->SetTabIndex(1);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_EQ(spy.count(), 1);

  // The same value reports nothing but puts the page back.
  pages.setCurrentIndex(0);
  // Setting the same index sends no event but still moves the pages back to it.
  bar->SetTabIndex(1);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_EQ(spy.count(), 1);

  // The clamped value is the one the pages follow.
  bar->SetTabIndex(7);
  EXPECT_EQ(pages.currentIndex(), 2);
  EXPECT_EQ(spy.count(), 2);
}

TEST(TabBar, PageControlThatIsDestroyedIsForgotten) {
  auto bar = MakeBar({"A", "B"});
  auto pages = std::make_unique<QStackedWidget>();
  pages->addWidget(new QWidget(pages.get()));
  bar->SetPageControl(pages.get());
  // Destroying the pages clears the bar's pointer, so the next selection does not touch them.
  pages.reset();
  EXPECT_EQ(bar->PageControl(), nullptr);
  bar->SetTabIndex(1);
  EXPECT_EQ(bar->TabIndex(), 1);
}

// --- Mouse -------------------------------------------------------------------

TEST(TabBar, PressSelectsTheTabUnderThePointer) {
  struct TCase {
    const char* Name;
    int Width;
    int Tabs;
    TTabBarDisplay Display;
    int Start;
    int X;
    int Expected;
    int Events;
  };
  // 224 pixels over two tabs are 112 each, so x 111 hits tab 0 and x 113 tab 1. Pressing the
  // selected tab sends no event; an empty bar selects nothing.
  const TCase cases[] = {
      {"224 wide, x 111", 224, 2, tbdCaptionAndIcon, -1, 111, 0, 1},
      {"224 wide, x 113", 224, 2, tbdCaptionAndIcon, -1, 113, 1, 1},
      {"the selected tab", 224, 2, tbdCaptionAndIcon, 1, 150, 1, 0},
      {"an empty bar", 224, 0, tbdCaptionAndIcon, -1, 50, -1, 0},
      // Ten icon tabs need 320 pixels at their minimum width of 32: x 100
      // is in tab 3, not in tab 4 as on a bar squeezed to 250.
      {"minimum tab width", 250, 10, tbdIcon, -1, 100, 3, 1},
      {"past the tabs at minimum width", 250, 10, tbdIcon, -1, 249, 7, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList captions;
    for (int i = 0; i < c.Tabs; ++i)
      captions << QStringLiteral("T%1").arg(i);
    auto bar = MakeBar(captions, c.Width);
    auto icons = RedIcons(16, 16, 10);
    bar->SetImages(icons.get());
    bar->SetDisplay(c.Display);
    bar->SetTabIndex(c.Start);
    bar->show();
    QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
    // y 12 is the middle of the 25-pixel bar.
    QTest::mouseClick(bar.get(), Qt::LeftButton, {}, QPoint(c.X, 12));
    EXPECT_EQ(bar->TabIndex(), c.Expected);
    EXPECT_EQ(spy.count(), c.Events);
  }
}

TEST(TabBar, TabAtFindsTheTabUnderXOrNone) {
  struct TCase {
    const char* Name;
    int Width;
    int Tabs;
    double X;
    int Expected;
  };
  // Tabs span half-open intervals: 111.9 is in tab 0 and 112 in tab 1; x 224 is past the last tab.
  // With ten 32-pixel tabs, 319.5 is in tab 9 although the bar is only 250 wide, and 320 hits
  // nothing.
  const TCase cases[] = {
      {"first tab", 224, 2, 0, 0},
      {"last pixel of the first tab", 224, 2, 111.9, 0},
      {"start of the second tab", 224, 2, 112, 1},
      {"left of the bar", 224, 2, -0.5, -1},
      {"right edge", 224, 2, 224, -1},
      {"an empty bar", 224, 0, 10, -1},
      // Ten icon tabs at 32 pixels run past a 250-pixel bar, to 320.
      {"minimum tab width", 250, 10, 100, 3},
      {"last tab past the bar's width", 250, 10, 319.5, 9},
      {"past the tabs at minimum width", 250, 10, 320, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList captions;
    for (int i = 0; i < c.Tabs; ++i)
      captions << QStringLiteral("T%1").arg(i);
    auto bar = MakeBar(captions, c.Width);
    auto icons = RedIcons(16, 16, 10);
    bar->SetImages(icons.get());
    bar->SetDisplay(tbdIcon);
    EXPECT_EQ(bar->TabAt(c.X), c.Expected);
  }
}

TEST(TabBar, LayoutFollowsSizeTabsAndDensityWithoutAPaint) {
  auto bar = MakeBar({"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9"}, 250);
  auto icons = RedIcons(16, 16, 10);
  bar->SetImages(icons.get());
  bar->SetDisplay(tbdIcon);
  bar->show();
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    float TabWidth;
    int At100;  // the tab under x = 100
  };
  // 250 / 10 = 25 is below the minimum, so tabs are 32 wide and x 100 falls in tab 3; at 640 they
  // are 64, x 100 in tab 1; five tabs on 640 are 128, x 100 in tab 0; at 192 ppi the minimum
  // doubles to 64; with captions only 250 / 5 = 50, x 100 in tab 2.
  const TStep steps[] = {
      {"ten tabs of at least 32 on 250", [] {}, 32, 3},
      {"widened to 640", [&] { bar->resize(640, 25); }, 64, 1},
      {"five tabs",
       [&] {
         bar->Tabs()->Assign(QStringList{"A", "B", "C", "D", "E"});
       },
       128, 0},
      {"at 192 ppi on 250",
       [&] {
         bar->resize(250, 25);
         bar->SetPixelsPerInch(192);
       },
       64, 1},
      {"captions only", [&] { bar->SetDisplay(tbdCaption); }, 50, 2},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Change();
    // Each change is read back at once, without painting, so the layout is recomputed when size,
    // tabs, density or display change.
    EXPECT_FLOAT_EQ(bar->TabWidth(), step.TabWidth);
    EXPECT_EQ(bar->TabAt(100), step.At100);
  }
}

TEST(TabBar, MinimumTabWidthHoldsFromTheFirstPaint) {
  struct TCase {
    const char* Name;
    TTabBarDisplay Display;
    int Ppi;
    float TabWidth;
  };
  // Icons keep the 32-pixel minimum, doubled to 64 at 192 ppi; with captions only, ten tabs share
  // 250 pixels as 25 each.
  const TCase cases[] = {
      {"icons at 96 ppi", tbdIcon, 96, 32},
      {"icons at 192 ppi", tbdCaptionAndIcon, 192, 64},
      {"captions only", tbdCaption, 96, 25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QStringList captions;
    for (int i = 0; i < 10; ++i)
      captions << QStringLiteral("T%1").arg(i);
    auto bar = MakeBar(captions, 250);
    auto icons = RedIcons(16, 16, 10);
    bar->SetImages(icons.get());
    bar->SetDisplay(c.Display);
    bar->SetPixelsPerInch(c.Ppi);
    // This render is the bar's first paint; the width is checked right after it.
    Render(*bar);
    EXPECT_FLOAT_EQ(bar->TabWidth(), c.TabWidth);
  }
}

TEST(TabBar, PressOnADisabledTabIsIgnored) {
  auto bar = MakeBar({"A", "B", "C"}, 240);
  bar->Tabs()->TabArray()[2].Enabled = false;
  bar->show();
  QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
  // 240 / 3 gives 80-pixel tabs, so x 200 hits disabled tab 2 and the press does nothing; the
  // right button selects like the left one.
  QTest::mouseClick(bar.get(), Qt::RightButton, {}, QPoint(200, 12));
  EXPECT_EQ(bar->TabIndex(), -1);
  QTest::mouseClick(bar.get(), Qt::RightButton, {}, QPoint(100, 12));
  EXPECT_EQ(bar->TabIndex(), 1);
  // Only the press on enabled tab 1 sends an event.
  EXPECT_EQ(spy.count(), 1);
}

// --- Tab list and UpdateTabs ------------------------------------------------

TEST(TabList, TabArrayFollowsInsertionsAndDeletionsButNotClear) {
  TTabList list;
  list.Assign(QStringList{"A", "B", "C"});
  list.TabArray()[1].Enabled = false;
  // Inserting shifts the entries: the new tab is enabled with ImageIndex -1, and the disabled B
  // moves from 1 to 2.
  list.Insert(0, QStringLiteral("X"));
  ASSERT_EQ(list.TabArray().size(), 4u);
  EXPECT_EQ(list.TabArray()[0].Caption, QStringLiteral("X"));
  EXPECT_TRUE(list.TabArray()[0].Enabled);
  EXPECT_EQ(list.TabArray()[0].ImageIndex, -1);
  EXPECT_FALSE(list.TabArray()[2].Enabled);
  // Deleting removes the entry as well, so B is back at index 1 and still disabled.
  list.Delete(0);
  EXPECT_FALSE(list.TabArray()[1].Enabled);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear leaves the array at its old size; only the bar trims it, as ListChangesUpdateTheTabs
  // shows.
  EXPECT_EQ(list.TabArray().size(), 3u);
  // With no strings left, any index is out of range for both Delete and Insert.
  EXPECT_THROW(list.Delete(0), std::out_of_range);
  EXPECT_THROW(list.Insert(1, QStringLiteral("Y")), std::out_of_range);
}

TEST(TabList, AnnouncesEachChangeOnceAndItsEnd) {
  TCountingObserver observer;
  {
    TTabList list;
    list.AttachObserver(&observer);
    list.Add(QStringLiteral("A"));
    list.Assign(QStringList{"B", "C", "D"});  // one notification for the whole copy
    list.SetStrings(0, QStringLiteral("E"));
    list.Delete(0);
    list.Clear();
    list.Clear();  // nothing left to clear
    // Add, Assign, SetStrings, Delete and the first Clear send one ooChange each; the second
    // Clear, on an empty list, sends nothing.
    EXPECT_EQ(observer.Operations, std::vector<TObservedOperation>(5, ooChange));
  }
  // Destroying the list sends ooFree as its last notification.
  EXPECT_EQ(observer.Operations.back(), ooFree);
}

TEST(TabBar, ListChangesUpdateTheTabs) {
  auto bar = MakeBar({});
  bar->Tabs()->Add(QStringLiteral("One"));
  bar->Tabs()->Add(QStringLiteral("Two"));
  EXPECT_EQ(bar->TabCount(), 2);
  bar->Tabs()->SetStrings(1, QStringLiteral("Deux"));
  EXPECT_EQ(bar->Tabs()->TabArray()[1].Caption, QStringLiteral("Deux"));

  // Clearing leaves the list's array alone; the bar cuts it.
  bar->Tabs()->Clear();
  EXPECT_EQ(bar->TabCount(), 0);
  // Unlike a list on its own, the bar's list has its array cut to zero once the bar handles the
  // Clear.
  EXPECT_TRUE(bar->Tabs()->TabArray().empty());

  TTabList source;
  source.Assign(QStringList{"A", "B", "C"});
  // The source's strings are copied into the bar's own list.
  bar->SetTabs(&source);
  EXPECT_EQ(bar->TabCount(), 3);
  EXPECT_EQ(bar->Tabs()->StringList(), source.StringList());
  bar->SetTabs(nullptr);
  // A null list leaves the bar's tabs as they were.
  EXPECT_EQ(bar->TabCount(), 3);
}

TEST(TabBar, UpdateTabsMovesTheSelectionOffADisabledTab) {
  struct TCase {
    const char* Name;
    int Selected;
    std::vector<int> Disabled;
    int Expected;
    int Events;
  };
  // From selected tab 3 with tabs 2 and 3 disabled, the selection walks back to tab 1; with every
  // tab up to it disabled it becomes -1. An enabled tab or no selection stays put, with no event.
  const TCase cases[] = {
      {"to the nearest enabled tab before it", 3, {3, 2}, 1, 1},
      {"to none when every tab before it is disabled", 2, {0, 1, 2}, -1, 1},
      {"not at all when it is enabled", 2, {0, 1}, 2, 0},
      {"not at all without a selection", -1, {0}, -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bar = MakeBar({"A", "B", "C", "D"});
    bar->SetTabIndex(c.Selected);
    for (int i : c.Disabled)
      bar->Tabs()->TabArray()[std::size_t(i)].Enabled = false;
    QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
    bar->Tabs()->SetStrings(0, QStringLiteral("A2"));  // any change re-reads the tabs
    EXPECT_EQ(bar->TabIndex(), c.Expected);
    EXPECT_EQ(spy.count(), c.Events);
  }
}

TEST(TabBar, SelectionPastRemovedTabsTakesTheLastTab) {
  auto bar = MakeBar({"A", "B", "C", "D"});
  bar->SetTabIndex(3);
  QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
  bar->Tabs()->Delete(3);
  // The selection past the end is cut to the new last tab with no event, since the bar, not a
  // request, changed it.
  EXPECT_EQ(bar->TabIndex(), 2);
  bar->Tabs()->Delete(2);
  bar->Tabs()->Delete(1);
  EXPECT_EQ(bar->TabIndex(), 0);
  EXPECT_EQ(spy.count(), 0);

  // A disabled last tab hands on to the one before it, with an event.
  auto other = MakeBar({"A", "B", "C"});
  other->SetTabIndex(2);
  other->Tabs()->TabArray()[1].Enabled = false;
  QSignalSpy otherSpy(other.get(), &TTabBar::OnSelect);
  other->Tabs()->Delete(2);
  // The new last tab, 1, is disabled, so the selection walks back to tab 0 and sends an event.
  EXPECT_EQ(other->TabIndex(), 0);
  EXPECT_EQ(otherSpy.count(), 1);
}

// --- Failing queries --------------------------------------------------------

TEST(TabBar, IndexQueriesRaiseTheirMessages) {
  auto bar = MakeBar({"A", "B", "C"});
  // The object name starts the TabEnabled message.
  bar->setObjectName(QStringLiteral("tabPalettes"));
  bar->Tabs()->TabArray()[1].ImageIndex = 5;
  // -1 gives false without throwing, while -2 below throws.
  EXPECT_FALSE(bar->TabEnabled(-1));
  EXPECT_TRUE(bar->TabEnabled(2));
  EXPECT_EQ(bar->TabImageIndex(0), 0);
  EXPECT_EQ(bar->TabImageIndex(1), 5);

  struct TCase {
    bool Enabled;  // which query
    int Index;
    const char* Message;
  };
  // TabEnabled names the bar and the count in its message; TabImageIndex gives only the index.
  const TCase cases[] = {
      {true, 3, "tabPalettes: Index(3 of Count 3) out of range."},
      {true, -2, "tabPalettes: Index(-2 of Count 3) out of range."},
      {false, 3, "Index out of range: 3"},
      {false, -1, "Index out of range: -1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      if (c.Enabled)
        (void)bar->TabEnabled(c.Index);
      else
        (void)bar->TabImageIndex(c.Index);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
  }
}

// --- Properties --------------------------------------------------------------

TEST(TabBar, ImageWidthIgnoresValuesBelowEight) {
  TTabBar bar;
  // 6 is ignored and 16 stays; 8 is taken; 7 is ignored and 8 stays; 24 is taken and -1 is
  // ignored.
  const std::pair<int, int> steps[] = {{6, 16}, {8, 8}, {7, 8}, {24, 24}, {-1, 24}};
  for (auto [value, expected] : steps) {
    bar.SetImageWidth(value);
    EXPECT_EQ(bar.ImageWidth(), expected) << "after setting " << value;
  }
}

TEST(TabBar, IconSizeFollowsDensityAndBarHeight) {
  struct TCase {
    const char* Name;
    int ListWidth;
    int ListHeight;
    int ImageWidth;
    int Ppi;
    double DevicePixelRatio;
    int BarHeight;
    int IconWidth;
    int IconHeight;
  };
  // Sizes are in logical pixels. With 16-pixel icons at factor 2 an icon is 8 logical pixels, so
  // each icon pixel lands on one device pixel; a 32 × 16 list keeps its 2:1 shape as 16 × 8; a
  // 12-pixel bar shrinks icons to 9.
  const TCase cases[] = {
      {"96 ppi", 32, 32, 16, 96, 1, 25, 16, 16},
      {"192 ppi, large icons", 32, 32, 16, 192, 1, 50, 16, 16},
      {"192 ppi, small icons keep their pixels", 16, 16, 16, 192, 1, 50, 8, 8},
      {"device pixel ratio 2, small icons", 16, 16, 16, 96, 2, 25, 8, 8},
      {"device pixel ratio 2 wins over the density", 16, 16, 16, 192, 2, 50, 8, 8},
      {"wide icons", 32, 16, 16, 96, 1, 25, 16, 8},
      {"low bar", 32, 32, 16, 96, 1, 12, 9, 9},
      {"icon as high as the bar allows", 48, 48, 24, 96, 1, 25, 22, 22},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bar = MakeBar({}, 250, c.BarHeight);
    auto icons = RedIcons(c.ListWidth, c.ListHeight);
    bar->SetImages(icons.get());
    bar->SetImageWidth(c.ImageWidth);
    bar->SetPixelsPerInch(c.Ppi);
    // Render sets the canvas's device pixel ratio, which the bar reads while painting.
    Render(*bar, c.DevicePixelRatio);
    EXPECT_DOUBLE_EQ(bar->Scale(), c.Ppi / 96.0);
    EXPECT_DOUBLE_EQ(bar->CanvasFactor(), c.DevicePixelRatio);
    EXPECT_EQ(bar->IconWidth(), c.IconWidth);
    EXPECT_EQ(bar->IconHeight(), c.IconHeight);
  }
}

// --- Caption fitting ---------------------------------------------------------

TEST(TabBar, FitCaptionShortensWithAnEllipsis) {
  const QFontMetrics metrics(TestFont());
  const auto room = [&](const QString& text) { return metrics.horizontalAdvance(text); };
  struct TCase {
    QString Caption;
    int Width;
    QString Expected;
  };
  // An e followed by a combining acute accent: two code units that make one character on screen.
  const QString acute = QStringLiteral("e\u0301");
  // The room for Monoch holds Mono plus the ellipsis, and one pixel less only Mon plus it. A
  // single character never shortens, whatever the room. Spaces before the cut go, giving Ab and
  // the ellipsis. Too little room for any letter leaves the ellipsis alone. An empty caption stays
  // empty.
  const TCase cases[] = {
      {"Monochrome", room("Monoch"), QStringLiteral("Mono\u2026")},
      {"Monochrome", room("Monoch") - 1, QStringLiteral("Mon\u2026")},
      {"Monochrome", room("Monochrome"), "Monochrome"},
      {"W", 1, "W"},
      {"Ab  cdefgh", room("Ab  c"), QStringLiteral("Ab\u2026")},
      {"Mo", 1, QStringLiteral("\u2026")},
      {"", 0, ""},
      // Accented letters count as one character and are never split.
      {acute + acute + acute + acute, room(acute + acute + acute), acute + QStringLiteral("\u2026")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption.toStdString() + " in " + std::to_string(c.Width));
    EXPECT_EQ(TTabBar::FitCaption(c.Caption, c.Width, metrics), c.Expected);
  }
}

TEST(TabBar, CaptionOnlyTabDrawsTheFittedCaption) {
  // One caption-only tab whose caption area holds exactly six characters.
  const int width = QFontMetrics(TestFont()).horizontalAdvance(QStringLiteral("Monoch")) + 12;
  const auto render = [&](const QString& caption) {
    auto bar = MakeBar({caption}, width);
    bar->SetDisplay(tbdCaption);
    return Render(*bar);
  };
  const QImage fitted = render(QStringLiteral("Monochrome"));
  // The fitted caption paints exactly the pixels that Mono plus the ellipsis paints when given
  // directly.
  EXPECT_EQ(fitted, render(QStringLiteral("Mono\u2026")));
  EXPECT_NE(fitted, render(QStringLiteral("Monoc\u2026")));
  EXPECT_NE(fitted, render(QStringLiteral("Monoch")));
}

// --- Paint -------------------------------------------------------------------

TEST(TabBar, EmptyBarPaintsOnlyItsBackground) {
  auto bar = MakeBar({}, 200);
  const QImage image = Render(*bar);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
      // The bar paints its own theme background, not the palette's window colour, with a one-pixel
      // line round the edge.
      ASSERT_EQ(Rgb(image, x, y), edge ? LightLine : LightBackground) << "at " << x << ", " << y;
    }
}

TEST(TabBar, BorderOffDrawsTheOutlineInTheBackgroundColour) {
  // The loop runs over the enum values from tbsRectangle to tbsLozenge in turn.
  for (int style = tbsRectangle; style <= tbsLozenge; ++style) {
    for (bool border : {true, false}) {
      SCOPED_TRACE("style " + std::to_string(style) + (border ? " with border" : " without border"));
      auto bar = MakeBar({"A", "B"}, 200);
      bar->SetStyle(TTabBarStyle(style));
      bar->SetBorder(border);
      const QImage image = Render(*bar);
      const QRgb outline = border ? LightLine : LightBackground;
      // Pixel (50, 0) lies on the top edge and (150, 24) on the bottom edge; (50, 1) is just
      // inside.
      EXPECT_EQ(Hex(Rgb(image, 50, 0)), Hex(outline));
      EXPECT_EQ(Hex(Rgb(image, 150, 24)), Hex(outline));
      EXPECT_EQ(Hex(Rgb(image, 50, 1)), Hex(LightBackground));
      // Only the rectangle style is checked at the left and right edges.
      if (style == tbsRectangle) {
        EXPECT_EQ(Hex(Rgb(image, 0, 12)), Hex(outline));
        EXPECT_EQ(Hex(Rgb(image, 199, 12)), Hex(outline));
      }
    }
  }
}

TEST(TabBar, SeparatorsOnlyWhereNoSelectionTouches) {
  // Four tabs of 60 pixels: tab i starts at 60 i.
  const auto hasSeparator = [](const QImage& image, int left) {
    // Looks in the six pixels from a tab's left edge, rows 4 to 20, for anything darker in green
    // than the background.
    for (int x = left; x < left + 6; ++x)
      for (int y = 4; y < 21; ++y)
        if (qGreen(Rgb(image, x, y)) < 0xE0)
          return true;
    return false;
  };
  struct TCase {
    int Selected;
    std::vector<int> Separators;  // tabs with a separator at their left edge
  };
  // A separator at tab i's left edge is drawn unless tab i - 1 or tab i is selected: with tab 2
  // selected, tab 3 touches it and only tab 1 keeps one.
  const TCase cases[] = {{1, {3}}, {-1, {1, 2, 3}}, {0, {2, 3}}, {3, {1, 2}}, {2, {1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("selected " + std::to_string(c.Selected));
    auto bar = MakeBar({"A", "B", "C", "D"}, 240);
    bar->SetTabIndex(c.Selected);
    const QImage image = Render(*bar);
    for (int i = 1; i < 4; ++i) {
      if (i == c.Selected)
        continue;  // its own fill and outline start at the edge
      const bool expected = std::find(c.Separators.begin(), c.Separators.end(), i) != c.Separators.end();
      EXPECT_EQ(hasSeparator(image, 60 * i), expected) << "tab " << i;
    }
  }
}

TEST(TabBar, ThemeAndAccentColours) {
  struct TCase {
    const char* Name;
    QPalette Palette;
    TTabBarAccent Accent;
    bool BarEnabled;
    QRgb Background, Line, Fill, Outline;
    QRgb SelectedCaption, Caption, DisabledCaption;
  };
  // The window colour decides the theme: 0xECECEC gives the light colours, 0x323232 the dark ones.
  const QPalette light = MakePalette(0xECECEC, 0x000000);
  const QPalette dark = MakePalette(0x323232, 0xDDDDDD);
  // tbaBright fills the selected tab with the theme's own fill; tbaLight uses Highlight and tbaHot
  // uses Link. The selected caption turns to the contrast colour on a fill dark for a light theme,
  // or pale for a dark theme. A disabled bar greys every caption but keeps the fill.
  const TCase cases[] = {
      {"light", light, tbaBright, true, LightBackground, LightLine, LightSelectedFill, LightSelectedOutline,
       LightSelectedCaption, LightCaption, LightDisabledCaption},
      {"dark", dark, tbaBright, true, DarkBackground, DarkLine, DarkSelectedFill, DarkSelectedOutline,
       DarkSelectedCaption, DarkCaption, DarkDisabledCaption},
      {"light, dark highlight", MakePalette(0xECECEC, 0x000000, 0x202060), tbaLight, true, LightBackground, LightLine,
       0x202060, LightSelectedOutline, LightContrastCaption, LightCaption, LightDisabledCaption},
      {"light, pale highlight", MakePalette(0xECECEC, 0x000000, 0xC0E0FF), tbaLight, true, LightBackground, LightLine,
       0xC0E0FF, LightSelectedOutline, LightSelectedCaption, LightCaption, LightDisabledCaption},
      {"light, hot blue", MakePalette(0xECECEC, 0x000000, 0xC0E0FF, 0x0000FF), tbaHot, true, LightBackground, LightLine,
       0x0000FF, LightSelectedOutline, LightContrastCaption, LightCaption, LightDisabledCaption},
      {"dark, pale highlight", MakePalette(0x323232, 0xDDDDDD, 0xA0C8F0), tbaLight, true, DarkBackground, DarkLine,
       0xA0C8F0, DarkSelectedOutline, DarkContrastCaption, DarkCaption, DarkDisabledCaption},
      {"dark, deep highlight", MakePalette(0x323232, 0xDDDDDD, 0x103070), tbaLight, true, DarkBackground, DarkLine,
       0x103070, DarkSelectedOutline, DarkSelectedCaption, DarkCaption, DarkDisabledCaption},
      {"light, bar disabled", light, tbaBright, false, LightBackground, LightLine, LightSelectedFill,
       LightSelectedOutline, LightDisabledCaption, LightDisabledCaption, LightDisabledCaption},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Tab 0 selected, tab 1 plain, tab 2 disabled; captions are solid blocks.
    auto bar = MakeBar({Block, Block, Block}, 240);
    bar->setPalette(c.Palette);
    bar->SetAccentColor(c.Accent);
    bar->Tabs()->TabArray()[2].Enabled = false;
    bar->SetTabIndex(0);
    bar->setEnabled(c.BarEnabled);
    const QImage image = Render(*bar);
    // On 80-pixel tabs, x 40, 120 and 200 are the caption centres of tabs 0, 1 and 2; x 100 is
    // background inside tab 1; x 0 is the selected tab's outline and x 10 its fill.
    EXPECT_EQ(Hex(Rgb(image, 120, 0)), Hex(c.Line));
    EXPECT_EQ(Hex(Rgb(image, 100, 12)), Hex(c.Background));
    EXPECT_EQ(Hex(Rgb(image, 0, 12)), Hex(c.Outline));
    EXPECT_EQ(Hex(Rgb(image, 10, 12)), Hex(c.Fill));
    EXPECT_EQ(Hex(Rgb(image, 40, 12)), Hex(c.SelectedCaption));
    EXPECT_EQ(Hex(Rgb(image, 120, 12)), Hex(c.Caption));
    EXPECT_EQ(Hex(Rgb(image, 200, 12)), Hex(c.DisabledCaption));
  }
}

TEST(TabBar, IconLayoutBesideAboveOrAlone) {
  enum TLayout { Beside, Stacked, IconOnly, CaptionOnly };
  struct TCase {
    const char* Name;
    int Width;
    int Height;
    TTabBarDisplay Display;
    bool WithImages;
    TLayout Expected;
  };
  const TCase cases[] = {
      {"low bar", 250, 25, tbdCaptionAndIcon, true, Beside},
      {"tall bar", 250, 48, tbdCaptionAndIcon, true, Stacked},
      {"icons only", 250, 25, tbdIcon, true, IconOnly},
      {"too narrow for both", 60, 25, tbdCaptionAndIcon, true, IconOnly},
      {"no image list", 250, 25, tbdCaptionAndIcon, false, CaptionOnly},
      {"captions only", 250, 48, tbdCaption, true, CaptionOnly},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bar = MakeBar({Block}, c.Width, c.Height);
    auto icons = RedIcons(16, 16);
    if (c.WithImages)
      bar->SetImages(icons.get());
    bar->SetDisplay(c.Display);
    const QImage image = Render(*bar);
    const TBox icon = Find(image, IsRed);
    // The Block glyph is solid in the middle, so an exact match on the caption colour finds the
    // caption.
    const TBox caption = Find(image, [](QRgb p) { return p == LightCaption; });
    const int centre = c.Width / 2;
    switch (c.Expected) {
    case Beside:
      ASSERT_FALSE(icon.Empty() || caption.Empty());
      EXPECT_EQ(icon.Right - icon.Left + 1, 16);
      EXPECT_LT(icon.Right, caption.Left);
      // The gap between icon and caption is at most six pixels, and the pair is centred together.
      EXPECT_LE(caption.Left - icon.Right, 6);
      EXPECT_NEAR((icon.Left + caption.Right) / 2.0, centre, 3);
      EXPECT_NEAR((icon.Top + icon.Bottom) / 2.0, c.Height / 2.0, 1);
      break;
    case Stacked:
      ASSERT_FALSE(icon.Empty() || caption.Empty());
      EXPECT_LT(icon.Bottom, caption.Top);
      // In a 48-pixel bar the icon sits above the caption, both centred across the tab.
      EXPECT_NEAR((icon.Left + icon.Right) / 2.0, centre, 1.5);
      EXPECT_NEAR((caption.Left + caption.Right) / 2.0, centre, 1.5);
      EXPECT_NEAR((icon.Top + caption.Bottom) / 2.0, c.Height / 2.0, 3);
      break;
    case IconOnly:
      ASSERT_FALSE(icon.Empty());
      EXPECT_TRUE(caption.Empty());
      // At 60 pixels there is no room for both, so only the icon is drawn.
      EXPECT_NEAR((icon.Left + icon.Right) / 2.0, centre, 1.5);
      break;
    case CaptionOnly:
      EXPECT_TRUE(icon.Empty());
      ASSERT_FALSE(caption.Empty());
      EXPECT_NEAR((caption.Left + caption.Right) / 2.0, centre, 1);
      EXPECT_NEAR((caption.Top + caption.Bottom) / 2.0, c.Height / 2.0, 2);
      break;
    }
  }
}

TEST(TabBar, DisabledTabsDrawGreyedIcons) {
  auto bar = MakeBar({Block, Block}, 240);
  auto icons = RedIcons(16, 16);
  bar->SetImages(icons.get());
  bar->Tabs()->TabArray()[1].Enabled = false;
  const QImage image = Render(*bar);
  // The bar is split into the two 120-pixel tabs; no red pixel in the disabled tab shows that its
  // icon was greyed.
  const TBox enabledIcon = Find(image.copy(0, 0, 120, 25), IsRed);
  const TBox disabledIcon = Find(image.copy(120, 0, 120, 25), IsRed);
  EXPECT_FALSE(enabledIcon.Empty());
  EXPECT_TRUE(disabledIcon.Empty());
}

// --- Observers ---------------------------------------------------------------

TEST(TabBar, ObserverSendsOtherOperationsToTheDebugChannel) {
  auto bar = MakeBar({"A"});
  auto icons = RedIcons(16, 16);
  bar->SetImages(icons.get());
  TMessageSink sink;
  bar->Tabs()->NotifyObservers(ooAddItem);
  bar->Tabs()->NotifyObservers(ooDeleteItem);
  icons->NotifyObservers(ooCustom);
  // Operations other than those the bar handles each produce one debug message naming the list
  // type and the operation, and change nothing.
  EXPECT_EQ(TMessageSink::Messages(),
            (QStringList{"Observed a change in TTabList; ooAddItem", "Observed a change in TTabList; ooDeleteItem",
                         "Observed a change in TImageList; ooCustom"}));
  EXPECT_EQ(bar->TabCount(), 1);
}

TEST(TabBar, ImageListsAreObservedWhileInUse) {
  // An empty caption leaves the first tab showing only its icon, which makes the red easy to find.
  auto bar = MakeBar({"", "Two"});  // the first tab shows its icon alone
  auto first = RedIcons(16, 16);
  auto second = RedIcons(16, 16);
  bar->SetImages(first.get());
  EXPECT_EQ(first->ObserverCount(), 1);
  bar->SetImages(second.get());
  // Changing lists detaches the bar from the old one and attaches it to the new one.
  EXPECT_EQ(first->ObserverCount(), 0);
  EXPECT_EQ(second->ObserverCount(), 1);
  EXPECT_FALSE(Find(Render(*bar), IsRed).Empty());

  // A freed list is forgotten: the bar draws no icon from it.
  second.reset();
  // Freeing the list clears the bar's pointer, so the next paint draws no icon.
  EXPECT_EQ(bar->Images(), nullptr);
  EXPECT_TRUE(Find(Render(*bar), IsRed).Empty());

  // A bar that goes first leaves no observer behind.
  bar->SetImages(first.get());
  bar.reset();
  EXPECT_EQ(first->ObserverCount(), 0);
  // The bar is gone and no longer an observer, so this notification reaches no one.
  first->Add(QImage(16, 16, QImage::Format_ARGB32));
}

TEST(TabBar, ImageListChangesShowAtTheNextPaint) {
  auto bar = MakeBar({"", ""}, 120);  // icon-only tabs
  TImageList icons(16, 16);
  bar->SetImages(&icons);
  // An empty list gives the tab no icon to draw.
  EXPECT_TRUE(Find(Render(*bar), IsRed).Empty());
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  icons.Add(red);
  const TBox icon = Find(Render(*bar), IsRed);
  ASSERT_FALSE(icon.Empty());
  // Two 60-pixel tabs; only tab 0 finds an icon in a one-icon list, so all red lies left of x 60.
  EXPECT_LT(icon.Right, 60);  // only the first tab has an image
}

// --- Keyboard and assistive technologies -----------------------------------

TEST(TabBar, KeysMoveTheSelectionOverEnabledTabsOnly) {
  struct TCase {
    const char* Name;
    int Start;
    Qt::Key Key;
    int Expected;
  };
  // Tabs A..E with B and E disabled.
  const TCase cases[] = {
      {"right skips a disabled tab", 0, Qt::Key_Right, 2},
      {"down is right", 0, Qt::Key_Down, 2},
      {"left skips a disabled tab", 2, Qt::Key_Left, 0},
      {"up is left", 2, Qt::Key_Up, 0},
      {"right at the last enabled tab stays", 3, Qt::Key_Right, 3},
      {"left at the first tab stays", 0, Qt::Key_Left, 0},
      {"home goes to the first enabled tab", 3, Qt::Key_Home, 0},
      {"end goes to the last enabled tab", 0, Qt::Key_End, 3},
      {"right without a selection takes the first enabled tab", -1, Qt::Key_Right, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bar = MakeBar({"A", "B", "C", "D", "E"});
    bar->Tabs()->TabArray()[1].Enabled = false;
    bar->Tabs()->TabArray()[4].Enabled = false;
    // Bars take no focus by default, so each case gives the bar a focus policy first.
    bar->setFocusPolicy(Qt::StrongFocus);
    bar->SetTabIndex(c.Start);
    QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
    QTest::keyClick(bar.get(), c.Key);
    EXPECT_EQ(bar->TabIndex(), c.Expected);
    // An event is sent only when the key changes the selection.
    EXPECT_EQ(spy.count(), c.Expected == c.Start ? 0 : 1);
  }
}

TEST(TabBar, OtherKeysPassToTheParent) {
  QWidget parent;
  auto* bar = new TTabBar(&parent);
  bar->Tabs()->Assign(QStringList{QStringLiteral("A"), QStringLiteral("B")});
  bar->SetTabIndex(0);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(bar, &key);
  // An unhandled key is left unaccepted, so Qt passes it on to the parent, and the selection
  // stays.
  EXPECT_FALSE(key.isAccepted());
  EXPECT_EQ(bar->TabIndex(), 0);
}

TEST(TabBar, FocusFrameMarksTheSelectedTab) {
  auto bar = MakeBar({"A", "B"}, 200, 30);
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->SetTabIndex(1);
  bar->show();
  bar->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(bar.get()));
  // Rendered before the bar takes focus, for comparison with the rendering after it.
  const QImage before = Render(*bar);
  // The style draws focus frames once the keyboard has moved the focus.
  bar->setAttribute(Qt::WA_KeyboardFocusChange);
  bar->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(bar->hasFocus());
  const QImage focused = Render(*bar);
  // The frame lies within the selected tab; the other tab is untouched.
  TBox changed;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (Rgb(before, x, y) != Rgb(focused, x, y))
        changed.Add(x, y);
  ASSERT_FALSE(changed.Empty());
  // Every changed pixel lies within the selected tab's rectangle.
  EXPECT_GE(changed.Left, bar->TabRect(1).left());
  EXPECT_LE(changed.Right, bar->TabRect(1).right());
}

TEST(TabBar, AccessibleAsPageTabListOfPressablePageTabs) {
  auto bar = MakeBar({"Mono", "Basic", "Bright"}, 90, 49);
  auto icons = RedIcons(24, 24, 3);
  bar->SetImages(icons.get());
  bar->Tabs()->TabArray()[2].Enabled = false;
  bar->SetTabIndex(1);
  bar->setAccessibleName(QStringLiteral("Guide Palette"));
  bar->show();

  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar.get());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::PageTabList);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Guide Palette"));
  // One accessible child for each tab.
  ASSERT_EQ(list->childCount(), 3);

  const QStringList names{QStringLiteral("Mono"), QStringLiteral("Basic"), QStringLiteral("Bright")};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* tab = list->child(i);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    // 30 pixels a tab: only icons are drawn, the captions are still the names.
    EXPECT_EQ(tab->text(QAccessible::Name), names[i]);
    EXPECT_EQ(tab->parent(), list);
    EXPECT_EQ(list->indexOfChild(tab), i);
    // The selected and disabled states follow the bar's selection and each tab's Enabled flag.
    EXPECT_EQ(tab->state().selected, i == 1);
    EXPECT_EQ(tab->state().disabled, i == 2);
    const QRect box = tab->rect();
    // Tab rectangles are reported in global coordinates.
    EXPECT_EQ(box, QRect(bar->mapToGlobal(bar->TabRect(i).topLeft()), bar->TabRect(i).size()));
    // childAt takes global coordinates and finds the tab under them.
    EXPECT_EQ(list->childAt(box.center().x(), box.center().y()), tab);
  }

  QSignalSpy spy(bar.get(), &TTabBar::OnSelect);
  QAccessibleActionInterface* mono = list->child(0)->actionInterface();
  ASSERT_NE(mono, nullptr);
  // An enabled tab offers only the press action, and pressing selects it with one event.
  EXPECT_EQ(mono->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  mono->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(bar->TabIndex(), 0);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(list->child(0)->state().selected);

  // A disabled tab offers no action and ignores one asked for all the same.
  QAccessibleActionInterface* bright = list->child(2)->actionInterface();
  EXPECT_TRUE(bright->actionNames().isEmpty());
  bright->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(bar->TabIndex(), 0);
  EXPECT_EQ(spy.count(), 1);
}

TEST(TabBar, AccessibleTabsFollowTheList) {
  auto bar = MakeBar({"A", "B", "C"});
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(bar.get());
  ASSERT_EQ(list->childCount(), 3);
  // Three tabs give three children; index 2 still exists here.
  ASSERT_NE(list->child(2), nullptr);
  bar->Tabs()->Assign(QStringList{QStringLiteral("X"), QStringLiteral("Y")});
  // After Assign the children match the new list at once, and the index past its end gives null.
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("X"));
  EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Y"));
  EXPECT_EQ(list->child(2), nullptr);
  bar->Tabs()->Clear();
  // Clearing the list leaves no children.
  EXPECT_EQ(list->childCount(), 0);
  EXPECT_EQ(list->child(0), nullptr);
}
