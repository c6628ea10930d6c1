/*
 * Implements a self-painted tab strip. Captions, per-tab enabled state and image indices come from
 * a TTabList, and icons come from a TImageList that holds several resolutions per image. Both
 * lists are TObserved subjects: the bar's observers react to ooChange by rebuilding tab state or
 * repainting, and to ooFree by dropping the list. A TTabLayout derived from pixels per inch and
 * the device pixel ratio is recomputed by Paint for its real device, narrowed per tab by
 * LayOutTab, then drawn by PaintTab. Selection goes through SetTabIndex, which clamps, emits
 * OnSelect and moves a linked QStackedWidget.
 */
#include "widgets/tab_bar.h"

#include <QDebug>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "widgets/tab_bar_accessible.h"

namespace {

// Real sizes and positions become whole pixels by rounding to the nearest.
int Px(double value) { return int(std::lround(value)); }

struct TThemeColours {
  QRgb Background;
  QRgb Line;  // border and separators
  QRgb SelectedFill;
  QRgb SelectedOutline;
  QRgb SelectedCaption;
  QRgb DisabledCaption;
  QRgb Caption;
  QRgb ContrastCaption;
};

constexpr TThemeColours LightTheme{0xEAEAEA, 0xD5D5D5, 0xFFFFFF, 0xCACACA, 0x333333, 0xAAAAAA, 0x444444, 0xFCFCFC};
constexpr TThemeColours DarkTheme{0x444444, 0x535353, 0x707070, 0x797979, 0xF0F0F0, 0x5F5F5F, 0xCECECE, 0x333333};

// Drops alpha so that theme and palette colours are always drawn fully opaque.
QColor Opaque(QRgb rgb) { return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// A rounded rectangle over the pixels left..right-1, top..bottom-1 with a
// one-unit outline inside them; corner is the corner ellipse's diameter.
// The outline is filled as a ring rather than stroked: Qt strokes thin
// antialiased pens without joins, which would blur square corners.
void RoundRect(QPainter& canvas, int left, int top, int right, int bottom, int corner, const QColor& outline,
               const QColor& fill) {
  const QRectF outer(left, top, right - left, bottom - top);
  if (outer.width() <= 0 || outer.height() <= 0)
    return;
  // The radius is half the corner size, capped at half the shorter side and never negative, so a
  // corner equal to the full height gives semicircular ends.
  const double radius = std::max(std::min({corner / 2.0, outer.width() / 2, outer.height() / 2}), 0.0);
  QPainterPath outerPath;
  outerPath.addRoundedRect(outer, radius, radius);
  canvas.fillPath(outerPath, outline);
  // The fill is inset one unit with a radius one smaller, so the ring between the two paths stays
  // one unit wide at the corners as well.
  const QRectF inner = outer.adjusted(1, 1, -1, -1);
  if (inner.width() <= 0 || inner.height() <= 0)
    return;
  QPainterPath innerPath;
  innerPath.addRoundedRect(inner, std::max(radius - 1, 0.0), std::max(radius - 1, 0.0));
  canvas.fillPath(innerPath, fill);
}

QImage Greyed(const QImage& image) {
  QImage grey = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < grey.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb p = row[x];
      // The luma weights sum to 1024, so the shift divides by 1024: white stays 255, and pure
      // green (0, 255, 0) becomes 255*601>>10 = 149.
      const int level = (qRed(p) * 306 + qGreen(p) * 601 + qBlue(p) * 117) >> 10;
      // Halving alpha also fades the icon, so a disabled icon reads as both grey and faint.
      row[x] = qRgba(level, level, level, qAlpha(p) / 2);
    }
  }
  return grey;
}

}  // namespace

// ---------------------------------------------------------------------------

void TObserved::AttachObserver(IObserver* observer) {
  // Null and already-attached observers are ignored, so each observer hears a change at most once.
  if (observer && !HasObserver(observer))
    FObservers.push_back(observer);
}

