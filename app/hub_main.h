// The data module: the application's commands, dialogs, timers and image
// lists, the conversion driver that runs the pipeline over the window's four
// views, and the application-wide objects.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>

#include "colour/palettes.h"
#include "colour/remap.h"

class QAction;
class QFileDialog;
class QLabel;
class QTimer;
class TAppInfo;
class TImageList;
class TZxConvert;

// The palette hub whose palettes are the "Guide Palette" tabs: tab i stands
// for palette i.
class TMyPaletteHub : public TPaletteHub {
public:
  // Replaces the tab bar's design-time tabs with the six built-in palettes.
  TMyPaletteHub();
  TPalette& AddPalette(const std::string& name) override;
};

// The remapper whose every effective change runs the pipeline.
class TMyRemapper : public TRemapper {
public:
  void Changed() override;

  // The remap stage: "Original" view to "Guide Image" view.
  void RemapSource();
  // Each selects only a value that differs from the current one.
  void SelectScreenType(int index);
  void SelectPalette(int index);
  void SelectTone(int position);
};

class THubMain : public QObject {
  Q_OBJECT

public:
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

  // Windowless until they are shown; then they belong to the main window.
  std::unique_ptr<QFileDialog> dlgChooseExportFolder;
  std::unique_ptr<QFileDialog> dlgOpenImage;

  QTimer* tmrStartup;
  QTimer* tmrHoverPeriod;

  std::unique_ptr<TImageList> imlPalettes;
  std::unique_ptr<TImageList> imlIconsUI;

  // The export settings, as the next export uses them (empty before start-up).
  const QString& ExportFolder() const { return FExportFolder; }
  const QString& ExportFilestem() const { return FExportFilestem; }
  const QString& ExportExtension() const { return FExportExtension; }

  // Where the tape exports read Basic.tap and ScreenHeader.tap: the
  // program's folder unless set otherwise.
  const std::string& LoaderFolder() const { return FLoaderFolder; }
  void SetLoaderFolder(std::string folder) { FLoaderFolder = std::move(folder); }

  // Each changes one setting, then UpdateExportState.
  void SetExportFolder(const QString& folder);
  void SetExportExtension(const QString& extension);
  // The folder label, the overwrite check box and the Export button brought
  // in line with the settings: an existing file is replaced only once the
  // user has ticked the box.
  void UpdateExportState();
  // The folder label's caption for the current width: the folder relative
  // to home, shortened from the left.
  void ShowExportFolder();

  // The caption, its "&&" shown as "&", for 1750 ms after the last call.
  void ShowHoverCaption(const QString& text);

  // Cuts the caption from the left, behind "…", until it fits the label;
  // a caption that does not fit even so stays as it was.
  static void ShortenCaption(QLabel* label);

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
  // The last step of start-up: the export settings take their start values.
  void InitExportSettings();
  // Start-up has set the export settings.
  bool ExportReady() const { return !FExportFilestem.isEmpty(); }

  QString FExportFolder;
  QString FExportFilestem;
  QString FExportExtension;
  std::string FLoaderFolder;
};

// Created by main in this order: appInfo, hubMain, guiMain.
extern std::unique_ptr<TAppInfo> appInfo;
extern std::unique_ptr<THubMain> hubMain;
// Created by the start-up sequence.
extern std::unique_ptr<TMyPaletteHub> paletteHub;
extern std::unique_ptr<TMyRemapper> remapper;
extern std::unique_ptr<TZxConvert> converter;

// Releases the window and every application-wide object, newest first, while
// the QApplication still exists.
void FreeApplicationObjects();
