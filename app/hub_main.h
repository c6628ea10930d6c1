// The data module: the application's commands, dialogs, timers and image
// lists, the conversion driver that runs the pipeline over the window's four
// views, and the application-wide objects.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>

#include "colour/palettes.h"
#include "colour/remap.h"

class QAction;
class QFileDialog;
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

public slots:
  void actRemapExecute();
  void actSpectrumMapExecute();
  void actOpenImageExecute();
  void tmrStartupTimer();
  void tmrHoverPeriodTimer();

private:
  // The last step of start-up: the export settings take their start values.
  void InitExportSettings();

  QString FExportFolder;
  QString FExportFilestem;
  QString FExportExtension;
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