void TObserved::DetachObserver(IObserver* observer) { std::erase(FObservers, observer); }

bool TObserved::HasObserver(const IObserver* observer) const {
  return std::find(FObservers.begin(), FObservers.end(), observer) != FObservers.end();
}

void TObserved::NotifyObservers(TObservedOperation operation, void* data) {
  // Iterates over a copy so an observer can detach itself or others mid-notification; HasObserver
  // then skips any observer removed before its turn.
  const std::vector<IObserver*> observers = FObservers;
  for (IObserver* observer : observers)
    if (HasObserver(observer))
      observer->ObservedChanged(*this, operation, data);
}

// ---------------------------------------------------------------------------

TTabList::~TTabList() { NotifyObservers(ooFree); }

// The limit is the largest valid index: Count()-1 for access, and Count() for inserting at the
// end.
void TTabList::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit)
    throw std::out_of_range("List index (" + std::to_string(index) + ") out of bounds");
}

const QString& TTabList::Strings(int index) const {
  CheckIndex(index, Count() - 1);
  return FStrings[index];
}

void TTabList::SetStrings(int index, const QString& value) {
  CheckIndex(index, Count() - 1);
  FStrings[index] = value;
  Changed();
}

int TTabList::Add(const QString& value) {
  Insert(Count(), value);
  return Count() - 1;
}

void TTabList::AddStrings(const QStringList& values) {
  BeginUpdate();
  for (const QString& value : values)
    Add(value);
  EndUpdate();
}

void TTabList::Insert(int index, const QString& value) {
  CheckIndex(index, Count());
  FStrings.insert(index, value);
  // The tab array can be shorter than the strings until UpdateTabs resizes it, so its insertion
  // point is clamped. New tabs start enabled with image index -1.
  const auto at = std::min<std::size_t>(std::size_t(index), FTabArray.size());
  FTabArray.insert(FTabArray.begin() + std::ptrdiff_t(at), TTabData{value, true, -1});
  Changed();
}

void TTabList::Delete(int index) {
  CheckIndex(index, Count() - 1);
  if (std::size_t(index) < FTabArray.size())
    FTabArray.erase(FTabArray.begin() + index);
  FStrings.removeAt(index);
  Changed();
}

void TTabList::Clear() {
  if (FStrings.isEmpty())
    return;
  FStrings.clear();
  Changed();
}

void TTabList::Assign(const TTabList& source) { Assign(source.StringList()); }

void TTabList::Assign(const QStringList& source) {
  const QStringList copy = source;  // the source may be this list's own strings
  // With the nested bracket that AddStrings opens, the count reaches zero only at the final
  // EndUpdate, so observers hear exactly one ooChange.
  BeginUpdate();
  Clear();
  AddStrings(copy);
  EndUpdate();
}

void TTabList::BeginUpdate() { ++FUpdateCount; }

void TTabList::EndUpdate() {
  // Extra calls cannot push the count below zero, and each EndUpdate that reaches zero notifies
  // even if nothing changed.
  if (FUpdateCount > 0)
    --FUpdateCount;
  if (FUpdateCount == 0)
    Changed();
}

// Suppressed while an update bracket is open; the closing EndUpdate sends the deferred notice.
void TTabList::Changed() {
  if (FUpdateCount == 0)
    NotifyObservers(ooChange);
}

// ---------------------------------------------------------------------------

TImageList::TImageList(int width, int height) : FWidth(std::max(width, 0)), FHeight(std::max(height, 0)) {}

TImageList::~TImageList() { NotifyObservers(ooFree); }

// A single image becomes an entry with one resolution.
int TImageList::Add(const QImage& image) { return Add(std::vector<QImage>{image}); }

int TImageList::Add(const std::vector<QImage>& resolutions) {
  std::vector<QImage> sorted;
  // Null images are dropped and the rest are sorted by ascending width, keeping equal widths in
  // their original order. An all-null set still gets an index, which DrawForPPI then skips.
  for (const QImage& image : resolutions)
    if (!image.isNull())
      sorted.push_back(image);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  FImages.push_back(std::move(sorted));
  NotifyObservers(ooChange);
  return Count() - 1;
}

