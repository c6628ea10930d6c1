// The main window: the sample strip and the four pipeline views at the left,
// the "Lab" and "Export" control pages at the right. It shows what the data
// module announces and forwards every user action to it.
#pragma once

#include <QMainWindow>
#include <QPointF>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class TImageView;
class TTabBar;

class TguiMain : public QMainWindow {
  Q_OBJECT

public:
  static constexpr int DesignWidth = 1280;
  static constexpr int DesignHeight = 890;
  static constexpr int MinClientWidth = 1280;
  static constexpr int MinClientHeight = 600;
  static constexpr int PictureAreaMinWidth = 1024;
  static constexpr int ControlColumnMaxWidth = 375;
  static constexpr int ThumbnailCount = 18;

  TguiMain();
  ~TguiMain() override;

  // The layout rule of the two side-by-side panels and the rows of views.
  void AlignPanels();

  // A dropped or pasted file or picture, as "Open..." would load it; false
  // when the data holds neither.
  bool LoadPictureData(const QMimeData& data);
  void PastePicture();

  // The sample thumbnails from left to right.
  TImageView* Thumbnail(int index) const { return FThumbnails[std::size_t(index)]; }
  // The sample number (1-18) that thumbnail index (0-17) shows.
  static int ThumbnailSample(int index);

  // Cuts the caption from the left, behind "…", until it fits the label;
  // a caption that does not fit even so stays as it was.
  static void ShortenCaption(QLabel* label);

  QWidget* panLabImages;
  QScrollArea* panThumbsContainer;
  QWidget* panThumbnailStrip;
  TImageView* imgThumb;
  QWidget* panImageQuad;
  QWidget* panSourceImage;
  QLabel* labImageSpacer;
  TImageView* imgInLeft;
  TImageView* imgInRight;
  QWidget* panOutputImages;
  TImageView* imgOutLeft;
  TImageView* imgOutRight;
  QLabel* labImageHover;

  QWidget* panLabControls;
  QWidget* panPersona;
  TTabBar* tabPersona;
  QStackedWidget* pgcControls;
  QWidget* tabLab;
  QWidget* tabExport;
  QWidget* Panel4;
  QPushButton* btnCoffee;

  QWidget* panPaletteControls;
  QLabel* labTargetScreenType;
  TTabBar* tabTargetScreenType;
  QLabel* labPalette;
  TTabBar* tabPalettes;
  QLabel* labTone;
  QSlider* trkTone;
  QLabel* labTune;
  QSlider* trkTune;
  QWidget* Panel1;
  QLabel* labPalette1;
  TTabBar* tabMappingKind;
  QWidget* panMappingModes;
  QPushButton* btnRemap;
  QLabel* labToneValue;
  QLabel* labTuneValue;

  // The conversion method, its strength and the optimiser's viewing geometry.
  QWidget* panMethod;
  QLabel* labMethod;
  QComboBox* cbxMethod;
  QLabel* labStrength;
  QLabel* labStrengthValue;
  QSlider* trkStrength;
  QLabel* labView;
  TTabBar* tabView;  // "Emulator", "TV at 45 cm"

  // Picture adjustments and framing, and how the Spectrum views show.
  QWidget* panAdjustments;
  QSlider* trkBrightness;
  QSlider* trkContrast;
  QSlider* trkSaturation;
  QSlider* trkGamma;  // -100..100 for a gamma of 1/5 to 5
  QLabel* labBrightnessValue;
  QLabel* labContrastValue;
  QLabel* labSaturationValue;
  QLabel* labGammaValue;
  QPushButton* btnAutoLevels;  // checkable
  QPushButton* btnResetAdjustments;
  TTabBar* tabFit;     // "Cover", "Contain"
  QComboBox* cbxZoom;  // "Fit", then 1x to 8x
  QCheckBox* chkCellGrid;
  QAction* mnuResetDefaults;

  QWidget* panSaveAs;
  QLabel* labSaveAs;
  TTabBar* tabSaveAs;
  QStackedWidget* pgcSaveAs;
  QWidget* tabSaveBitmap;
  QRadioButton* radExportAsm;
  QRadioButton* radExportBinary;
  QRadioButton* radExportPng;
  QWidget* tabSaveTape;
  QRadioButton* radExportTap;
  QRadioButton* radExportTzx;
  QRadioButton* radExportWav;
  QRadioButton* radExportZ80;
  QWidget* panExport;
  QFrame* ShapeSeparator;
  QLabel* labExportFolder;
  QFrame* Panel3;
  QLabel* labExportToFolder;
  QWidget* Panel2;
  QLineEdit* edtExportFilename;
  QPushButton* btnChooseExportFolder;
  QPushButton* btnExport;
  QCheckBox* chkExportOverwriteOption;

  QMenu* mnuApplication;
  QAction* mnuAbout;
  QMenu* mnuFile;
  QAction* mnuOpenImage;
  QMenu* mnuHelp;
  QAction* mnuCoffee;

public slots:
  void imgThumbClick(TImageView* sender);
  void tabPalettesSelect(TTabBar* sender);
  void tabTargetScreenTypeSelect(TTabBar* sender);
  void trkToneChange(int position);
  void trkTuneChange(int position);
  void tabMappingKindSelect(TTabBar* sender);
  void mnuAboutClick();
  void mnuCoffeeClick();
  void btnCoffeeClick();

  void pgcSaveAsChange();
  // Each runs when its button is checked and when it is unchecked.
  void radExportAsmChange();
  void radExportBinaryChange();
  void radExportPngChange();
  void radExportTapChange();
  void radExportTzxChange();
  void radExportWavChange();
  void radExportZ80Change();
  void edtExportFilenameChange();
  void btnChooseExportFolderClick();
  void labExportToFolderClick();
  void chkExportOverwriteOptionChange();
  void imgInLeftMouseEnter();
  void imgInRightMouseEnter();
  void imgOutLeftMouseEnter();
  void imgOutRightMouseEnter();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void FormCreate();
  void BuildPictureArea(QWidget* client);
  void BuildThumbnailStrip();
  void BuildImageQuad();
  void BuildControlColumn(QWidget* client);
  void BuildPersonaPanel();
  void BuildCoffeePanel();
  void BuildLabPage();
  void BuildPaletteControls();
  void BuildMappingPanels();
  void BuildMethodPanel();
  void BuildAdjustmentPanel();
  // The adjustments as the sliders and the button set them.
  void AdjustmentsChange();
  void ShowAdjustments();
  void ShowView();
  void BuildExportPage();
  void BuildSaveAsPanel();
  // A Save As page of radio buttons (object name, caption), the first checked.
  QWidget* BuildFormatPage(const char* name, std::initializer_list<std::pair<const char*, QString>> buttons);
  void BuildExportPanel();
  void BuildFolderPanel();
  void BuildMenu();
  // Names and describes every control for assistive technologies, and sets
  // the keyboard's path through the window in reading order.
  void NameControls();

  // Follows the data module's announcements, and shows what it holds now.
  void ConnectHub();
  void ShowChoices();
  void ShowSettings();
  void ShowScreen();
  void ShowPictureNote(const QString& note);
  void ShowExportSettings();
  void ShowExportState();
  // The folder relative to home, shortened to the label's current width.
  void ShowExportFolder();

  void ExportFormatChange(const QRadioButton* button);

  std::vector<TImageView*> FThumbnails;
  bool FExportStateShown = false;
  QPointF FDragFrom;  // the last point of a drag in the "Original" view
};

extern std::unique_ptr<TguiMain> guiMain;
