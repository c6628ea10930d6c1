// The data module: the application's commands, dialogs, timers and image
// lists, the conversion driver, and the state of the conversion and the
// export. It owns every picture and setting and announces each change; the
// window only shows them and forwards what the user does.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "colour/common.h"
#include "colour/palettes.h"
#include "colour/remap.h"
#include "io/bytes_ex.h"
#include "raster/adjust.h"
#include "picture/picture_loader.h"
#include "picture/sample_pictures.h"
#include "screen/method_choice.h"

class QAction;
class QDialog;
class QFileDialog;
class QSettings;
class QTimer;
class QWidget;
class TImageList;
class TZxConvert;

// The palette hub of the built-in palettes: palette i is "Guide Palette" tab i.
class TMyPaletteHub : public TPaletteHub {
public:
  TMyPaletteHub();
};

// The remapper whose every effective change runs the pipeline.
class TMyRemapper : public TRemapper {
public:
  void Changed() override;

  // The remap stage: the source picture to the guide image.
  void RemapSource();
  // Each selects only a value that differs from the current one.
  void SelectScreenType(int index);
  void SelectPalette(int index);
  void SelectTone(int position);
};

// The settings of the "Lab" page, as the tab bars and sliders number them.
struct TLabSettings {
  int Palette = -1;  // the hub's palette index
  int ScreenType = 0;
  int Tone = 1;
  int Tune = 100;
  int Technique = -1;
  // The conversion, an index of ConversionMethods(): 0 is the guide pipeline.
  int Method = 0;
  // The methods' strength, 0 to 100; below 0 the chosen method's default.
  int Strength = -1;
  int View = 0;  // a TMethodView: what the optimiser aims at
  bool operator==(const TLabSettings&) const = default;
};

// The four pictures the views show: the source and what the stages made of
// it. A stage leaves a picture it has no use for as it was.
struct TPictures {
  TWorkImage Original;
  TWorkImage Guide;
  TWorkImage Spectrum;
  TWorkImage BlackWhite;
};

class THubMain : public QObject {
  Q_OBJECT

public:
  // The Save As pages, "Bitmap" and "Tape", and the formats each offers in
  // the order of its buttons; the first is the one checked at start. A page
  // with fewer formats ends in nullptr.
  static constexpr int ExportPageCount = 2;
  static constexpr int ExportPageFormatCount = 4;
  static constexpr const char* ExportFormats[ExportPageCount][ExportPageFormatCount] = {
      {".asm", ".bin", ".png", nullptr}, {".tap", ".tzx", ".wav", ".z80"}};

  explicit THubMain(QObject* parent = nullptr);
  ~THubMain() override;

  QAction* actRemap;
  QAction* actNoiseMap;
  QAction* actHalt;
  QAction* actSpectrumMap;
  QAction* actExport;
  QAction* actSetExportFolder;
  QAction* actSetExportFilestem;
  QAction* actExportFolderExplore;
  QAction* actOpenImage;

  // Windowless until they are shown; then they belong to the dialog parent.
  std::unique_ptr<QFileDialog> dlgChooseExportFolder;
  std::unique_ptr<QFileDialog> dlgOpenImage;

  QTimer* tmrStartup;
  QTimer* tmrHoverPeriod;

  std::unique_ptr<TImageList> imlPalettes;
  std::unique_ptr<TImageList> imlIconsUI;

  // The window the dialogs show over.
  void SetDialogParent(QWidget* parent);

  // ---- The conversion ------------------------------------------------------

  const TPictures& Pictures() const { return FPictures; }
  // Palette and technique are -1 until start-up has made them; the other
  // settings hold from the start, and start-up keeps what the user set.
  const TLabSettings& Settings() const { return FSettings; }
  // The palettes and techniques to choose from: none before start-up.
  QStringList PaletteNames() const;
  QStringList TechniqueNames() const;

  // The user's choices. A value equal to the current one changes nothing;
  // after start-up a new palette, screen type, tone or tune runs the whole
  // pipeline, a technique the map stage. A palette index outside the hub,
  // or any palette before start-up, is ignored.
  void SelectPalette(int index);
  void SelectScreenType(int index);
  void SelectTone(int position);
  void SetTune(int position);
  // Runs the map stage even for the current technique, as a tab does.
  void SelectTechnique(int index);
  // The conversion: an index of ConversionMethods(), others are ignored.
  // Strength (clamped to 0-100) and view run it again where the chosen
  // method uses them.
  void SelectMethod(int index);
  void SetStrength(int strength);
  void SelectView(int view);
  // The chosen method's entry, and its settings as the views are made with.
  const TConversionMethod& Method() const;
  TMethodSettings MethodSettings() const;