void TImageList::Clear() {
  if (FImages.empty())
    return;
  FImages.clear();
  NotifyObservers(ooChange);
}

void TImageList::DrawForPPI(QPainter& canvas, int x, int y, int index, int imageWidthAt96, int targetPpi,
                            double canvasFactor, bool enabled) const {
  if (index < 0 || index >= Count() || FImages[index].empty() || FWidth == 0 || imageWidthAt96 <= 0 || targetPpi <= 0 ||
      canvasFactor <= 0)
    return;
  // Example: a width of 16 at 144 ppi is 24 logical pixels, which is 48 device pixels at
  // canvasFactor 2; the height follows the list's aspect ratio.
  const double width = imageWidthAt96 * targetPpi / 96.0;
  const double height = width * FHeight / FWidth;
  const int deviceWidth = Px(width * canvasFactor);
  const int deviceHeight = Px(height * canvasFactor);
  if (deviceWidth <= 0 || deviceHeight <= 0)
    return;
  // The smallest resolution that needs no enlarging, else the largest.
  const std::vector<QImage>& resolutions = FImages[index];
  auto source = std::find_if(resolutions.begin(), resolutions.end(),
                             [&](const QImage& image) { return image.width() >= deviceWidth; });
  const QImage& chosen = source != resolutions.end() ? *source : resolutions.back();
  // A resolution that already has the device size is used as it is; any other is resampled to that
  // size.
  QImage image = chosen.size() == QSize(deviceWidth, deviceHeight)
                     ? chosen
                     : chosen.scaled(deviceWidth, deviceHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (!enabled)
    image = Greyed(image);
  // Setting the ratio makes the painter draw the device-sized image at its logical size, for
  // example 48 device pixels shown as 24.
  image.setDevicePixelRatio(canvasFactor);
  canvas.drawImage(QPointF(x, y), image);
}

// ---------------------------------------------------------------------------

void TTsObserver::ObservedChanged(TObserved& sender, TObservedOperation operation, void*) {
  switch (operation) {
  case ooChange:
    // An ooChange from the tab list rebuilds the tab state, while one from the image list only
    // triggers a repaint.
    if (dynamic_cast<TTabList*>(&sender))
      FBar->UpdateTabs();
    else if (dynamic_cast<TImageList*>(&sender))
      FBar->update();
    break;
  case ooFree:
    // Detaching first means the list being freed cannot notify this observer again.
    sender.DetachObserver(this);
    FBar->ImagesFreed(sender);
    break;
  // These operations are only logged.
  case ooAddItem:
  case ooDeleteItem:
  case ooCustom: {
    static constexpr const char* Names[] = {"ooAddItem", "ooDeleteItem", "ooCustom"};
    qDebug().noquote() << QStringLiteral("Observed a change in ") + sender.ClassName() + QStringLiteral("; ") +
                              QLatin1String(Names[operation - ooAddItem]);
    break;
  }
  }
}

// ---------------------------------------------------------------------------

TTabBar::TTabBar(QWidget* parent) : QWidget(parent), FTabs(std::make_unique<TTabList>()) {
  resize(250, 25);
  // Needs the size set first, because the layout depends on both the width and the height.
  FLayout = ComputeLayout(devicePixelRatioF());
  // No focus unless its owner grants it; with focus the keys choose.
  setFocusPolicy(Qt::NoFocus);
  InstallTabBarAccessibility();
  FTabs->AttachObserver(&FTabsObserver);
}

TTabBar::~TTabBar() {
  // Detaches from lists that can outlive the bar, so that they stop notifying its observers.
  if (FImages)
    FImages->DetachObserver(&FImagesObserver);
  FTabs->DetachObserver(&FTabsObserver);
}

void TTabBar::SetBorder(bool value) {
  if (value == FBorder)
    return;
  FBorder = value;
  update();
}

void TTabBar::SetDisplay(TTabBarDisplay value) {
  if (value == FDisplay)
    return;
  FDisplay = value;
  Relayout();
}

void TTabBar::SetImageWidth(int value) {
  // Widths below 8, and repeats of the current width, are ignored.
  if (value == FImageWidth || value < 8)
    return;
  FImageWidth = value;
  Relayout();
}

void TTabBar::SetStyle(TTabBarStyle value) {
  if (value == FStyle)
    return;
  FStyle = value;
  Relayout();
}

void TTabBar::SetAccentColor(TTabBarAccent value) {
  if (value == FAccentColor)
    return;
  FAccentColor = value;
  update();
}

void TTabBar::SetTabs(const TTabList* value) {
  // Null is ignored. Only the captions are copied, so every tab comes back enabled with image
  // index -1.
  if (value)
    FTabs->Assign(*value);
}

void TTabBar::SetTabIndex(int value) {
  if (value != FTabIndex) {
    // Every request for another value is reported, even one that the
    // clamping brings back to the current selection.
    if (value >= FTabCount)
      value = FTabCount - 1;
    if (value < -1)
      value = -1;
    const int was = FTabIndex;
    FTabIndex = value;
    update();
    if (was != FTabIndex)
      AnnounceTabSelection(this, was, FTabIndex);
    // A slot connected to OnSelect may delete the bar, so the guard stops any further use of it.
    const QPointer<TTabBar> alive(this);
    emit OnSelect(this);
    if (!alive)
      return;
  }
  // Also reached when the value is unchanged, which is how SetPageControl brings a newly linked
  // page control into line.
  if (FPageControl && FPageControl->count() >= value)
    FPageControl->setCurrentIndex(value);
}

void TTabBar::SetImages(TImageList* value) {
  if (value == FImages)
    return;
  if (FImages)
    FImages->DetachObserver(&FImagesObserver);
  FImages = value;
  if (FImages)
    FImages->AttachObserver(&FImagesObserver);
  Relayout();
}

void TTabBar::SetPageControl(QStackedWidget* value) {
  if (value == FPageControl)
    return;
  FPageControl = value;
  SetTabIndex(FTabIndex);
}

void TTabBar::SetPixelsPerInch(int value) {
  // 0 means the screen's logical DPI is used instead.
  value = std::max(value, 0);
  if (value == FPixelsPerInch)
    return;
  FPixelsPerInch = value;
  Relayout();
}

int TTabBar::ScreenPpi() const {
  const int ppi = FPixelsPerInch > 0 ? FPixelsPerInch : logicalDpiX();
  // Falls back to 96 when no DPI is known, which gives a Scale of 1.
  return ppi > 0 ? ppi : 96;
}

void TTabBar::ImagesFreed(TObserved& sender) {
  // Acts only for the image list currently in use; an ooFree from the tab list or from a replaced
  // image list is ignored.
  if (FImages && &sender == static_cast<TObserved*>(FImages)) {
    FImages = nullptr;
    Relayout();
  }
}

void TTabBar::UpdateTabs() {
  FTabCount = FTabs->Count();
  TTabArray& tabs = FTabs->TabArray();
  // The tab array is sized to match the strings and its captions are recopied, since SetStrings
  // changes only the strings.
  tabs.resize(std::size_t(FTabCount));
  for (int i = 0; i < FTabCount; ++i)
    tabs[std::size_t(i)].Caption = FTabs->Strings(i);
  if (FTabCount > 0 && FTabIndex >= 0) {
    // Tabs were removed under the selection: the last tab stands in for it.
    if (FTabIndex >= FTabCount)
      FTabIndex = FTabCount - 1;
    // A disabled selection moves to the nearest enabled tab before it, or to -1 if there is none.
    if (!TabEnabled(FTabIndex)) {
      int i = FTabIndex - 1;
      while (i >= 0 && !TabEnabled(i))
        --i;
      SetTabIndex(i);
    }
  }
  AnnounceTabsChanged(this);
  Relayout();
}

bool TTabBar::TabEnabled(int index) const {
  // -1 is accepted and reports false, so callers can pass the no-selection value.
  if (index < -1 || index >= FTabCount)
    throw std::out_of_range(QStringLiteral("%1: Index(%2 of Count %3) out of range.")
                                .arg(objectName())
                                .arg(index)
                                .arg(FTabCount)
                                .toStdString());
  const TTabArray& tabs = FTabs->TabArray();
  return index >= 0 && std::size_t(index) < tabs.size() && tabs[std::size_t(index)].Enabled;
}

int TTabBar::TabImageIndex(int index) const {
  if (index < 0 || index >= FTabCount)
    throw std::out_of_range("Index out of range: " + std::to_string(index));
  const TTabArray& tabs = FTabs->TabArray();
  const int own = std::size_t(index) < tabs.size() ? tabs[std::size_t(index)].ImageIndex : -1;
  // A negative image index means the tab's own position, so tab 3 shows image 3.
  return own < 0 ? index : own;
}

QString TTabBar::FitCaption(const QString& caption, int width, const QFontMetrics& metrics) {
  // Characters are user-perceived ones, so an emoji or an accented letter is
  // never cut in half.
  std::vector<qsizetype> ends;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, caption);
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
    ends.push_back(at);
  const std::size_t length = ends.size();
  // An empty caption, or one of a single grapheme, is never shortened.
  if (length <= 1)
    return caption;
  std::size_t fit = 0;
  // fit counts how many grapheme prefixes fit within the width.
  while (fit < length && metrics.horizontalAdvance(caption.left(ends[fit])) <= width)
    ++fit;
  if (fit >= length)
    return caption;
  // Keeping three graphemes fewer than fit leaves room for the ellipsis: if six graphemes of
  // "Properties" fit, the result is "Prop…"; with two or fewer, only the ellipsis remains.
  QString kept = fit > 2 ? caption.left(ends[fit - 3]) : QString();
  qsizetype first = 0;
  qsizetype last = kept.size();
  // Spaces and control characters are trimmed from both ends so the ellipsis never follows a gap.
  while (first < last && kept[first].unicode() <= u' ')
    ++first;
  while (last > first && kept[last - 1].unicode() <= u' ')
    --last;
  return kept.mid(first, last - first) + QChar(0x2026);
}

