/*
 * Builds and runs the main window in code: a picture area with a scrolling strip of sample
 * thumbnails over four views, and a control column whose Lab and Export pages send each user
 * choice to the data module hubMain inside Guarded. Changes come back only through hub signals,
 * which the Show methods turn into widget state with signals held so nothing echoes back.
 * AlignPanels places the picture area by hand on each client resize. eventFilter also handles crop
 * dragging and zooming, strip wheeling, palette tips and the folder label. Construction builds the
 * widgets, then names and tab order, then hub links and state.
 */
#include "app/gui_main.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/app_info.h"
#include "app/guarded.h"
#include "app/hub_main.h"
#include "app/icons.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "widgets/image_view.h"
#include "widgets/tab_bar.h"

// Owns the window. CreateApplicationObjects makes it after hubMain, which the constructor already
// reads, and FreeApplicationObjects resets it before anything else.
std::unique_ptr<TguiMain> guiMain;

namespace {

// The strip's width, the overlay bar's steps and the wheel step are all derived from this width.
constexpr int ThumbWidth = 128;
constexpr int ThumbHeight = 96;
constexpr int ViewWidth = 512;      // each view's design width
constexpr int RowLabelHeight = 11;  // labImageSpacer, labImageHover
constexpr int RowLabelSpacing = 6;
// AlignPanels subtracts this gap, together with the caption block, from each row's height.
constexpr int ViewSpacingBelow = 9;
// This must agree with the 8px height in the bar's style sheet, since AlignPanels places the bar
// this many pixels above the strip's bottom.
constexpr int ScrollerHeight = 8;  // the strip's overlay scroll bar

// The thumbnails from left to right.
constexpr const char* ThumbnailNames[TguiMain::ThumbnailCount] = {
    "imgThumb", "Image7", "Image14", "Image4", "Image10", "Image18", "Image16", "Image15", "Image20",
    "Image19",  "Image9", "Image8",  "Image6", "Image11", "Image13", "Image12", "Image5",  "Image17"};

// The format buttons of each Save As page, in the order of the data
// module's formats of that page.
constexpr QRadioButton* TguiMain::*FormatButtons[THubMain::ExportPageCount][THubMain::ExportPageFormatCount] = {
    {&TguiMain::radExportAsm, &TguiMain::radExportBinary, &TguiMain::radExportPng, nullptr},
    {&TguiMain::radExportTap, &TguiMain::radExportTzx, &TguiMain::radExportWav, &TguiMain::radExportZ80}};

// Sets the object name and returns the same pointer, so a widget can be created, named and
// assigned in one expression. AlignPanels finds the overlay bar by the name given this way.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QFont PixelFont(const QFont& base, int pixels) {
  QFont font(base);
  font.setPixelSize(pixels);
  return font;
}

// Setting the Window colour alone draws nothing. setAutoFillBackground makes the widget paint it
// instead of showing its parent through.
void Fill(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Plain text, so that a caption such as a path containing "<" is not read as rich text.
QLabel* Label(QWidget* parent, const char* name, const QString& caption, int pixels) {
  auto* label = Named(new QLabel(caption, parent), name);
  label->setFont(PixelFont(label->font(), pixels));
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A button or menu item linked to an action: it runs the action and follows
// its enabled state; the caption is the action's when linked.
void LinkToAction(QAbstractButton* button, QAction* action) {
  button->setText(action->text());
  button->setEnabled(action->isEnabled());
  // Each connection's context is the receiving object, so the link ends when that object is
  // destroyed. The caption is copied once and does not follow later text changes of the action.
  QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
  QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

// The same link for a menu item. Triggering the item, including through its own shortcut, triggers
// the action.
void LinkToAction(QAction* item, QAction* action) {
  item->setText(action->text());
  item->setEnabled(action->isEnabled());
  QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
  QObject::connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
}

// Tabs are added first, so the starting index has a tab to select.
TTabBar* TabBar(QWidget* parent, const char* name, const QStringList& tabs, int index) {
  auto* bar = Named(new TTabBar(parent), name);
  bar->Tabs()->AddStrings(tabs);
  bar->SetTabIndex(index);
  return bar;
}

// The position is set after the range, so a start such as 100 is not clamped against QSlider's
// default range of 0 to 99.
QSlider* Slider(QWidget* parent, const char* name, int maximum, int pageStep, int tickInterval, int position) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, maximum);
  slider->setPageStep(pageStep);
  slider->setTickInterval(tickInterval);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setValue(position);
  return slider;
}

// A vertical list of controls with the border spacing of its panel.
QVBoxLayout* Column(QWidget* panel, int margin, int spacing) {
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(spacing);
  return column;
}

// Shows the data module's value without reporting it back as a user's choice.
void ShowTabIndex(TTabBar* bar, int index) {
  // Only the bar's own signals are held. A widget the bar changes in turn still signals, which is
  // why ShowExportSettings also blocks pgcSaveAs.
  const QSignalBlocker quiet(bar);
  bar->SetTabIndex(index);
}

// The slider version of ShowTabIndex: the hub's value reaches the slider without valueChanged, so
// it is not sent back as a user's move. QSlider clamps values outside its range.
void ShowPosition(QSlider* slider, int position) {
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

// A check box caption shows "&" as an accelerator marker unless doubled.
QString Literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// Picks a picture's location from drag or clipboard data. The first local-file URL wins, and the
// text is tried only when there is none. Returns an empty, invalid QUrl when nothing fits, which
// callers test with isValid.
QUrl LocalFileUrl(const QMimeData& data) {
  for (const QUrl& url : data.urls())
    if (url.isLocalFile())
      return url;
  // Some file managers put a path or file URL on the clipboard as text.
  const QString text = data.text().trimmed();
  // Several lines mean several items or ordinary text, so only a single line is taken.
  if (text.isEmpty() || text.contains(QLatin1Char('\n')))
    return {};
  const QUrl url = text.startsWith(QLatin1String("file:")) ? QUrl(text)
                   : QDir::isAbsolutePath(text)            ? QUrl::fromLocalFile(text)
                                                           : QUrl();
  // A candidate from text must name an existing regular file. Entries from the URL list above are
  // returned without this test.
  return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() ? url : QUrl();
}

}  // namespace

// ---------------------------------------------------------------------------

TguiMain::TguiMain() {
  setObjectName(QStringLiteral("guiMain"));
  setWindowTitle(QStringLiteral("Tessellon"));
  setWindowIcon(ApplicationIcon());
  // The window takes drops itself in dragEnterEvent and dropEvent. The file-name box opts out
  // below, so a dropped file is not caught there as text.
  setAcceptDrops(true);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  // These minimums bound the central widget, so the window cannot shrink below them. The start-up
  // height below keeps to the same minimum.
  client->setMinimumSize(MinClientWidth, MinClientHeight);
  setCentralWidget(client);

  // The picture area and control column must exist first: BuildMenu links to hub actions,
  // NameControls names and orders every control, and ConnectHub fills them.
  BuildPictureArea(client);
  BuildControlColumn(client);
  BuildMenu();
  NameControls();

  // Ctrl+V outside the file-name box pastes a picture.
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  paste->setObjectName(QStringLiteral("scPastePicture"));
  connect(paste, &QShortcut::activated, this, &TguiMain::PastePicture);

  // ConnectHub both links the hub's signals and copies its current state in, so the window shows
  // whatever the hub held before the window existed.
  ConnectHub();
  // The resize filter goes in only now, because AlignPanels touches every panel and view.
  FormCreate();

  // Start centred at the design size, but never taller than the screen.
  const int menu = menuBar()->sizeHint().height();
  // If DesignHeight plus the menu were 900 and the screen offered 768 pixels, the height would
  // become 728. MinClientHeight plus the menu sets the floor, which wins even on a smaller screen.
  int height = DesignHeight + menu;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Room for the title bar that the window manager adds.
    const QRect available = screen->availableGeometry();
    height = std::max(std::min(height, available.height() - 40), MinClientHeight + menu);
    resize(DesignWidth, height);
    // Subtracting the window's centre from the available area's centre gives the top-left that
    // centres the window's client rectangle, frame not included.
    move(available.center() - rect().center());
  } else {
    // With no primary screen the design size is used as it stands, without centring.
    resize(DesignWidth, height);
  }
}

// FThumbnails holds plain pointers. The views are children of the strip and are deleted with the
// window's widget tree.
TguiMain::~TguiMain() = default;

void TguiMain::FormCreate() {
  centralWidget()->installEventFilter(this);
  // A first layout at the current client size. Later ones come from the Resize events the filter
  // now sees.
  AlignPanels();
}

int TguiMain::ThumbnailSample(int index) {
  // Left to right the samples run in order, except that the sixth thumbnail,
  // Image18, holds the one JPEG picture, sample 18.
  if (index < 5)
    return index + 1;
  // Index 0 gives sample 1, index 4 sample 5, index 5 SampleCount, index 6 sample 6 and index 17
  // sample 17. The strip, the tooltips, the accessible names and imgThumbClick all go through this
  // mapping.
  if (index == 5)
    return SampleCount;
  return index;
}

// ---------------------------------------------------------------------------
// The picture area

void TguiMain::BuildPictureArea(QWidget* client) {
  // A black panel holding the strip and the views. No layout manages it: AlignPanels sets the
  // geometry of the panel and its children.
  panLabImages = Named(new QWidget(client), "panLabImages");
  Fill(panLabImages, Qt::black);
  BuildThumbnailStrip();
  BuildImageQuad();
}

