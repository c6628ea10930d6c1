// The custom-drawn tab strip that the window uses for every choice of page,
// palette and target screen, with the caption list and image list it watches.
#pragma once

#include <QImage>
#include <QPointer>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QFontMetrics;
class QPainter;
class TTabBar;
struct TTabColours;

// ---------------------------------------------------------------------------
// Observer protocol: Qt has none for plain lists, and the bar needs exactly
// change and free notifications from its caption list and its image list.

enum TObservedOperation { ooChange, ooFree, ooAddItem, ooDeleteItem, ooCustom };

class TObserved;

class IObserver {
public:
  virtual void ObservedChanged(TObserved& sender, TObservedOperation operation, void* data) = 0;

protected:
  ~IObserver() = default;
};

class TObserved {
public:
  TObserved() = default;
  TObserved(const TObserved&) = delete;
  TObserved& operator=(const TObserved&) = delete;
  virtual ~TObserved() = default;

  // Attaching twice keeps one entry.
  void AttachObserver(IObserver* observer);
  void DetachObserver(IObserver* observer);
  bool HasObserver(const IObserver* observer) const;
  int ObserverCount() const { return int(FObservers.size()); }
  // Observers may detach themselves (or others) while being notified.
  void NotifyObservers(TObservedOperation operation, void* data = nullptr);

  virtual QString ClassName() const = 0;

private:
  std::vector<IObserver*> FObservers;
};

// ---------------------------------------------------------------------------

enum TTabBarDisplay { tbdCaption, tbdCaptionAndIcon, tbdIcon };
enum TTabBarStyle { tbsRectangle, tbsSoftRect, tbsRounded, tbsLozenge };
enum TTabBarAccent { tbaBright, tbaHot, tbaLight };

struct TTabData {
  QString Caption;
  bool Enabled = true;
  int ImageIndex = -1;  // -1: the image at the tab's own position
};
using TTabArray = std::vector<TTabData>;

// A string list whose tab array follows every insertion and deletion; each
// change is announced to the observers as ooChange (once per update block).
class TTabList : public TObserved {
public:
  TTabList() = default;
  ~TTabList() override;

  int Count() const { return int(FStrings.size()); }
  const QString& Strings(int index) const;
  void SetStrings(int index, const QString& value);
  const QStringList& StringList() const { return FStrings; }

  int Add(const QString& value);
  void AddStrings(const QStringList& values);
  void Insert(int index, const QString& value);
  void Delete(int index);
  // Leaves the tab array alone: the bar cuts it when it handles the change.
  void Clear();
  void Assign(const TTabList& source);
  void Assign(const QStringList& source);

  void BeginUpdate();
  void EndUpdate();

  TTabArray& TabArray() { return FTabArray; }
  const TTabArray& TabArray() const { return FTabArray; }

  QString ClassName() const override { return QStringLiteral("TTabList"); }

private:
  void CheckIndex(int index, int limit) const;
  void Changed();

  QStringList FStrings;
  TTabArray FTabArray;
  int FUpdateCount = 0;
};

// Icons of one nominal size; each icon may carry several resolutions, and
// drawing picks the smallest that covers the device pixels it needs.
class TImageList : public TObserved {
public:
  TImageList(int width, int height);
  ~TImageList() override;

  int Count() const { return int(FImages.size()); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  int Add(const QImage& image);
  int Add(const std::vector<QImage>& resolutions);
  void Clear();

  // Draws icon index at (x, y) in the painter's units, imageWidthAt96 wide at
  // 96 pixels per inch, for a screen of targetPpi and a canvas with
  // canvasFactor device pixels per unit; greyed when not enabled.
  void DrawForPPI(QPainter& canvas, int x, int y, int index, int imageWidthAt96, int targetPpi, double canvasFactor,
                  bool enabled) const;

  QString ClassName() const override { return QStringLiteral("TImageList"); }

private:
  int FWidth;
  int FHeight;
  std::vector<std::vector<QImage>> FImages;
};

// Serves one bar: a caption-list change re-reads the tabs, an image-list
// change repaints, a free detaches; other operations go to the debug channel.
class TTsObserver final : public IObserver {
public:
  explicit TTsObserver(TTabBar* bar) : FBar(bar) {}
  void ObservedChanged(TObserved& sender, TObservedOperation operation, void* data) override;

private:
  TTabBar* FBar;
};

// ---------------------------------------------------------------------------

// Where a bar's tabs and icons go on one canvas; painting draws by it and
// the hit test reads it.
struct TTabLayout {
  double Scale = 1;         // the screen's pixels per inch / 96
  double CanvasFactor = 1;  // device pixels per drawing unit
  int CornerSize = 0;
  int ScaledMinTabWidth = 0;  // 0 without tabs or when showing captions only
  float TabWidth = 0;
  int IconWidth = 0;  // at 96 pixels per inch
  int IconHeight = 0;
};

class TTabBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int MinTabWidth = 32;  // at 96 pixels per inch