int TTabBar::TabAt(double x) const {
  if (FTabCount < 1)
    return -1;
  // Tabs share the larger of the widget width and the minimum total equally; for example, 3 tabs
  // across 300 px put x = 150 in tab 1. Positions outside that span give -1.
  const double total = std::max(double(width()), double(FLayout.ScaledMinTabWidth) * FTabCount);
  const double i = std::floor(FTabCount * x / total);
  return i >= 0 && i < FTabCount ? int(i) : -1;
}

void TTabBar::mousePressEvent(QMouseEvent* event) {
  event->accept();
  try {
    const int i = TabAt(event->position().x());
    // Clicks on a disabled tab, or past the last tab, change nothing.
    if (i >= 0 && TabEnabled(i))
      SetTabIndex(i);
  } catch (const std::exception& error) {
    qWarning().noquote() << error.what();
  }
}

int TTabBar::EnabledTabFrom(int from, int step) const {
  // Scans from the start index in the direction of step and returns -1 once it leaves the range.
  // So Left with no selection (starting at -2) finds nothing, while Right starts at tab 0.
  for (int i = from; i >= 0 && i < FTabCount; i += step)
    if (TabEnabled(i))
      return i;
  return -1;
}

void TTabBar::keyPressEvent(QKeyEvent* event) {
  int target = -1;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Up: target = EnabledTabFrom(FTabIndex - 1, -1); break;
  case Qt::Key_Right:
  case Qt::Key_Down: target = EnabledTabFrom(FTabIndex + 1, +1); break;
  case Qt::Key_Home: target = EnabledTabFrom(0, +1); break;
  case Qt::Key_End: target = EnabledTabFrom(FTabCount - 1, -1); break;
  default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
  // At an end the selection stays where it is.
  if (target >= 0 && target != FTabIndex)
    SetTabIndex(target);
}