  // A new source picture, then the pipeline. Sample n is 1-18 (others are
  // ignored). A picture of any size covers the screen; a null one leaves the
  // source as it was. A file that cannot be read leaves it too, silently.
  void SelectSample(int sample);
  void LoadPicture(const QImage& picture);
  // A .scr file is kept as the screen it is (see KeptScreen); one that is
  // not a screen raises its message, naming the file, where other picture
  // files fail silently.
  void LoadPictureFile(const QString& path);
  // The picture named on the command line, in place of the start-up sample:
  // any file that cannot be read shows its message in the error dialog.
  void OpenStartPicture(const QString& path);

  // The bytes of an opened .scr, which every export keeps as they are; empty
  // otherwise. The first guide control the user touches after it converts
  // the decoded picture instead.
  const TBytesEx& KeptScreen() const { return FKeptScreen; }

  // ---- Adjustments and framing -------------------------------------------

  // Applied to the source picture before the pipeline; each change that
  // differs runs it and is announced by AdjustmentsChanged.
  const TAdjustments& Adjustments() const { return FAdjustments; }
  void SetAdjustments(const TAdjustments& adjustments);

  // Which part of the loaded picture becomes the source. The crop is in the
  // pixels of WorkingPicture(), the loaded picture kept at a working size;
  // empty is the default (centred) framing. Announced by FramingChanged.
  const TFraming& Framing() const { return FFraming; }
  const QImage& WorkingPicture() const { return FWorking; }
  void SetContain(bool contain);
  // The crop that shows now: the set one, or the default one made explicit.
  QRectF ShownCrop() const;
  // Moves the crop by a distance in source-screen pixels (256 x 192 units).
  void MoveCrop(QPointF screenPixels);
  // Zooms about a point of the source screen: factor above 1 shows less.
  void ZoomCrop(double factor, QPointF screenPoint);
  void ResetCrop();

  // How the Spectrum views show: a zoom of 1 to 8 (0 fits) and the grid of
  // the 8 x 8 cells. Announced by ViewChanged.
  int ViewZoom() const { return FViewZoom; }
  bool CellGrid() const { return FCellGrid; }
  void SetViewZoom(int zoom);
  void SetCellGrid(bool on);

  // ---- Remembered settings ---------------------------------------------------

  // The store the settings are read from at once and written to on every
  // change; none (the default, as in tests) remembers nothing.
  void UseSettingsStore(std::unique_ptr<QSettings> store);
  // Every setting the store keeps back to the start-up values, and the store
  // emptied.
  void ResetToDefaults();

  // A remark on the source picture for the user, such as that only part of
  // it could be read; empty when there is nothing to say. Every new source
  // picture clears it.
  const QString& PictureNote() const { return FPictureNote; }
  void SetPictureNote(const QString& note);

  // ---- The export ------------------------------------------------------------

  // The export settings, as the next export uses them.
  const QString& ExportFolder() const { return FExportFolder; }
  const QString& ExportFilestem() const { return FExportFilestem; }
  const QString& ExportExtension() const { return FExportExtension; }
  // The file name as the user typed it, of which the stem is the trimmed form.
  const QString& ExportFilename() const { return FExportFilename; }
  // The Save As page of the format, and the format last chosen on a page.
  int ExportPage() const { return FExportPage; }
  QString ExportPageFormat(int page) const;

  // Where the tape exports read Basic.tap and ScreenHeader.tap: the
  // program's folder unless set otherwise.
  const std::string& LoaderFolder() const { return FLoaderFolder; }
  void SetLoaderFolder(std::string folder) { FLoaderFolder = std::move(folder); }

  // Each changes one setting, then UpdateExportState. An extension of a
  // Save As page selects that page too; a page selects the format last
  // chosen there.
  void SetExportFolder(const QString& folder);
  void SetExportExtension(const QString& extension);
  void SelectExportPage(int page);
  void SetExportFilename(const QString& typed);
  // The user's tick to replace the existing target; it holds for that very
  // path only.
  void SetExportOverwrite(bool ticked);