void TguiMain::BuildThumbnailStrip() {
  // Both of the area's bars are off. The strip is scrolled by the overlay bar made below and by
  // the wheel filter on the viewport.
  panThumbsContainer = Named(new QScrollArea(panLabImages), "panThumbsContainer");
  panThumbsContainer->setFrameShape(QFrame::NoFrame);
  panThumbsContainer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panThumbsContainer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Not resizable, so the strip keeps its fixed width and the area scrolls over it instead of
  // squeezing it.
  panThumbsContainer->setWidgetResizable(false);
  Fill(panThumbsContainer, Qt::black);
  Fill(panThumbsContainer->viewport(), Qt::black);
  // The viewport receives the wheel events, and eventFilter turns ordinary wheel turns into
  // sideways scrolling.
  panThumbsContainer->viewport()->installEventFilter(this);

  panThumbnailStrip = Named(new QWidget, "panThumbnailStrip");
  // The strip is ThumbnailCount cells of 128 by 96 pixels, so eighteen cells make it 2304 pixels
  // wide.
  panThumbnailStrip->setFixedSize(ThumbnailCount * ThumbWidth, ThumbHeight);
  Fill(panThumbnailStrip, Qt::black);
  for (int i = 0; i < ThumbnailCount; ++i) {
    auto* thumb = Named(new TImageView(true, panThumbnailStrip), ThumbnailNames[i]);
    // Placed at absolute positions: thumbnail i starts at x = 128 i, so the sixth, i = 5, starts
    // at 640.
    thumb->setGeometry(i * ThumbWidth, 0, ThumbWidth, ThumbHeight);
    thumb->SetPicture(SamplePicture(ThumbnailSample(i)));
    thumb->setCursor(Qt::PointingHandCursor);
    thumb->setToolTip(QStringLiteral("Sample %1").arg(ThumbnailSample(i)));
    // Click carries the view itself. imgThumbClick finds its position in FThumbnails to learn the
    // sample, so FThumbnails must keep this left-to-right order.
    connect(thumb, &TImageView::Click, this, &TguiMain::imgThumbClick);
    FThumbnails.push_back(thumb);
  }
  // imgThumb is the leftmost view, the one given the name imgThumb.
  imgThumb = FThumbnails.front();
  panThumbsContainer->setWidget(panThumbnailStrip);

  // The strip keeps its full 96 pixels: a slim bar over its lower edge
  // drives the scroll area, whose own bar stays hidden.
  auto* scroller = Named(new QScrollBar(Qt::Horizontal, panThumbsContainer), "sbThumbs");
  // The 8px height must match ScrollerHeight. With zero-width arrow buttons and transparent page
  // areas, only the handle shows over the strip.
  scroller->setStyleSheet(QStringLiteral(
      "QScrollBar { background: rgba(0, 0, 0, 90); height: 8px; border: none; }"
      "QScrollBar::handle { background: rgba(200, 200, 200, 140); border-radius: 3px; min-width: 40px; margin: 1px; }"
      "QScrollBar::handle:hover { background: rgba(230, 230, 230, 200); }"
      "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"
      "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
  QScrollBar* own = panThumbsContainer->horizontalScrollBar();
  // The hidden bar is the one the scroll area keeps current. Its range and position are mirrored
  // to the overlay, and the overlay's moves go back to it. The round trip stops because a slider
  // emits valueChanged only when the value actually changes.
  connect(own, &QScrollBar::rangeChanged, scroller, &QScrollBar::setRange);
  connect(own, &QScrollBar::valueChanged, scroller, &QScrollBar::setValue);
  connect(scroller, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  // Copies the range once, since rangeChanged reports only later changes.
  scroller->setRange(own->minimum(), own->maximum());
  // The overlay pages by four thumbnails (512 pixels) and steps by one (128).
  scroller->setPageStep(ThumbWidth * 4);
  scroller->setSingleStep(ThumbWidth);
  own->setSingleStep(ThumbWidth / 2);
}

void TguiMain::BuildImageQuad() {
  // A dark panel under the strip with two rows: panSourceImage holds Original and Guide Image
  // above, and panOutputImages holds the two Spectrum views below. AlignPanels sizes them all.
  panImageQuad = Named(new QWidget(panLabImages), "panImageQuad");
  Fill(panImageQuad, QColor(34, 34, 34));

  // A copy of the window's palette with grey text, shared by the two row captions.
  QPalette greyText = palette();
  greyText.setColor(QPalette::WindowText, QColor(128, 128, 128));

  panSourceImage = Named(new QWidget(panImageQuad), "panSourceImage");
  labImageSpacer = Label(panSourceImage, "labImageSpacer", QStringLiteral(" "), 9);
  labImageSpacer->setAlignment(Qt::AlignCenter);
  labImageSpacer->setPalette(greyText);
  imgInLeft = Named(new TImageView(true, panSourceImage), "imgInLeft");
  imgInRight = Named(new TImageView(false, panSourceImage), "imgInRight");

  panOutputImages = Named(new QWidget(panImageQuad), "panOutputImages");
  imgOutLeft = Named(new TImageView(false, panOutputImages), "imgOutLeft");
  imgOutRight = Named(new TImageView(false, panOutputImages), "imgOutRight");
  imgOutLeft->SetPixelTrue(true);
  imgOutRight->SetPixelTrue(true);
  // The "Original" view moves and zooms the crop.
  imgInLeft->installEventFilter(this);
  // Sits below the two Spectrum views and shows the caption the hub announces when the mouse
  // enters any of the four views.
  labImageHover = Label(panOutputImages, "labImageHover", QStringLiteral(" "), 9);
  labImageHover->setAlignment(Qt::AlignCenter);
  labImageHover->setPalette(greyText);
  // Entering a view asks the hub to show that view's name. The hub announces it back through
  // HoverCaptionChanged, which ConnectHub routes to labImageHover.
  connect(imgInLeft, &TImageView::MouseEnter, this, &TguiMain::imgInLeftMouseEnter);
  connect(imgInRight, &TImageView::MouseEnter, this, &TguiMain::imgInRightMouseEnter);
  connect(imgOutLeft, &TImageView::MouseEnter, this, &TguiMain::imgOutLeftMouseEnter);
  connect(imgOutRight, &TImageView::MouseEnter, this, &TguiMain::imgOutRightMouseEnter);
}

// ---------------------------------------------------------------------------
// The control column

void TguiMain::BuildControlColumn(QWidget* client) {
  // Stacked top to bottom: the persona bar at a fixed 96 pixels, the two pages taking all spare
  // height with stretch 1, then the coffee row at a fixed 66.
  panLabControls = Named(new QWidget(client), "panLabControls");
  panLabControls->setAutoFillBackground(true);
  auto* column = Column(panLabControls, 0, 0);

  BuildPersonaPanel();
  column->addWidget(panPersona);
  pgcControls = Named(new QStackedWidget(panLabControls), "pgcControls");
  tabLab = Named(new QWidget, "tabLab");
  tabExport = Named(new QWidget, "tabExport");
  // Lab is page 0 and Export page 1, matching the order of tabPersona's tabs.
  pgcControls->addWidget(tabLab);
  pgcControls->addWidget(tabExport);
  column->addWidget(pgcControls, 1);
  tabPersona->SetPageControl(pgcControls);
  BuildCoffeePanel();
  column->addWidget(Panel4);

  // The pages are filled after the stack exists, since their builders parent widgets to tabLab and
  // tabExport.
  BuildLabPage();
  BuildExportPage();
}

void TguiMain::BuildPersonaPanel() {
  panPersona = Named(new QWidget(panLabControls), "panPersona");
  panPersona->setFixedHeight(96);
  auto* persona = new QVBoxLayout(panPersona);
  persona->setContentsMargins(16, 16, 16, 10);
  tabPersona = TabBar(panPersona, "tabPersona", {QStringLiteral("Lab"), QStringLiteral("Export")}, 0);
  // This reads hubMain's image lists, so hubMain must exist before this window, as
  // CreateApplicationObjects ensures.
  tabPersona->SetImages(hubMain->imlIconsUI.get());
  tabPersona->SetImageWidth(32);
  tabPersona->SetBorder(true);
  tabPersona->SetStyle(tbsSoftRect);
  tabPersona->SetAccentColor(tbaBright);
  tabPersona->setFont(PixelFont(font(), 13));
  persona->addWidget(tabPersona);
}

void TguiMain::BuildCoffeePanel() {
  Panel4 = Named(new QWidget(panLabControls), "Panel4");
  Panel4->setFixedHeight(66);
  auto* coffeeRow = new QHBoxLayout(Panel4);
  coffeeRow->setContentsMargins(16, 10, 16, 16);
  coffeeRow->addStretch(1);
  btnCoffee = Named(new QPushButton(QStringLiteral("☕️"), Panel4), "btnCoffee");
  btnCoffee->setFixedSize(40, 40);
  // Colour emoji fonts first: a plain font's monochrome cup would win otherwise.
  QFont cup = PixelFont(font(), 32);
  cup.setFamilies({QStringLiteral("Apple Color Emoji"), QStringLiteral("Noto Color Emoji"),
                   QStringLiteral("Segoe UI Emoji"), cup.family()});
  btnCoffee->setFont(cup);
  btnCoffee->setFlat(true);
  btnCoffee->setStyleSheet(QStringLiteral("QPushButton { padding: 0; border: none; }"));
  btnCoffee->setCursor(Qt::PointingHandCursor);
  btnCoffee->setToolTip(QStringLiteral("Buy me a coffee..."));
  // The Help menu's item clicks this button, so both routes end in btnCoffeeClick.
  connect(btnCoffee, &QPushButton::clicked, this, &TguiMain::btnCoffeeClick);
  coffeeRow->addWidget(btnCoffee, 0, Qt::AlignRight | Qt::AlignBottom);
}

// ---------------------------------------------------------------------------
// The "Lab" page

void TguiMain::BuildLabPage() {
  // The palette controls, the two hidden mapping panels, then the adjustments. The final stretch
  // keeps spare height at the bottom instead of spreading it between the panels.
  auto* page = Column(tabLab, 0, 0);
  BuildPaletteControls();
  page->addWidget(panPaletteControls);
  BuildMappingPanels();
  page->addWidget(Panel1);
  page->addWidget(panMappingModes);
  BuildAdjustmentPanel();
  page->addWidget(panAdjustments);
  page->addStretch(1);

  // Connected after every control has its starting value, so building the page sends nothing to
  // the hub.
  connect(tabPalettes, &TTabBar::OnSelect, this, &TguiMain::tabPalettesSelect);
  connect(tabTargetScreenType, &TTabBar::OnSelect, this, &TguiMain::tabTargetScreenTypeSelect);
  connect(tabMappingKind, &TTabBar::OnSelect, this, &TguiMain::tabMappingKindSelect);
  connect(trkTone, &QSlider::valueChanged, this, &TguiMain::trkToneChange);
  connect(trkTune, &QSlider::valueChanged, this, &TguiMain::trkTuneChange);
}

void TguiMain::BuildPaletteControls() {
  panPaletteControls = Named(new QWidget(tabLab), "panPaletteControls");
  // Fixed at 416 pixels. The method panel added last fills what Tune leaves inside it.
  panPaletteControls->setFixedHeight(416);
  auto* controls = Column(panPaletteControls, 16, 6);
  // Twelve extra pixels between groups, on top of the column's spacing of 6.
  const auto group = [controls] { controls->addSpacing(12); };

  labTargetScreenType = Label(panPaletteControls, "labTargetScreenType", QStringLiteral("Target Screen"), 12);
  controls->addWidget(labTargetScreenType);
  tabTargetScreenType = TabBar(panPaletteControls, "tabTargetScreenType",
                               {QStringLiteral("Colour TV"), QStringLiteral("Black & White TV")}, 0);
  tabTargetScreenType->SetImageWidth(16);
  tabTargetScreenType->setFont(PixelFont(font(), 11));
  tabTargetScreenType->setFixedHeight(32);
  controls->addWidget(tabTargetScreenType);
  group();

  labPalette = Label(panPaletteControls, "labPalette", QStringLiteral("Guide Palette"), 12);
  controls->addWidget(labPalette);
  tabPalettes = TabBar(panPaletteControls, "tabPalettes",
                       {QStringLiteral("Monochrome"), QStringLiteral("Standard"), QStringLiteral("Spectrum"),
                        QStringLiteral("Extended")},
                       0);
  tabPalettes->setFixedHeight(49);
  tabPalettes->setFont(PixelFont(font(), 9));
  tabPalettes->SetImages(hubMain->imlPalettes.get());
  tabPalettes->SetImageWidth(24);
  // A narrow column shows the palettes as icons only: their names as tips.
  tabPalettes->installEventFilter(this);
  controls->addWidget(tabPalettes);
  group();

  // Each slider's setting shows beside its label.
  const auto captionRow = [this, controls](QLabel* caption, const char* name) {
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addStretch(1);
    QLabel* value = Label(panPaletteControls, name, QString(), 12);
    row->addWidget(value);
    controls->addLayout(row);
    return value;
  };
  labTone = Label(panPaletteControls, "labTone", QStringLiteral("Tone"), 12);
  labToneValue = captionRow(labTone, "labToneValue");
  // Tone runs from 0 to 4, one step per notch. ShowSettings names the positions none, 2 x 2, 4 x
  // 4, 8 x 8 and blue noise.
  trkTone = Slider(panPaletteControls, "trkTone", 4, 1, 1, 1);
  controls->addWidget(trkTone);
  group();

  labTune = Label(panPaletteControls, "labTune", QStringLiteral("Tune"), 12);
  labTuneValue = captionRow(labTune, "labTuneValue");
  // Tune runs from 0 to 255 and starts at 100, with page steps of 8 and ticks every 40.
  trkTune = Slider(panPaletteControls, "trkTune", 255, 8, 40, 100);
  controls->addWidget(trkTune);
  group();

  // The method fills the room the panel keeps below Tune.
  BuildMethodPanel();
  controls->addWidget(panMethod);
  controls->addStretch(1);
}

void TguiMain::BuildMappingPanels() {
  // The technique stays at start-up's choice: these panels are never shown.
  Panel1 = Named(new QWidget(tabLab), "Panel1");
  auto* techniques = new QVBoxLayout(Panel1);
  labPalette1 = Label(Panel1, "labPalette1", QStringLiteral("Mapping Technique"), 12);
  techniques->addWidget(labPalette1);
  auto* line = new QFrame(Panel1);
  line->setFrameShape(QFrame::HLine);
  techniques->addWidget(line);
  // Made with no tabs and index -1. ShowChoices fills it with the hub's technique names, and
  // ShowSettings selects one.
  tabMappingKind = TabBar(Panel1, "tabMappingKind", {}, -1);
  tabMappingKind->setFixedHeight(28);
  techniques->addWidget(tabMappingKind);
  Panel1->hide();

  panMappingModes = Named(new QWidget(tabLab), "panMappingModes");
  auto* modes = new QHBoxLayout(panMappingModes);
  btnRemap = Named(new QPushButton(panMappingModes), "btnRemap");
  // The button runs hubMain->actRemap and follows its enabled state, even while its panel stays
  // hidden.
  LinkToAction(btnRemap, hubMain->actRemap);
  modes->addWidget(btnRemap);
  panMappingModes->hide();
}

void TguiMain::BuildMethodPanel() {
  panMethod = Named(new QWidget(panPaletteControls), "panMethod");
  auto* grid = new QGridLayout(panMethod);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(6);

  labMethod = Label(panMethod, "labMethod", QStringLiteral("Method"), 12);
  grid->addWidget(labMethod, 0, 0);
  cbxMethod = Named(new QComboBox(panMethod), "cbxMethod");
  // One entry per conversion method in ConversionMethods order, so the combo index is the method
  // index that SelectMethod and settings.Method use.
  for (const TConversionMethod& method : ConversionMethods()) {
    cbxMethod->addItem(QString::fromLatin1(method.Caption));
    const QString help = QString::fromLatin1(method.Help);
    // Each entry's tip is the method's help with the first letter raised, so "dithers…" becomes
    // "Dithers…". An empty help stays empty.
    cbxMethod->setItemData(cbxMethod->count() - 1, help.left(1).toUpper() + help.mid(1), Qt::ToolTipRole);
  }
  cbxMethod->setToolTip(QStringLiteral(
      "Guide dithers onto the guide palette (Tone, Tune), then chooses the attributes. The other methods make the "
      "screen straight from the picture with the guide palette's colours; the Guide Image view then shows each "
      "pixel's nearest palette colour, and the Black & White TV view the screen in grey."));
  labMethod->setBuddy(cbxMethod);
  grid->addWidget(cbxMethod, 0, 1, 1, 2);

  labStrength = Label(panMethod, "labStrength", QStringLiteral("Strength"), 12);
  grid->addWidget(labStrength, 1, 0);
  labStrengthValue = Label(panMethod, "labStrengthValue", QString(), 12);
  labStrengthValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  labStrengthValue->setMinimumWidth(36);
  grid->addWidget(labStrengthValue, 1, 1);
  // Strength runs from 0 to 100 and starts at 100, with page steps and ticks of 10.
  trkStrength = Slider(panMethod, "trkStrength", 100, 10, 10, 100);
  trkStrength->setToolTip(QStringLiteral("The share of each pixel's error passed on to its neighbours"));
  grid->addWidget(trkStrength, 1, 2);

  labView = Label(panMethod, "labView", QStringLiteral("Seen On"), 12);
  grid->addWidget(labView, 2, 0);
  tabView = TabBar(panMethod, "tabView", {QStringLiteral("Emulator"), QStringLiteral("TV at 45 cm")}, 0);
  tabView->setFont(PixelFont(font(), 11));
  tabView->setFixedHeight(28);
  tabView->setToolTip(
      QStringLiteral("What the optimiser makes the screen look best on: a small picture such as an "
                     "emulator window, or a 14-inch TV seen from 45 cm"));
  grid->addWidget(tabView, 2, 1, 1, 2);

  // Connected after the items exist. QComboBox reports a current-index change when its first item
  // is added, which would otherwise reach SelectMethod during building.
  connect(cbxMethod, &QComboBox::currentIndexChanged, this,
          [](int index) { Guarded([index] { hubMain->SelectMethod(index); }); });
  connect(trkStrength, &QSlider::valueChanged, this,
          [](int strength) { Guarded([strength] { hubMain->SetStrength(strength); }); });
  // Sends the tab index: 0 for Emulator, 1 for TV at 45 cm, by the order of tabView's tabs.
  connect(tabView, &TTabBar::OnSelect, this,
          [](TTabBar* sender) { Guarded([sender] { hubMain->SelectView(sender->TabIndex()); }); });
}

// ---------------------------------------------------------------------------
// The "Export" page

void TguiMain::BuildExportPage() {
  auto* page = Column(tabExport, 0, 0);
  BuildSaveAsPanel();
  page->addWidget(panSaveAs);
  BuildExportPanel();
  page->addWidget(panExport, 1);

  // The page stack's currentChanged, not the tab bar, tells the hub which Save As page is chosen.
  connect(pgcSaveAs, &QStackedWidget::currentChanged, this, &TguiMain::pgcSaveAsChange);
  // Each format button emits toggled both when checked and when unchecked. ExportFormatChange acts
  // only on the checked one.
  connect(radExportAsm, &QRadioButton::toggled, this, &TguiMain::radExportAsmChange);
  connect(radExportBinary, &QRadioButton::toggled, this, &TguiMain::radExportBinaryChange);
  connect(radExportPng, &QRadioButton::toggled, this, &TguiMain::radExportPngChange);
  connect(radExportTap, &QRadioButton::toggled, this, &TguiMain::radExportTapChange);
  connect(radExportTzx, &QRadioButton::toggled, this, &TguiMain::radExportTzxChange);
  connect(radExportWav, &QRadioButton::toggled, this, &TguiMain::radExportWavChange);
  connect(radExportZ80, &QRadioButton::toggled, this, &TguiMain::radExportZ80Change);
  connect(edtExportFilename, &QLineEdit::textChanged, this, &TguiMain::edtExportFilenameChange);
  connect(btnChooseExportFolder, &QPushButton::clicked, this, &TguiMain::btnChooseExportFolderClick);
  connect(chkExportOverwriteOption, &QCheckBox::toggled, this, &TguiMain::chkExportOverwriteOptionChange);
  // Clicks on the folder label, and its width changing, which needs the
  // folder's caption shortened afresh.
  labExportToFolder->installEventFilter(this);
}

void TguiMain::BuildSaveAsPanel() {
  panSaveAs = Named(new QWidget(tabExport), "panSaveAs");
  panSaveAs->setFixedHeight(216);
  auto* saveAs = Column(panSaveAs, 16, 6);
  labSaveAs = Label(panSaveAs, "labSaveAs", QStringLiteral("Save As"), 12);
  saveAs->addWidget(labSaveAs);
  tabSaveAs = TabBar(panSaveAs, "tabSaveAs", {QStringLiteral("Bitmap"), QStringLiteral("Tape")}, 0);
  tabSaveAs->setFixedHeight(32);
  tabSaveAs->setFont(PixelFont(font(), 11));
  saveAs->addWidget(tabSaveAs);
  saveAs->addSpacing(8);

  // The stack must exist before BuildFormatPage runs, because each page takes its row from the
  // stack's count.
  pgcSaveAs = Named(new QStackedWidget(panSaveAs), "pgcSaveAs");
  // Bitmap first and Tape second, matching tabSaveAs's tabs and the rows of FormatButtons and
  // THubMain::ExportFormats.
  tabSaveBitmap = BuildFormatPage("tabSaveBitmap", {{"radExportAsm", QStringLiteral(".asm (defb)")},
                                                    {"radExportBinary", QStringLiteral(".bin")},
                                                    {"radExportPng", QStringLiteral(".png")}});
  tabSaveTape = BuildFormatPage("tabSaveTape", {{"radExportTap", QStringLiteral(".tap")},
                                                {"radExportTzx", QStringLiteral(".tzx")},
                                                {"radExportWav", QStringLiteral(".wav")},
                                                {"radExportZ80", QStringLiteral(".z80 (snapshot)")}});
  saveAs->addWidget(pgcSaveAs, 1);
  tabSaveAs->SetPageControl(pgcSaveAs);
}

// Builds one Save As page and stores each button in the member that FormatButtons names for this
// page and position. The buttons must therefore come in the data module's format order, at most
// ExportPageFormatCount of them.
QWidget* TguiMain::BuildFormatPage(const char* name, std::initializer_list<std::pair<const char*, QString>> buttons) {
  // Taken before the page is added, so the Bitmap page gets row 0 and the Tape page row 1.
  const int page = pgcSaveAs->count();
  auto* formatPage = Named(new QWidget, name);
  auto* list = new QVBoxLayout(formatPage);
  list->setContentsMargins(8, 0, 0, 0);
  // Four buttons fit the page as three do.
  list->setSpacing(buttons.size() > 3 ? 8 : 16);
  int format = 0;
  for (const auto& [buttonName, caption] : buttons) {
    auto* button = Named(new QRadioButton(caption, formatPage), buttonName);
    list->addWidget(button);
    // Assigns through a pointer to member: for page 1, format 3 this sets radExportZ80.
    this->*FormatButtons[page][format++] = button;
  }
  list->addStretch(1);
  (this->*FormatButtons[page][0])->setChecked(true);
  pgcSaveAs->addWidget(formatPage);
  return formatPage;
}

void TguiMain::BuildExportPanel() {
  panExport = Named(new QWidget(tabExport), "panExport");
  auto* exportList = Column(panExport, 16, 8);
  ShapeSeparator = Named(new QFrame(panExport), "ShapeSeparator");
  // A frameless strip 1 pixel high, filled light grey, serves as the separator line.
  ShapeSeparator->setFrameShape(QFrame::NoFrame);
  ShapeSeparator->setFixedHeight(1);
  Fill(ShapeSeparator, QColor(192, 192, 192));
  exportList->addWidget(ShapeSeparator);
  exportList->addSpacing(4);
  labExportFolder = Label(panExport, "labExportFolder", QStringLiteral("Save To"), 12);
  exportList->addWidget(labExportFolder);
  BuildFolderPanel();
  exportList->addWidget(Panel3);
  exportList->addSpacing(8);

  btnExport = Named(new QPushButton(panExport), "btnExport");
  btnExport->setFixedHeight(40);
  btnExport->setFont(PixelFont(font(), 13));
  LinkToAction(btnExport, hubMain->actExport);
  exportList->addWidget(btnExport);
  chkExportOverwriteOption = Named(new QCheckBox(QStringLiteral("Overwrite"), panExport), "chkExportOverwriteOption");
  // Disabled until ShowExportState finds an existing target file.
  chkExportOverwriteOption->setEnabled(false);
  exportList->addWidget(chkExportOverwriteOption);
  exportList->addStretch(1);
}

void TguiMain::BuildFolderPanel() {
  Panel3 = Named(new QFrame(panExport), "Panel3");
  Panel3->setFrameShape(QFrame::StyledPanel);
  auto* folder = Column(Panel3, 8, 8);
  // This caption stays until ShowExportState first runs, because ShowExportFolder leaves the label
  // alone before then.
  labExportToFolder = Label(Panel3, "labExportToFolder", QStringLiteral("Documents/Tessellon"), 11);
  labExportToFolder->setAlignment(Qt::AlignCenter);
  // Fixed height with no wrapping: a long folder is cut to one line by ShortenCaption instead of
  // growing the panel.
  labExportToFolder->setFixedHeight(17);
  labExportToFolder->setCursor(Qt::PointingHandCursor);
  labExportToFolder->setWordWrap(false);
  folder->addWidget(labExportToFolder);
  Panel2 = Named(new QWidget(Panel3), "Panel2");
  auto* name = new QHBoxLayout(Panel2);
  name->setContentsMargins(0, 0, 0, 0);
  name->setSpacing(6);
  edtExportFilename = Named(new QLineEdit(QStringLiteral("Screen"), Panel2), "edtExportFilename");
  edtExportFilename->setAlignment(Qt::AlignCenter);
  edtExportFilename->setMaxLength(128);
  // The name is typed: a file dropped here is a picture for the window.
  edtExportFilename->setAcceptDrops(false);
  name->addWidget(edtExportFilename, 1);
  btnChooseExportFolder = Named(new QPushButton(QStringLiteral("..."), Panel2), "btnChooseExportFolder");
  btnChooseExportFolder->setMaximumSize(32, 32);
  name->addWidget(btnChooseExportFolder);
  folder->addWidget(Panel2);
}

void TguiMain::BuildAdjustmentPanel() {
  panAdjustments = Named(new QWidget(tabLab), "panAdjustments");
  auto* grid = new QGridLayout(panAdjustments);
  grid->setContentsMargins(16, 8, 16, 8);
  grid->setVerticalSpacing(2);
  int row = 0;
  // Builds one adjustment row on grid row `row`: a caption, a right-aligned value label written
  // into `value`, and a slider. It then advances `row`. grid and row are captured by reference, so
  // rows follow the order of the calls.
  const auto slider = [&](const char* name, const QString& caption, const char* valueName, QLabel*& value) {
    grid->addWidget(Label(panAdjustments, "", caption, 12), row, 0);
    value = Label(panAdjustments, valueName, QString(), 12);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(36);
    grid->addWidget(value, row, 1);
    auto* track = Named(new QSlider(Qt::Horizontal, panAdjustments), name);
    // Every adjustment slider shares TAdjustments' range. Any change goes through
    // AdjustmentsChange, which reads all four sliders and the Auto levels button.
    track->setRange(TAdjustments::Min, TAdjustments::Max);
    track->setPageStep(10);
    grid->addWidget(track, row++, 2);
    connect(track, &QSlider::valueChanged, this, [this] { AdjustmentsChange(); });
    return track;
  };
  trkBrightness = slider("trkBrightness", QStringLiteral("Brightness"), "labBrightnessValue", labBrightnessValue);
  trkContrast = slider("trkContrast", QStringLiteral("Contrast"), "labContrastValue", labContrastValue);
  trkSaturation = slider("trkSaturation", QStringLiteral("Saturation"), "labSaturationValue", labSaturationValue);
  trkGamma = slider("trkGamma", QStringLiteral("Gamma"), "labGammaValue", labGammaValue);

  auto* buttons = new QHBoxLayout;
  btnAutoLevels = Named(new QPushButton(QStringLiteral("Auto levels"), panAdjustments), "btnAutoLevels");
  btnAutoLevels->setCheckable(true);
  connect(btnAutoLevels, &QPushButton::toggled, this, [this] { AdjustmentsChange(); });
  btnResetAdjustments = Named(new QPushButton(QStringLiteral("Reset"), panAdjustments), "btnResetAdjustments");
  // Sends a default-built TAdjustments. The sliders move when the hub reports the change through
  // ShowAdjustments.
  connect(btnResetAdjustments, &QPushButton::clicked, this, [] { Guarded([] { hubMain->SetAdjustments({}); }); });
  tabFit = TabBar(panAdjustments, "tabFit", {QStringLiteral("Cover"), QStringLiteral("Contain")}, 0);
  tabFit->setFont(PixelFont(font(), 11));
  tabFit->setFixedHeight(28);
  // Index 1, Contain, sets contain. Index 0, Cover, clears it.
  connect(tabFit, &TTabBar::OnSelect, this,
          [](TTabBar* sender) { Guarded([sender] { hubMain->SetContain(sender->TabIndex() == 1); }); });
  buttons->addWidget(btnAutoLevels);
  buttons->addWidget(btnResetAdjustments);
  buttons->addStretch(1);
  grid->addLayout(buttons, row++, 0, 1, 3);
  grid->addWidget(tabFit, row++, 0, 1, 3);

  // How the Spectrum views show: their zoom and the cell grid.
  auto* view = new QHBoxLayout;
  view->addWidget(Label(panAdjustments, "labZoom", QStringLiteral("Zoom"), 12));
  cbxZoom = Named(new QComboBox(panAdjustments), "cbxZoom");
  // Item 0 is Fit and item n reads "n x" for n from 1 to 8, so the index itself is the zoom passed
  // to SetViewZoom, 0 being the Fit item.
  cbxZoom->addItem(QStringLiteral("Fit"));
  for (int zoom = 1; zoom <= 8; ++zoom)
    cbxZoom->addItem(QStringLiteral("%1x").arg(zoom));
  view->addWidget(cbxZoom);
  chkCellGrid = Named(new QCheckBox(QStringLiteral("Cell grid"), panAdjustments), "chkCellGrid");
  view->addWidget(chkCellGrid);
  view->addStretch(1);
  grid->addLayout(view, row++, 0, 1, 3);
  // Connected after the items exist, so filling the list sends nothing.
  connect(cbxZoom, &QComboBox::currentIndexChanged, this,
          [](int zoom) { Guarded([zoom] { hubMain->SetViewZoom(zoom); }); });
  connect(chkCellGrid, &QCheckBox::toggled, this, [](bool on) { Guarded([on] { hubMain->SetCellGrid(on); }); });
}

// Rebuilds the whole adjustment set from the controls on each change, so moving one slider also
// sends the others' current positions.
void TguiMain::AdjustmentsChange() {
  TAdjustments a;
  a.Brightness = trkBrightness->value();
  a.Contrast = trkContrast->value();
  a.Saturation = trkSaturation->value();
  // The gamma slider is an exponent in hundredths. Position p gives MaxGamma to the power p / 100,
  // so 100 gives MaxGamma, 50 its square root, a negative position its inverse powers, and 0
  // exactly 1.
  a.Gamma = trkGamma->value() == 0 ? 1.0 : std::pow(TAdjustments::MaxGamma, trkGamma->value() / 100.0);
  a.AutoLevels = btnAutoLevels->isChecked();
  // `a` is captured by value, so the hub receives the values read above.
  Guarded([a] { hubMain->SetAdjustments(a); });
}

// Applies the hub's zoom and grid to the two Spectrum views only. It then mirrors them in cbxZoom
// and chkCellGrid with signals held, so the change does not return to the hub.
void TguiMain::ShowView() {
  for (TImageView* view : {imgOutLeft, imgOutRight}) {
    view->SetZoom(hubMain->ViewZoom());
    view->SetGrid(hubMain->CellGrid());
  }
  const QSignalBlocker quietZoom(cbxZoom), quietGrid(chkCellGrid);
  cbxZoom->setCurrentIndex(hubMain->ViewZoom());
  chkCellGrid->setChecked(hubMain->CellGrid());
}

void TguiMain::ShowAdjustments() {
  const TAdjustments& a = hubMain->Adjustments();
  // Inverts AdjustmentsChange: the logarithm to base MaxGamma times 100, rounded. The square root
  // of MaxGamma comes back as position 50. Gamma must be positive for the logarithm.
  const int gamma = int(std::lround(std::log(a.Gamma) / std::log(TAdjustments::MaxGamma) * 100.0));
  ShowPosition(trkBrightness, a.Brightness);
  ShowPosition(trkContrast, a.Contrast);
  ShowPosition(trkSaturation, a.Saturation);
  ShowPosition(trkGamma, gamma);
  labBrightnessValue->setText(QString::number(a.Brightness));
  labContrastValue->setText(QString::number(a.Contrast));
  labSaturationValue->setText(QString::number(a.Saturation));
  // Shown with two decimals, so a gamma of 1 reads 1.00.
  labGammaValue->setText(QString::number(a.Gamma, 'f', 2));
  // Held so that setting the button does not fire toggled, which would send the adjustments
  // straight back.
  const QSignalBlocker quiet(btnAutoLevels);
  btnAutoLevels->setChecked(a.AutoLevels);
}

void TguiMain::BuildMenu() {
  mnuApplication = Named(menuBar()->addMenu(QStringLiteral("Tessellon")), "mnuApplication");
  mnuAbout = Named(mnuApplication->addAction(QStringLiteral("About…")), "mnuAbout");
  // AboutRole lets Qt move this item into the application menu on macOS.
  mnuAbout->setMenuRole(QAction::AboutRole);
  connect(mnuAbout, &QAction::triggered, this, &TguiMain::mnuAboutClick);

  mnuFile = Named(menuBar()->addMenu(QStringLiteral("File")), "mnuFile");
  mnuOpenImage = Named(new QAction(this), "mnuOpenImage");
  // The item takes its caption and enabled state from hubMain's actOpenImage and triggers it. The
  // Open shortcut belongs to the item.
  LinkToAction(mnuOpenImage, hubMain->actOpenImage);
  mnuOpenImage->setShortcut(QKeySequence::Open);
  mnuFile->addAction(mnuOpenImage);
  mnuFile->addSeparator();
  mnuResetDefaults = Named(mnuFile->addAction(QStringLiteral("Reset to defaults")), "mnuResetDefaults");
  connect(mnuResetDefaults, &QAction::triggered, this, [] { Guarded([] { hubMain->ResetToDefaults(); }); });

  mnuHelp = Named(menuBar()->addMenu(QStringLiteral("Help")), "mnuHelp");
  mnuCoffee = Named(mnuHelp->addAction(QStringLiteral("Buy me a coffee...")), "mnuCoffee");
  connect(mnuCoffee, &QAction::triggered, this, &TguiMain::mnuCoffeeClick);
}

// Gives the controls screen-reader names and descriptions, sets their focus policies and lays down
// the Tab order. Several names reuse the captions of the labels built earlier.
void TguiMain::NameControls() {
  // What each sample shows, by sample number.
  static const char* const SampleNames[SampleCount] = {"Astronaut",
                                                       "Cat",
                                                       "Spaniels at a window",
                                                       "San Francisco skyline at dusk",
                                                       "Marigold",
                                                       "Espresso",
                                                       "Horse silhouette",
                                                       "Ribbons",
                                                       "Deep field galaxies",
                                                       "Rocket on the launch pad",
                                                       "Cameraman",
                                                       "Ladybird",
                                                       "Mountains",
                                                       "Paint brushes",
                                                       "Rocket landing",
                                                       "Lighthouse",
                                                       "Fig",
                                                       "Jellyfish"};
  // An empty description leaves any existing one untouched instead of clearing it.
  const auto name = [](QWidget* widget, const QString& text, const QString& description = {}) {
    widget->setAccessibleName(text);
    if (!description.isEmpty())
      widget->setAccessibleDescription(description);
  };

  for (int i = 0; i < ThumbnailCount; ++i) {
    // Only the first sits in the Tab chain; the arrows move along the strip.
    FThumbnails[std::size_t(i)]->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    // Names come from the sample number. Thumbnail 0 reads SampleNames[0], Astronaut, and
    // thumbnail 5 reads the last entry, SampleNames[SampleCount - 1].
    name(FThumbnails[std::size_t(i)], QString::fromLatin1(SampleNames[ThumbnailSample(i) - 1]),
         QStringLiteral("Sample %1: Enter converts it").arg(ThumbnailSample(i)));
  }
  panThumbsContainer->setFocusPolicy(Qt::NoFocus);
  // StrongFocus lets Tab as well as a click reach each tab bar.
  for (TTabBar* bar : {tabPersona, tabTargetScreenType, tabPalettes, tabView, tabFit, tabMappingKind, tabSaveAs})
    bar->setFocusPolicy(Qt::StrongFocus);
  name(panThumbnailStrip, QStringLiteral("Samples"));
  name(imgInLeft, QStringLiteral("Original"), QStringLiteral("The picture being converted"));
  name(imgInRight, QStringLiteral("Guide Image"), QStringLiteral("The picture pulled onto the guide palette"));
  name(imgOutLeft, QStringLiteral("ZX Spectrum"), QStringLiteral("The Spectrum screen"));
  name(imgOutRight, QStringLiteral("Black & White TV"),
       QStringLiteral("The Spectrum screen as a black and white set shows it"));

  name(tabPersona, QStringLiteral("Controls"), QStringLiteral("The Lab or the Export page"));
  name(tabTargetScreenType, labTargetScreenType->text(), QStringLiteral("The set the screen is made for"));
  name(tabPalettes, labPalette->text(), QStringLiteral("The colours the picture is pulled onto first"));
  name(trkTone, labTone->text(), QStringLiteral("The dither pattern, 0 for none"));
  name(trkTune, labTune->text(), QStringLiteral("The dither strength, used while the tone is above 0"));
  name(cbxMethod, labMethod->text(), QStringLiteral("How the screen is made from the picture"));
  // The drop-down list is a widget of its own, so it gets a name as well.
  name(cbxMethod->view(), QStringLiteral("Methods"));
  name(trkStrength, labStrength->text(), trkStrength->toolTip());
  name(tabView, labView->text(), QStringLiteral("The viewing the optimiser aims at"));
  name(trkBrightness, QStringLiteral("Brightness"));
  name(trkContrast, QStringLiteral("Contrast"));
  name(trkSaturation, QStringLiteral("Saturation"));
  name(trkGamma, QStringLiteral("Gamma"), QStringLiteral("Mid-tones lighter to the right, darker to the left"));
  name(btnAutoLevels, btnAutoLevels->text(), QStringLiteral("Stretches the picture's levels to the full range"));
  name(btnResetAdjustments, QStringLiteral("Reset adjustments"));
  name(tabFit, QStringLiteral("Framing"), QStringLiteral("Cover the screen, or fit inside it with black bars"));
  name(cbxZoom, QStringLiteral("Zoom"), QStringLiteral("The Spectrum views' magnification"));
  name(cbxZoom->view(), QStringLiteral("Zoom levels"));
  name(tabMappingKind, labPalette1->text());
  name(tabSaveAs, labSaveAs->text(), QStringLiteral("Bitmap or tape formats"));
  name(labExportToFolder, QStringLiteral("Export folder"));
  name(edtExportFilename, QStringLiteral("File name"), QStringLiteral("The exported file's name, without extension"));
  name(btnChooseExportFolder, QStringLiteral("Choose export folder"));
  name(btnExport, QStringLiteral("Export"), QStringLiteral("Writes the screen to the file in the chosen format"));
  name(btnCoffee, QStringLiteral("Buy me a coffee"), QStringLiteral("Opens the donation page in the web browser"));

  // Reading order: the strip, the page tabs, the page's controls, the cup.
  std::vector<QWidget*> order(FThumbnails.begin(), FThumbnails.end());
  // Consecutive pairs are chained with setTabOrder, so moving a control in this list moves it in
  // the Tab sequence. Qt skips hidden controls such as tabMappingKind and btnRemap while they stay
  // hidden.
  order.insert(order.end(), {tabPersona,
                             tabTargetScreenType,
                             tabPalettes,
                             trkTone,
                             trkTune,
                             cbxMethod,
                             trkStrength,
                             tabView,
                             trkBrightness,
                             trkContrast,
                             trkSaturation,
                             trkGamma,
                             btnAutoLevels,
                             btnResetAdjustments,
                             tabFit,
                             cbxZoom,
                             chkCellGrid,
                             tabMappingKind,
                             btnRemap,
                             tabSaveAs,
                             radExportAsm,
                             radExportBinary,
                             radExportPng,
                             radExportTap,
                             radExportTzx,
                             radExportWav,
                             edtExportFilename,
                             btnChooseExportFolder,
                             btnExport,
                             chkExportOverwriteOption,
                             btnCoffee});
  for (std::size_t i = 1; i < order.size(); ++i)
    setTabOrder(order[i - 1], order[i]);
}

// ---------------------------------------------------------------------------
// What the data module announces

void TguiMain::ConnectHub() {
  THubMain* hub = hubMain.get();
  // The hub is given this window as the parent for its dialogs before any signal is linked.
  hub->SetDialogParent(this);
  // Most handlers read the hub's current state afresh rather than values carried by the signal.
  // PictureNoteChanged and HoverCaptionChanged pass their text.
  connect(hub, &THubMain::ChoicesChanged, this, &TguiMain::ShowChoices);
  connect(hub, &THubMain::SettingsChanged, this, &TguiMain::ShowSettings);
  connect(hub, &THubMain::OriginalChanged, this,
          [this] { imgInLeft->SetPicture(ToQImage(hubMain->Pictures().Original)); });
  connect(hub, &THubMain::GuideChanged, this, [this] { imgInRight->SetPicture(ToQImage(hubMain->Pictures().Guide)); });
  connect(hub, &THubMain::ScreenChanged, this, &TguiMain::ShowScreen);
  connect(hub, &THubMain::PictureNoteChanged, this, &TguiMain::ShowPictureNote);
  connect(hub, &THubMain::ExportSettingsChanged, this, &TguiMain::ShowExportSettings);
  connect(hub, &THubMain::AdjustmentsChanged, this, &TguiMain::ShowAdjustments);
  connect(hub, &THubMain::ViewChanged, this, &TguiMain::ShowView);
  connect(hub, &THubMain::FramingChanged, this, [this] { ShowTabIndex(tabFit, hubMain->Framing().Contain ? 1 : 0); });
  connect(hub, &THubMain::ExportStateChanged, this, &TguiMain::ShowExportState);
  // After an export the button's caption changes to the marked form.
  connect(hub, &THubMain::Exported, this, [this] { btnExport->setText(QStringLiteral("💫 Export")); });
  // The caption is written for a label that takes "&" as an accelerator
  // marker; ours shows plain text.
  connect(hub, &THubMain::HoverCaptionChanged, this, [this](const QString& text) {
    // "Black && White TV" from imgOutRightMouseEnter shows as "Black & White TV".
    labImageHover->setText(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
  });

  // Everything the data module holds already.
  imgInLeft->SetPicture(ToQImage(hub->Pictures().Original));
  imgInRight->SetPicture(ToQImage(hub->Pictures().Guide));
  ShowScreen();
  ShowChoices();
  ShowSettings();
  ShowPictureNote(hub->PictureNote());
  ShowExportSettings();
  ShowAdjustments();
  ShowView();
  // The current framing, as FramingChanged would show it: Contain is tab 1 and Cover tab 0.
  ShowTabIndex(tabFit, hub->Framing().Contain ? 1 : 0);
}

void TguiMain::ShowChoices() {
  // Until start-up has made the palettes the bar holds placeholders.
  const QStringList palettes = hubMain->PaletteNames();
  if (!palettes.isEmpty())
    tabPalettes->Tabs()->Assign(palettes);
  // Disabled while there are no palette names, so the placeholders cannot be chosen.
  tabPalettes->setEnabled(!palettes.isEmpty());
  // Technique names are assigned even when the list is empty, unlike the palettes.
  tabMappingKind->Tabs()->Assign(hubMain->TechniqueNames());
}

void TguiMain::ShowSettings() {
  const TLabSettings& settings = hubMain->Settings();
  // A negative palette index leaves the bar's selection as it is.
  if (settings.Palette >= 0)
    ShowTabIndex(tabPalettes, settings.Palette);
  ShowTabIndex(tabTargetScreenType, settings.ScreenType);
  ShowTabIndex(tabMappingKind, settings.Technique);
  ShowPosition(trkTone, settings.Tone);
  ShowPosition(trkTune, settings.Tune);
  static const QString dithers[] = {QStringLiteral("none"), QStringLiteral("2 x 2"), QStringLiteral("4 x 4"),
                                    QStringLiteral("8 x 8"), QStringLiteral("blue noise")};
  // Tone 0 to 4 picks a name, for example 2 gives "4 x 4". Any other value shows blank.
  labToneValue->setText(settings.Tone >= 0 && settings.Tone < 5 ? dithers[settings.Tone] : QString());
  labTuneValue->setText(QString::number(settings.Tune));
  // A method works from the picture itself: the guide's own controls do not
  // apply to it, and its own only where it uses them.
  const TConversionMethod& method = hubMain->Method();
  // A zero Method marks the Guide method, the only one that enables Target Screen and Tone.
  const bool guide = !method.Method;
  for (QWidget* control :
       std::initializer_list<QWidget*>{labTargetScreenType, tabTargetScreenType, labTone, labToneValue, trkTone})
    control->setEnabled(guide);
  // Tune applies only with dithering on, so Guide at Tone 0, or any other method, disables it.
  const bool dithered = guide && settings.Tone > 0;
  trkTune->setEnabled(dithered);
  labTune->setEnabled(dithered);
  labTuneValue->setEnabled(dithered);

  {
    // The combo shows the hub's method without calling SelectMethod again.
    const QSignalBlocker quiet(cbxMethod);
    cbxMethod->setCurrentIndex(settings.Method);
  }
  // The method's default strength; one without a strength of its own shows
  // the first default there is.
  int strength = settings.Strength;
  // A negative Strength means none is set. A method with a strength shows its DefaultStrength.
  // Otherwise the first method in ConversionMethods that has a strength lends its default, and
  // with none at all 0 is shown.
  if (strength < 0) {
    const auto methods = ConversionMethods();
    const auto first = std::ranges::find_if(methods, &TConversionMethod::HasStrength);
    strength = method.HasStrength ? method.DefaultStrength : first != methods.end() ? first->DefaultStrength : 0;
  }
  ShowPosition(trkStrength, strength);
  labStrengthValue->setText(QString::number(strength));
  // Enabled only for methods with HasStrength. For the others the value is shown disabled.
  for (QWidget* control : std::initializer_list<QWidget*>{labStrength, labStrengthValue, trkStrength})
    control->setEnabled(method.HasStrength);
  ShowTabIndex(tabView, settings.View);
  // Seen On follows method.HasView the same way.
  labView->setEnabled(method.HasView);
  tabView->setEnabled(method.HasView);
}

// Both Spectrum views repaint from the hub's current pictures on each screen change.
void TguiMain::ShowScreen() {
  imgOutLeft->SetPicture(ToQImage(hubMain->Pictures().Spectrum));
  imgOutRight->SetPicture(ToQImage(hubMain->Pictures().BlackWhite));
}

// The note becomes the Original view's tooltip.
void TguiMain::ShowPictureNote(const QString& note) { imgInLeft->setToolTip(note); }

void TguiMain::ShowExportSettings() {
  {
    // pgcSaveAs's signals are held while the tab bar moves, so a page switch that follows does not
    // reach pgcSaveAsChange and send the page back.
    const QSignalBlocker quiet(pgcSaveAs);
    tabSaveAs->SetTabIndex(hubMain->ExportPage());
  }
  // For each page, checks the button whose format string equals the hub's format for that page,
  // with its signals held, so each page keeps its own choice. The Bitmap page's null fourth slot
  // is skipped.
  for (int page = 0; page < THubMain::ExportPageCount; ++page)
    for (int format = 0; format < THubMain::ExportPageFormatCount; ++format)
      if (FormatButtons[page][format] &&
          hubMain->ExportPageFormat(page) == QLatin1String(THubMain::ExportFormats[page][format])) {
        QRadioButton* button = this->*FormatButtons[page][format];
        const QSignalBlocker quiet(button);
        button->setChecked(true);
      }
  // Only a different name is written. setText on an equal name would still move the cursor to the
  // end while the user types.
  if (edtExportFilename->text() != hubMain->ExportFilename()) {
    const QSignalBlocker quiet(edtExportFilename);
    edtExportFilename->setText(hubMain->ExportFilename());
  }
}

void TguiMain::ShowExportState() {
  // Set first, so ShowExportFolder, which stays silent until then, replaces the design-time
  // caption.
  FExportStateShown = true;
  ShowExportFolder();
  const bool exists = hubMain->TargetExists();
  const QSignalBlocker quiet(chkExportOverwriteOption);
  chkExportOverwriteOption->setEnabled(exists);
  // For a target "R&D.tap" the text becomes "Overwrite existing R&&D.tap", which the check box
  // shows as "R&D.tap".
  chkExportOverwriteOption->setText(exists ? QStringLiteral("Overwrite existing ") + Literal(hubMain->TargetName())
                                           : QStringLiteral("Overwrite"));
  // The tick follows the hub even while the box is disabled.
  chkExportOverwriteOption->setChecked(hubMain->OverwriteTicked());
}

void TguiMain::ShowExportFolder() {
  // The design-time caption stays until start-up has weighed the export.
  if (!FExportStateShown)
    return;
  // The full path is set first and shortened after, so a label that grows wider gets back as much
  // as fits. With HomeFolder "/home/u/", "/home/u/Screens" shows as "Screens", while the tooltip
  // keeps the full path.
  labExportToFolder->setText(appInfo->RelativeToHome(hubMain->ExportFolder()));
  ShortenCaption(labExportToFolder);
  labExportToFolder->setToolTip(hubMain->ExportFolder());
}

void TguiMain::ShortenCaption(QLabel* label) {
  // Qt has no three-dimensional edge metric; the style's frame width is its
  // nearest counterpart.
  const int edge = label->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, label);
  // The room left after the style's frame width on both sides of the contents.
  const int avail = label->contentsRect().width() - 2 * edge;
  const QFontMetrics metrics = label->fontMetrics();
  const QString caption = label->text();
  // The text already fits and stays whole.
  if (metrics.horizontalAdvance(caption) <= avail)
    return;
  const QString ellipsis = QStringLiteral("…");
  // Cut positions in characters: never between the halves of a surrogate pair.
  QList<qsizetype> cuts;
  // Cut i keeps the characters from i on. Cuts start at 1, so at least one character goes, and low
  // surrogates are skipped so a pair is never split.
  for (qsizetype i = 1; i < caption.size(); ++i)
    if (!caption[i].isLowSurrogate())
      cuts.append(i);
  const auto fits = [&](qsizetype cut) { return metrics.horizontalAdvance(ellipsis + caption.mid(cut)) <= avail; };
  // Dropping characters never widens the rest, so the first cut that fits
  // is found by halving instead of trying every one of a long path's cuts.
  qsizetype low = 0, high = cuts.size();
  // A lower-bound search over cut indices. With 100 cuts where index 60 is the first that fits, it
  // tests 50, 75, 63, 57, 60 and 59, then stops at 60.
  while (low < high) {
    const qsizetype middle = (low + high) / 2;
    if (fits(cuts[middle]))
      high = middle;
    else
      low = middle + 1;
  }
  // low equals the number of cuts when even the ellipsis plus the last character is too wide. The
  // text is then left as it was.
  if (low < cuts.size())
    label->setText(ellipsis + caption.mid(cuts[low]));
}

// ---------------------------------------------------------------------------
// Layout

void TguiMain::AlignPanels() {
  // Places every panel and view by hand from the central widget's size, since no layout manages
  // the picture area or the column's position.
  const QWidget* client = centralWidget();
  const int w = client->width();
  const int h = client->height();

  // The control column takes what the picture area leaves, up to its
  // maximum; beyond that the pictures get the rest, one pixel short of it.
  const int columnWidth = std::clamp(w - PictureAreaMinWidth, 0, ControlColumnMaxWidth);
  const int columnLeft = w - columnWidth;
  // With PictureAreaMinWidth P and ControlColumnMaxWidth M, a client P + M + 200 wide gives a
  // column M wide at x = P + 200 and pictures P + 199 wide. A client narrower than P gives a
  // zero-width column and pictures still P wide, past the client's edge.
  const int pictureWidth = std::max(PictureAreaMinWidth, columnLeft - 1);
  panLabImages->setGeometry(0, 0, pictureWidth, h);
  panLabControls->setGeometry(columnLeft, 0, columnWidth, h);

  panThumbsContainer->setGeometry(0, 0, pictureWidth, ThumbHeight);
  // Found by the name BuildThumbnailStrip gave it, then raised so it stays drawn over the strip's
  // bottom 8 pixels.
  if (auto* scroller = panThumbsContainer->findChild<QScrollBar*>(QStringLiteral("sbThumbs"))) {
    scroller->setGeometry(0, ThumbHeight - ScrollerHeight, pictureWidth, ScrollerHeight);
    scroller->raise();
  }
  const int quadWidth = pictureWidth;
  // Kept at 0 when the client is shorter than the strip.
  const int quadHeight = std::max(0, h - ThumbHeight);
  panImageQuad->setGeometry(0, ThumbHeight, quadWidth, quadHeight);

  // The two rows share the height; the pairs of views move in from the
  // edges as the area grows.
  // The Spectrum views take what twice the screen needs, when the top row
  // keeps at least 45 per cent.
  const int twice = 2 * TWorkImage::ScreenHeight + RowLabelHeight + RowLabelSpacing + ViewSpacingBelow;
  // With a 192-line screen, twice is 410. A quad 700 high lowers it to 385, the 55 per cent cap,
  // leaving 315 on top. A quad 900 high raises it to 450, half rounded up, leaving 450 on top.
  const int bottomHeight = std::clamp(twice, quadHeight - quadHeight / 2, quadHeight * 55 / 100);
  const int topHeight = quadHeight - bottomHeight;
  panSourceImage->setGeometry(0, 0, quadWidth, topHeight);
  panOutputImages->setGeometry(0, topHeight, quadWidth, bottomHeight);
  int m = (quadWidth / 2 - ViewWidth) / 2;
  m = m + m / 3;
  // m is the side margin: half of what one half of the quad leaves beside a 512-wide view,
  // enlarged by a third. For a quad 1200 wide, (600 - 512) / 2 = 44, plus 14 gives 58, so the
  // right-hand views start at 630 and inner is 1084. Below 1024 pixels m turns negative and the
  // views start past the edges.
  const int inner = std::max(0, quadWidth - 2 * m);

  const int labelBlock = RowLabelHeight + RowLabelSpacing;
  labImageSpacer->setGeometry(m, 0, inner, RowLabelHeight);
  // Each row's views get the row's height less the 17-pixel caption block and the 9-pixel gap,
  // never less than 0. The top row's caption sits above its views and the bottom row's below.
  const int topViews = std::max(0, topHeight - labelBlock - ViewSpacingBelow);
  imgInLeft->setGeometry(m, labelBlock, ViewWidth, topViews);
  imgInRight->setGeometry(quadWidth - m - ViewWidth, labelBlock, ViewWidth, topViews);

  const int bottomViews = std::max(0, bottomHeight - labelBlock - ViewSpacingBelow);
  imgOutLeft->setGeometry(m, 0, ViewWidth, bottomViews);
  imgOutRight->setGeometry(quadWidth - m - ViewWidth, 0, ViewWidth, bottomViews);
  // The hover caption takes the bottom row's 17-pixel caption block, under the Spectrum views.
  labImageHover->setGeometry(m, bottomHeight - labelBlock, inner, RowLabelHeight);
}

// One filter serves several watched widgets. Branches that return true consume the event. The rest
// fall through to QMainWindow's filter, so the widget still receives the event.
bool TguiMain::eventFilter(QObject* watched, QEvent* event) {
  // A resize of the client re-runs AlignPanels, and the event still reaches the widget.
  if (watched == centralWidget() && event->type() == QEvent::Resize) {
    AlignPanels();
  } else if (watched == tabPalettes && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The tab under the pointer gets its palette name as the tip. The event is consumed in every
    // case, so the bar's own tooltip never shows.
    const int i = tabPalettes->TabAt(help->pos().x());
    if (i >= 0 && i < tabPalettes->Tabs()->Count())
      QToolTip::showText(help->globalPos(), tabPalettes->Tabs()->Strings(i), tabPalettes);
    else
      QToolTip::hideText();
    return true;
  } else if (watched == labExportToFolder && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A release inside the label counts as a click, so pressing and then moving off before release
    // does nothing.
    if (mouse->button() == Qt::LeftButton && labExportToFolder->rect().contains(mouse->position().toPoint()))
      labExportToFolderClick();
  } else if (watched == labExportToFolder && event->type() == QEvent::Resize) {
    // A new width shortens the folder caption afresh from the full path.
    Guarded([this] { ShowExportFolder(); });
  } else if (watched == imgInLeft && imgInLeft->PictureRect().width() > 0) {
    // Distances in the view become distances on the 256 x 192 source.
    const double perPixel = double(TWorkImage::ScreenWidth) / imgInLeft->PictureRect().width();
    // Turns a view position into source pixels measured from the picture's top-left corner, the
    // point ZoomCrop zooms about.
    const auto onSource = [&](QPointF at) { return (at - imgInLeft->PictureRect().topLeft()) * perPixel; };
    // The press only records where dragging starts and is not consumed.
    if (event->type() == QEvent::MouseButtonPress)
      FDragFrom = static_cast<QMouseEvent*>(event)->position();
    else if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
      const QPointF at = static_cast<QMouseEvent*>(event)->position();
      Guarded([&] { hubMain->MoveCrop((at - FDragFrom) * perPixel); });
      // Each move sends only its step since the previous one, because the start point moves along
      // with it.
      FDragFrom = at;
    } else if (event->type() == QEvent::Wheel) {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // One wheel notch of 120 zooms by 1.25, one notch back by 0.8, and half a notch by about
      // 1.118.
      const double factor = std::pow(1.25, wheel->angleDelta().y() / 120.0);
      Guarded([&] { hubMain->ZoomCrop(factor, onSource(wheel->position())); });
      return true;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      // A double click returns the crop to the hub's default and is consumed, as the wheel is.
      Guarded([] { hubMain->ResetCrop(); });
      return true;
    }
  } else if (watched == panThumbsContainer->viewport() && event->type() == QEvent::Wheel) {
    // The strip only scrolls sideways: an ordinary wheel moves it too.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // The larger axis wins, so a sideways swipe scrolls by its x and an ordinary wheel by its y.
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar* bar = panThumbsContainer->horizontalScrollBar();
    // One notch of 120 moves 128 pixels, one thumbnail. Turning the wheel down, a negative y,
    // moves the strip right.
    bar->setValue(bar->value() - steps * ThumbWidth / 120);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The "Lab" page and the pictures: each forwards to the data module

void TguiMain::imgThumbClick(TImageView* sender) {
  // A sender not found in FThumbnails is ignored. Otherwise its position gives the sample, so the
  // sixth view asks for sample SampleCount.
  Guarded([this, sender] {
    const auto thumb = std::find(FThumbnails.begin(), FThumbnails.end(), sender);
    if (thumb != FThumbnails.end())
      hubMain->SelectSample(ThumbnailSample(int(thumb - FThumbnails.begin())));
  });
}

void TguiMain::tabPalettesSelect(TTabBar* sender) {
  Guarded([sender] { hubMain->SelectPalette(sender->TabIndex()); });
}

void TguiMain::tabTargetScreenTypeSelect(TTabBar* sender) {
  Guarded([sender] { hubMain->SelectScreenType(sender->TabIndex()); });
}

// The hub's own updates move the sliders with signals held, so these handlers do not fire for
// them.
void TguiMain::trkToneChange(int position) {
  Guarded([position] { hubMain->SelectTone(position); });
}

void TguiMain::trkTuneChange(int position) {
  Guarded([position] { hubMain->SetTune(position); });
}

void TguiMain::tabMappingKindSelect(TTabBar* sender) {
  Guarded([sender] { hubMain->SelectTechnique(sender->TabIndex()); });
}

void TguiMain::mnuAboutClick() {
  // The version comes from the TESSELLON_VERSION build definition.
  QMessageBox::about(this, QStringLiteral("About Tessellon"),
                     QStringLiteral("<h3>Tessellon %1</h3>"
                                    "<p>Turns any picture into a ZX Spectrum screen: 256 x 192 pixels in "
                                    "32 x 24 attribute cells of two colours each.</p>")
                         .arg(QStringLiteral(TESSELLON_VERSION)));
}

void TguiMain::mnuCoffeeClick() { btnCoffee->click(); }

// Opens the address defined at build time with the desktop's default handler.
void TguiMain::btnCoffeeClick() { QDesktopServices::openUrl(QUrl(QStringLiteral(TESSELLON_DONATION_URL))); }

// ---------------------------------------------------------------------------
// The Export page and the hover captions

void TguiMain::pgcSaveAsChange() {
  // The file-name box takes focus only while the Export page is the one shown.
  Guarded([this] {
    if (pgcControls->currentWidget() == tabExport)
      edtExportFilename->setFocus();
    hubMain->SelectExportPage(pgcSaveAs->currentIndex());
  });
}

void TguiMain::ExportFormatChange(const QRadioButton* button) {
  Guarded([this, button] {
    // Only a checked button names the format, so the button being unchecked
    // never overrides the newly checked one.
    if (!button->isChecked())
      return;
    // Finds the button's page and position in FormatButtons and sends the matching ExportFormats
    // string. The Bitmap page's null slot is passed over.
    for (int page = 0; page < THubMain::ExportPageCount; ++page)
      for (int format = 0; format < THubMain::ExportPageFormatCount; ++format)
        if (FormatButtons[page][format] && this->*FormatButtons[page][format] == button)
          hubMain->SetExportExtension(QString::fromLatin1(THubMain::ExportFormats[page][format]));
  });
}

void TguiMain::radExportAsmChange() { ExportFormatChange(radExportAsm); }
void TguiMain::radExportBinaryChange() { ExportFormatChange(radExportBinary); }
void TguiMain::radExportPngChange() { ExportFormatChange(radExportPng); }
void TguiMain::radExportTapChange() { ExportFormatChange(radExportTap); }
void TguiMain::radExportTzxChange() { ExportFormatChange(radExportTzx); }
void TguiMain::radExportWavChange() { ExportFormatChange(radExportWav); }
void TguiMain::radExportZ80Change() { ExportFormatChange(radExportZ80); }

// Each keystroke sends the whole name. ShowExportSettings writes back only a name that differs.
void TguiMain::edtExportFilenameChange() {
  Guarded([this] { hubMain->SetExportFilename(edtExportFilename->text()); });
}

void TguiMain::btnChooseExportFolderClick() { hubMain->actSetExportFolder->trigger(); }

void TguiMain::labExportToFolderClick() { hubMain->actExportFolderExplore->trigger(); }

void TguiMain::chkExportOverwriteOptionChange() {
  Guarded([this] { hubMain->SetExportOverwrite(chkExportOverwriteOption->isChecked()); });
}

void TguiMain::imgInLeftMouseEnter() {
  Guarded([] { hubMain->ShowHoverCaption(QStringLiteral("Original")); });
}

void TguiMain::imgInRightMouseEnter() {
  Guarded([] { hubMain->ShowHoverCaption(QStringLiteral("Guide Image")); });
}

void TguiMain::imgOutLeftMouseEnter() {
  Guarded([] { hubMain->ShowHoverCaption(QStringLiteral("ZX Spectrum")); });
}

void TguiMain::imgOutRightMouseEnter() {
  // Written with "&&" because the caption is meant for a label that treats "&" as an accelerator
  // marker. ConnectHub halves it again before showing it.
  Guarded([] { hubMain->ShowHoverCaption(QStringLiteral("Black && White TV")); });
}

// ---------------------------------------------------------------------------
// Dropped and pasted pictures

bool TguiMain::LoadPictureData(const QMimeData& data) {
  // A file location is preferred over image data when both are present. Returns whether either one
  // was handed to the hub.
  if (const QUrl url = LocalFileUrl(data); url.isValid()) {
    hubMain->LoadPictureFile(url.toLocalFile());
    return true;
  }
  if (data.hasImage()) {
    // The image arrives as a QVariant holding a QImage.
    hubMain->LoadPicture(qvariant_cast<QImage>(data.imageData()));
    return true;
  }
  return false;
}

void TguiMain::PastePicture() {
  Guarded([this] {
    // The clipboard may hold no data at all, and data with neither a file nor an image is ignored.
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData())
      LoadPictureData(*data);
  });
}

// Accepts on the same tests LoadPictureData makes, so the pointer offers a drop only where there
// is a file or an image to load.
void TguiMain::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data && (LocalFileUrl(*data).isValid() || data->hasImage()))
    event->acceptProposedAction();
}

void TguiMain::dropEvent(QDropEvent* event) {
  Guarded([this, event] {
    // The drop is accepted only after the hub has taken the picture. An exception from loading
    // skips the acceptance and shows the error instead.
    if (event->mimeData() && LoadPictureData(*event->mimeData()))
      event->acceptProposedAction();
  });
}