void TTabBar::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  AnnounceTabFocus(this);
}

void TTabBar::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

QRect TTabBar::TabRect(int index) const {
  if (index < 0 || index >= FTabCount)
    return {};
  // Uses the same division as TabAt; rounding both edges of each tab makes neighbours meet with no
  // gap or overlap.
  const double width = std::max(double(this->width()), double(FLayout.ScaledMinTabWidth) * FTabCount) / FTabCount;
  const int left = Px(index * width);
  return QRect(left, 0, Px((index + 1) * width) - left, height());
}

void TTabBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TTabBar::Relayout() {
  FLayout = ComputeLayout(devicePixelRatioF());
  update();
}

TTabLayout TTabBar::ComputeLayout(double canvasFactor) const {
  const int h = height();
  TTabLayout layout;
  layout.Scale = ScreenPpi() / 96.0;
  layout.CanvasFactor = canvasFactor;

  if (FImages && FImages->Width() > 0 && FImages->Height() > 0) {
    // f is the number of device pixels per logical pixel: the DPI scale when the canvas is
    // unscaled, otherwise the canvas factor.
    const double f = canvasFactor == 1.0 ? layout.Scale : canvasFactor;
    layout.IconWidth = FImageWidth;
    // Bitmaps too small for this density stay at their own pixel size.
    if (FImages->Width() < FImageWidth * f)
      layout.IconWidth = Px(FImages->Width() / f);
    // Example: 16-wide bitmaps with FImageWidth 16 at a factor of 2 would need 32 device pixels,
    // so the icon becomes 8 wide; its height then follows the bitmaps' aspect ratio.
    layout.IconHeight = Px(double(layout.IconWidth) * FImages->Height() / FImages->Width());
    // g is the bar height in unscaled units less 3. A taller icon is shrunk to g while keeping its
    // aspect ratio, or dropped when g leaves no room.
    const int g = int(h / layout.Scale) - 3;
    if (layout.IconHeight >= g) {
      if (g > 0) {
        layout.IconWidth = Px(layout.IconWidth / (double(layout.IconHeight) / g));
        layout.IconHeight = g;
      } else {
        layout.IconWidth = 0;
        layout.IconHeight = 0;
      }
    }
  }

  switch (FStyle) {
  case tbsRectangle: layout.CornerSize = 0; break;
  // Corner sizes grow with Scale but never exceed the height; the lozenge uses the full height.
  case tbsSoftRect: layout.CornerSize = std::min(Px(5 * layout.Scale), h); break;
  case tbsRounded: layout.CornerSize = std::min(Px(12 * layout.Scale), h); break;
  case tbsLozenge: layout.CornerSize = h; break;
  }

  // Tabs that may show icons keep a minimum width; captions alone need none.
  if (FTabCount >= 1) {
    if (FDisplay != tbdCaption)
      layout.ScaledMinTabWidth = int(MinTabWidth * layout.Scale);
    // TabWidth is fractional; for example, 250 px over 4 tabs gives 62.5, so each tab's edges come
    // from rounding its running x.
    layout.TabWidth = std::max(float(width()) / float(FTabCount), float(layout.ScaledMinTabWidth));
  }
  return layout;
}