  // The target's file name; whether anything was there to replace when
  // UpdateExportState last looked; whether the user ticked to replace it.
  QString TargetName() const { return FExportFilestem + FExportExtension; }
  bool TargetExists() const { return FTargetExists; }
  bool OverwriteTicked() const;
  // Weighs the protection afresh: a target that is not there, or another
  // target than the one ticked for, loses the tick; Export is enabled when
  // nothing is there to replace or the user ticked for it. Nothing before
  // start-up.
  void UpdateExportState();

  // The caption, for 1750 ms after the last call.
  void ShowHoverCaption(const QString& text);

signals:
  // The palettes and techniques to choose from.
  void ChoicesChanged();
  void SettingsChanged();
  void OriginalChanged();
  void GuideChanged();
  // The "ZX Spectrum" and "Black && White TV" pictures.
  void ScreenChanged();
  void PictureNoteChanged(const QString& note);
  void AdjustmentsChanged();
  void FramingChanged();
  void ViewChanged();
  // Folder, file name, format or page.
  void ExportSettingsChanged();
  // The target's existence and the tick, after UpdateExportState.
  void ExportStateChanged();
  void Exported();
  // " " blanks it; "&&" stands for "&".
  void HoverCaptionChanged(const QString& text);

public slots:
  void actRemapExecute();
  void actSpectrumMapExecute();
  void actOpenImageExecute();
  void actExportExecute();
  void actSetExportFolderExecute();
  void actSetExportFilestemExecute();
  void actExportFolderExploreExecute();
  void tmrStartupTimer();
  void tmrHoverPeriodTimer();

private:
  friend class TMyRemapper;

  void MakeActions();
  void MakeDialogs();
  void MakeTimers();
  int ExecOverParent(QDialog& dialog);
  // The remapper changed a setting: the pipeline runs, then the settings
  // are announced.
  void RemapperChanged();
  // Before start-up a choice is only kept; after it the remapper takes it
  // and runs the pipeline.
  void Choose(int TLabSettings::*setting, int value, void (TMyRemapper::*select)(int));
  // The source picture, announced, then the pipeline.
  void SetOriginal(TWorkImage picture);
  // A guide control the user touched: a kept screen is converted from now on.
  template <class F>
  void UserChoice(F&& choose);
  // Adjusting or framing a kept screen converts it from now on.
  void DropKeptScreen();
  // A newly loaded picture: its working copy, and the source as framed;
  // kept is a .scr's bytes, which exports keep until the user converts.
  void SetLoaded(QImage working, TWorkImage source, TBytesEx kept = {});
  // A picture file that loaded.
  void SetLoadedFile(const QString& path, const TPictureLoad& load);
  // The source again from the working picture and the framing.
  void Reframe();
  void SetCrop(QRectF crop);
  // A method setting changed: announced, and the conversion runs again
  // when it uses the setting.
  void MethodSettingChanged(bool used);
  void StoreSettings();
  QString TargetPath() const;

  TPictures FPictures;
  std::array<std::optional<TWorkImage>, SampleCount> FSamples;
  TLabSettings FSettings;
  QString FPictureNote;
  TBytesEx FKeptScreen;
  // A method's screen as it made it: the views show it, exports write it.
  TBytesEx FMethodScreen;
  // Renders a method's views with the chosen palette for a colour TV,
  // whatever target the guide has.
  std::unique_ptr<TRemapper> FMethodViews;
  bool FStartingUp = false;
  int FRemapRuns = 0;
  TWorkImage FSource;         // the framed picture before the adjustments
  TWorkImage FDefaultSource;  // the loaded picture as the default framing gives it
  TAdjustments FAdjustments;
  TFraming FFraming;
  QImage FWorking;
  std::unique_ptr<QSettings> FStore;
  int FStartPalette = 1;
  int FStartTechnique = 6;
  int FViewZoom = 0;
  bool FCellGrid = false;

  QString FExportFolder;
  QString FExportFilestem;
  QString FExportExtension;
  QString FExportFilename;
  int FExportPage = 0;
  int FPageFormat[ExportPageCount] = {0, 0};
  std::string FLoaderFolder;
  // Start-up is done: the export state is weighed and exports run.
  bool FExportReady = false;
  bool FTargetExists = false;
  // The target the user ticked to replace, empty when not ticked.
  QString FOverwritePath;
  QPointer<QWidget> FDialogParent;
};

// Created in this order by CreateApplicationObjects (app/application.h).
extern std::unique_ptr<THubMain> hubMain;
// Created by the start-up sequence.
extern std::unique_ptr<TMyPaletteHub> paletteHub;
extern std::unique_ptr<TMyRemapper> remapper;
extern std::unique_ptr<TZxConvert> converter;