  explicit TTabBar(QWidget* parent = nullptr);
  ~TTabBar() override;

  // Re-reads the tab list; every change of the list runs it.
  virtual void UpdateTabs();

  bool Border() const { return FBorder; }
  void SetBorder(bool value);
  TTabBarDisplay Display() const { return FDisplay; }
  void SetDisplay(TTabBarDisplay value);
  int ImageWidth() const { return FImageWidth; }
  void SetImageWidth(int value);
  TTabBarStyle Style() const { return FStyle; }
  void SetStyle(TTabBarStyle value);
  TTabBarAccent AccentColor() const { return FAccentColor; }
  void SetAccentColor(TTabBarAccent value);
  // The bar's own list; setting copies the strings of another list.
  TTabList* Tabs() const { return FTabs.get(); }
  virtual void SetTabs(const TTabList* value);
  int TabIndex() const { return FTabIndex; }
  virtual void SetTabIndex(int value);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* value);
  QStackedWidget* PageControl() const { return FPageControl; }
  void SetPageControl(QStackedWidget* value);

  // Overrides the screen's pixels per inch (0: the screen's own), for tests
  // and renderings on platforms that report a fixed density.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int value);

  // The working values: laid out for the bar's own screen whenever its size,
  // tabs, images or look change; a paint onto another device (a picture
  // at another density) lays out for it and leaves that layout.
  int TabCount() const { return FTabCount; }
  const TTabLayout& Layout() const { return FLayout; }
  float TabWidth() const { return FLayout.TabWidth; }
  int ScaledMinTabWidth() const { return FLayout.ScaledMinTabWidth; }
  int CornerSize() const { return FLayout.CornerSize; }
  double Scale() const { return FLayout.Scale; }
  double CanvasFactor() const { return FLayout.CanvasFactor; }
  int IconWidth() const { return FLayout.IconWidth; }
  int IconHeight() const { return FLayout.IconHeight; }

  // Valid for -1 .. TabCount - 1 (-1 is never enabled); raises std::out_of_range.
  bool TabEnabled(int index) const;
  // The tab's ImageIndex, or its own position when that is negative; valid
  // for 0 .. TabCount - 1; raises std::out_of_range.
  int TabImageIndex(int index) const;
  // The tab under x in the bar's own coordinates, or -1 outside the tabs;
  // tabs never get narrower than the layout's minimum width.
  int TabAt(double x) const;
  // Tab index's box in the bar's own coordinates; empty outside the tabs.
  QRect TabRect(int index) const;

  // The caption as drawn in width pixels: when only n < length characters
  // fit, the first n - 2 trimmed and followed by an ellipsis.
  static QString FitCaption(const QString& caption, int width, const QFontMetrics& metrics);

  QSize sizeHint() const override { return {250, 25}; }

signals:
  void OnSelect(TTabBar* sender);

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Arrows move the selection over the enabled tabs, Home and End go to the
  // first and last of them.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  friend class TTsObserver;

  // The layout for a canvas of the factor.
  TTabLayout ComputeLayout(double canvasFactor) const;
  // The layout for the bar's own screen, then a repaint.
  void Relayout();
  void Paint(QPainter& canvas);
  // Where tab i's parts go.
  struct TTabCell {
    TTabBarDisplay Mode = tbdCaption;  // what the tab shows
    int ImageIndex = -1;
    int Left = 0;  // the tab's edges
    int Right = 0;
    QPoint Icon;
    int IconWidth = 0;  // at 96 pixels per inch
    QRect CaptionBox;
    QString Caption;  // fitted to its box
  };
  // Tab i, whose left edge is at x; narrows the layout's icon to the tab.
  TTabCell LayOutTab(int i, double x, TTabLayout& layout, const QFontMetrics& metrics) const;
  // Its selection or separator, icon and caption.
  void PaintTab(QPainter& canvas, const TTabLayout& layout, int i, const TTabCell& cell, const TTabColours& colours);
  void ImagesFreed(TObserved& sender);
  // The enabled tab nearest to from in the direction step (+1 or -1),
  // from included; -1 when there is none.
  int EnabledTabFrom(int from, int step) const;
  int ScreenPpi() const;

  bool FBorder = true;
  TTabBarDisplay FDisplay = tbdCaptionAndIcon;
  int FImageWidth = 16;
  TTabBarStyle FStyle = tbsRectangle;
  TTabBarAccent FAccentColor = tbaBright;
  int FTabIndex = -1;
  TImageList* FImages = nullptr;
  QPointer<QStackedWidget> FPageControl;
  int FPixelsPerInch = 0;

  int FTabCount = 0;
  TTabLayout FLayout;

  // The observers outlive the lists they watch: declared before them.
  TTsObserver FTabsObserver{this};
  TTsObserver FImagesObserver{this};
  std::unique_ptr<TTabList> FTabs;
};