// ---------------------------------------------------------------------------
// Paint

// The colours a tab is drawn in, after theme and accent.
struct TTabColours {
  QColor Line;
  QColor SelectedOutline;
  QColor SelectedFill;
  QColor SelectedCaption;
  QColor Caption;
  QColor DisabledCaption;
};

void TTabBar::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  try {
    Paint(canvas);
  } catch (const std::exception& error) {
    qWarning().noquote() << error.what();
  }
}

void TTabBar::Paint(QPainter& canvas) {
  canvas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

  // Theme and accent.
  const QPalette& palette = this->palette();
  // The theme counts as dark when the window's green is lower than the text's, that is, when the
  // text is lighter than the background.
  const bool dark = palette.color(QPalette::Active, QPalette::Window).green() <
                    palette.color(QPalette::Active, QPalette::WindowText).green();
  const TThemeColours& theme = dark ? DarkTheme : LightTheme;
  TTabColours colours{Opaque(theme.Line),         Opaque(theme.SelectedOutline),
                      Opaque(theme.SelectedFill), Opaque(theme.SelectedCaption),
                      Opaque(theme.Caption),      Opaque(theme.DisabledCaption)};
  if (FAccentColor != tbaBright) {
    // Qt has no hot-light role; the desktop's hot light is its colour for
    // hyperlinks and hot-tracked items, so Link is the closest.
    colours.SelectedFill =
        palette.color(QPalette::Active, FAccentColor == tbaHot ? QPalette::Link : QPalette::Highlight);
    colours.SelectedFill.setAlpha(255);
    const int green = colours.SelectedFill.green();
    // The selected caption switches to the contrast colour when the accent's green is closer to
    // the normal caption's green than to the contrast colour's, which keeps the caption readable
    // on the accent.
    if (std::abs(green - qGreen(theme.Caption)) < std::abs(green - qGreen(theme.ContrastCaption)))
      colours.SelectedCaption = Opaque(theme.ContrastCaption);
  }

  // The canvas factor is the real target's, which differs from the widget's
  // when it is rendered into an image.
  const QPaintDevice* device = canvas.paintEngine() ? canvas.paintEngine()->paintDevice() : canvas.device();
  TTabLayout layout = ComputeLayout(device ? device->devicePixelRatioF() : devicePixelRatioF());

  const QColor background = Opaque(theme.Background);
  // Without a border, the outline uses the background colour, so the shape has the same size
  // either way.
  RoundRect(canvas, 0, 0, width(), height(), layout.CornerSize, FBorder ? colours.Line : background, background);

  canvas.setFont(font());
  const QFontMetrics metrics = canvas.fontMetrics();
  double x = 0;
  for (int i = 0; i < FTabCount; ++i) {
    // Tabs advance by TabWidth from a running x. LayOutTab can narrow layout.IconWidth, and later
    // tabs then inherit the narrower width.
    PaintTab(canvas, layout, i, LayOutTab(i, x, layout, metrics), colours);
    x += layout.TabWidth;
  }
  // The painted layout is kept so that TabAt and TabRect use the same minimum tab width.
  FLayout = layout;

  // The keyboard's place, drawn the way the style draws it on other controls.
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    const QRect tab = TabRect(FTabIndex);
    // The focus frame surrounds the selected tab, or the whole bar when nothing is selected, inset
    // by 2 px.
    focus.rect = (tab.isEmpty() ? rect() : tab.intersected(rect())).adjusted(2, 2, -2, -2);
    focus.backgroundColor = colours.SelectedFill;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &canvas, this);
  }
}

TTabBar::TTabCell TTabBar::LayOutTab(int i, double x, TTabLayout& layout, const QFontMetrics& metrics) const {
  const int h = height();
  // em is the width of 'm' and sets the minimum of 4 em that a caption needs beside an icon.
  const int em = metrics.horizontalAdvance(QLatin1Char('m'));
  const TTabArray& tabs = FTabs->TabArray();
  TTabCell cell;
  cell.Caption = std::size_t(i) < tabs.size() ? tabs[std::size_t(i)].Caption : QString();
  if (FDisplay != tbdCaption) {
    cell.ImageIndex = TabImageIndex(i);
    // An image index beyond the list leaves the tab caption-only; an empty caption makes the tab
    // icon-only.
    if (FImages && cell.ImageIndex < FImages->Count())
      cell.Mode = cell.Caption.isEmpty() ? tbdIcon : FDisplay;
  }
  cell.Left = Px(x);
  cell.Right = Px(x + layout.TabWidth);  // neighbours share their edge exactly

  int left = cell.Left + 6;
  int right = cell.Right - 6;
  int top = 2;
  const int bottom = h - 2;
  if (cell.Mode != tbdCaption) {
    // The icon never grows beyond the cell's inner height.
    layout.IconWidth = std::min(layout.IconWidth, bottom - top);
    const int iw = 4 + int(layout.IconWidth * layout.Scale);
    const int ih = int(layout.IconHeight * layout.Scale) - 1;
    const int th = 4 + (cell.Caption.isEmpty() ? 0 : metrics.height());
    // Stacking, with the icon above the caption, happens only when both heights fit within the
    // bar.
    bool stacked = cell.Mode == tbdCaptionAndIcon && ih + th < h;
    const int reserve = stacked ? 0 : iw;
    // Less than 4 em of room beside the icon switches the tab to icon only.
    if (right - left < 4 * em + reserve) {
      cell.Mode = tbdIcon;
      stacked = false;
    } else {
      cell.Caption = FitCaption(cell.Caption, right - left - reserve, metrics);
      if (stacked)
        top += 4 + ih;
    }
    // dx centres either the icon alone, or the icon and caption side by side.
    const int dx = cell.Mode == tbdIcon || stacked ? (right - left - iw + 4) / 2
                                                   : (right - left - iw - metrics.horizontalAdvance(cell.Caption)) / 2;
    cell.Icon.setX(left + dx);
    if (stacked) {
      cell.Icon.setY((h - ih - th + 4) / 2);
    } else {
      cell.Icon.setY((h - ih) / 2);
      // The caption box starts to the right of the icon, and its width is made even by widening it
      // one pixel to the right.
      left = Px(left + (layout.IconWidth + 2) * layout.Scale);
      if ((right - left) % 2 != 0)
        ++right;
    }
    cell.IconWidth = layout.IconWidth;
  } else {
    cell.Caption = FitCaption(cell.Caption, right - left, metrics);
  }
  cell.CaptionBox = QRect(left, top, right - left, bottom - top);
  return cell;
}

void TTabBar::PaintTab(QPainter& canvas, const TTabLayout& layout, int i, const TTabCell& cell,
                       const TTabColours& colours) {
  const int h = height();
  const bool tabEnabled = TabEnabled(i);
  if (i == FTabIndex) {
    // The selected tab gets an outlined fill, cut off at the widget's right edge.
    RoundRect(canvas, cell.Left, 0, std::min(cell.Right, width()), h, layout.CornerSize, colours.SelectedOutline,
              colours.SelectedFill);
  } else if (i >= 1 && i != FTabIndex + 1) {
    const QFontMetrics metrics = canvas.fontMetrics();
    canvas.setPen(colours.Line);
    const int y = (h - metrics.height()) / 2 - 1;
    canvas.drawText(QPoint(cell.Left - 1, y + metrics.ascent()), QStringLiteral("|"));
  }
  if (cell.Mode != tbdCaption)
    FImages->DrawForPPI(canvas, cell.Icon.x(), cell.Icon.y(), cell.ImageIndex, cell.IconWidth, ScreenPpi(),
                        layout.CanvasFactor, tabEnabled && isEnabled());
  if (cell.Mode != tbdIcon) {
    if (!isEnabled() || !tabEnabled)
      canvas.setPen(colours.DisabledCaption);
    else
      canvas.setPen(i == FTabIndex ? colours.SelectedCaption : colours.Caption);
    // A cell too narrow to leave any caption box draws no text.
    if (!cell.CaptionBox.isEmpty())
      canvas.drawText(cell.CaptionBox, Qt::AlignCenter | Qt::TextSingleLine, cell.Caption);
  }
}
