#include "app/hub_main.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/app_info.h"
#include "app/gui_main.h"
#include "app/guarded.h"
#include "app/icons.h"
#include "app/image_view.h"
#include "app/picture_loader.h"
#include "app/qt_picture.h"
#include "screen/conversion.h"
#include "screen/scr.h"
#include "screen/zxconvert.h"
#include "widgets/tab_bar.h"

std::unique_ptr<TAppInfo> appInfo;
std::unique_ptr<THubMain> hubMain;
std::unique_ptr<TMyPaletteHub> paletteHub;
std::unique_ptr<TMyRemapper> remapper;
std::unique_ptr<TZxConvert> converter;

// ---------------------------------------------------------------------------

TMyPaletteHub::TMyPaletteHub() {
  guiMain->tabPalettes->Tabs()->Clear();
  AddBuiltinPalettes(*this);
}

TPalette& TMyPaletteHub::AddPalette(const std::string& name) {
  TPalette& palette = TPaletteHub::AddPalette(name);
  guiMain->tabPalettes->Tabs()->Add(QString::fromStdString(palette.Name()));
  return palette;
}

// ---------------------------------------------------------------------------

void TMyRemapper::Changed() { hubMain->actRemap->trigger(); }

void TMyRemapper::RemapSource() {
  TWorkImage guide = ToWorkImage(guiMain->imgInRight->Picture());
  RemapStage(*this, ToWorkImage(guiMain->imgInLeft->Picture()), guide);
  guiMain->imgInRight->SetPicture(ToQImage(guide));
}

void TMyRemapper::SelectScreenType(int index) {
  if (index != ScreenType())
    SetScreenType(index);
}

void TMyRemapper::SelectPalette(int index) {
  if (index < 0 || std::size_t(index) >= paletteHub->Count())
    return;
  const TPalette* palette = &(*paletteHub)[index];
  if (palette != Palette())
    SetPalette(palette);
}

void TMyRemapper::SelectTone(int position) {
  if (position != Tone())
    SetTone(position);
}

// ---------------------------------------------------------------------------

namespace {

QAction* MakeAction(QObject* owner, const char* name, const QString& caption) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// Runs a dialog of the data module over the main window, then takes it back,
// so the window never deletes it.
int ExecOverWindow(QDialog& dialog) {
  struct TOwnerBack {
    QDialog& Dialog;
    ~TOwnerBack() { Dialog.setParent(nullptr, Qt::Dialog); }
  } back{dialog};
  dialog.setParent(guiMain.get(), Qt::Dialog);
  return dialog.exec();
}

}  // namespace

THubMain::THubMain(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("hubMain"));

  actRemap = MakeAction(this, "actRemap", QStringLiteral("Remap"));
  actNoiseMap = MakeAction(this, "actNoiseMap", QStringLiteral("NoiseMap"));
  actHalt = MakeAction(this, "actHalt", QStringLiteral("Halt"));
  actSpectrumMap = MakeAction(this, "actSpectrumMap", QStringLiteral("Generate Spectrum Screen"));
  actExport = MakeAction(this, "actExport", QStringLiteral("🏹 Export"));
  actSetExportFolder = MakeAction(this, "actSetExportFolder", QStringLiteral("Set Export Folder"));
  actSetExportFilestem = MakeAction(this, "actSetExportFilestem", QStringLiteral("Set Export Filestem"));
  actExportFolderExplore = MakeAction(this, "actExportFolderExplore", QStringLiteral("Explore Folder"));
  actOpenImage = MakeAction(this, "actOpenImage", QStringLiteral("Open..."));
  connect(actRemap, &QAction::triggered, this, &THubMain::actRemapExecute);
  connect(actSpectrumMap, &QAction::triggered, this, &THubMain::actSpectrumMapExecute);
  connect(actOpenImage, &QAction::triggered, this, &THubMain::actOpenImageExecute);

  dlgChooseExportFolder = std::make_unique<QFileDialog>();
  dlgChooseExportFolder->setObjectName(QStringLiteral("dlgChooseExportFolder"));
  dlgChooseExportFolder->setWindowTitle(QStringLiteral("Select Export Folder"));
  dlgChooseExportFolder->setFileMode(QFileDialog::Directory);
  dlgChooseExportFolder->setOption(QFileDialog::ShowDirsOnly);
  dlgChooseExportFolder->setAcceptMode(QFileDialog::AcceptOpen);

  dlgOpenImage = std::make_unique<QFileDialog>();
  dlgOpenImage->setObjectName(QStringLiteral("dlgOpenImage"));
  dlgOpenImage->setWindowTitle(QStringLiteral("Open Image..."));
  dlgOpenImage->setFileMode(QFileDialog::ExistingFile);
  dlgOpenImage->setAcceptMode(QFileDialog::AcceptOpen);
  dlgOpenImage->setNameFilter(PictureFileFilter());

  tmrStartup = new QTimer(this);
  tmrStartup->setObjectName(QStringLiteral("tmrStartup"));
  tmrStartup->setSingleShot(true);
  tmrStartup->setInterval(500);
  connect(tmrStartup, &QTimer::timeout, this, &THubMain::tmrStartupTimer);
  tmrStartup->start();

  tmrHoverPeriod = new QTimer(this);
  tmrHoverPeriod->setObjectName(QStringLiteral("tmrHoverPeriod"));
  tmrHoverPeriod->setInterval(1750);
  connect(tmrHoverPeriod, &QTimer::timeout, this, &THubMain::tmrHoverPeriodTimer);
  tmrHoverPeriod->start();

  imlPalettes = std::make_unique<TImageList>(64, 64);
  FillPaletteIcons(*imlPalettes);
  imlIconsUI = std::make_unique<TImageList>(64, 64);
  FillUiIcons(*imlIconsUI);
}

THubMain::~THubMain() = default;

void THubMain::actRemapExecute() {
  Guarded([this] {
    // Picture changes before start-up: the sequence converts what the
    // "Original" view holds once the remapper exists.
    if (!remapper)
      return;
    remapper->RemapSource();
    actSpectrumMap->trigger();
  });
}

void THubMain::actSpectrumMapExecute() {
  Guarded([] {
    if (!remapper)
      return;
    // The stage leaves a view alone when the screen type has no use for it,
    // so each starts from what its view shows.
    TWorkImage spectrum = ToWorkImage(guiMain->imgOutLeft->Picture());
    TWorkImage blackWhite = ToWorkImage(guiMain->imgOutRight->Picture());
    if (!MapStage(guiMain->tabMappingKind->TabIndex(), *remapper, ToWorkImage(guiMain->imgInRight->Picture()),
                  spectrum, blackWhite))
      return;
    guiMain->imgOutLeft->SetPicture(ToQImage(spectrum));
    guiMain->imgOutRight->SetPicture(ToQImage(blackWhite));
  });
}

void THubMain::actOpenImageExecute() {
  Guarded([this] {
    if (ExecOverWindow(*dlgOpenImage) != QDialog::Accepted || dlgOpenImage->selectedFiles().isEmpty())
      return;
    guiMain->LoadPictureFile(dlgOpenImage->selectedFiles().constFirst());
  });
}

void THubMain::tmrStartupTimer() {
  Guarded([this] {
    tmrStartup->stop();
    paletteHub = std::make_unique<TMyPaletteHub>();
    TTabList& kinds = *guiMain->tabMappingKind->Tabs();
    kinds.BeginUpdate();
    kinds.Clear();
    for (int technique = 0; technique < TScrBlock::TechniqueCount; ++technique)
      kinds.Add(QString::number(technique));
    kinds.EndUpdate();
    remapper = std::make_unique<TMyRemapper>();
    converter = std::make_unique<TZxConvert>();
    guiMain->tabPalettes->SetTabIndex(1);
    guiMain->tabMappingKind->SetTabIndex(6);
    guiMain->imgThumbClick(guiMain->imgThumb);
    InitExportSettings();
  });
}

void THubMain::tmrHoverPeriodTimer() {
  tmrHoverPeriod->stop();
  if (guiMain)
    guiMain->labImageHover->setText(QStringLiteral(" "));
}

void THubMain::InitExportSettings() {}

// ---------------------------------------------------------------------------

void FreeApplicationObjects() {
  guiMain.reset();
  converter.reset();
  remapper.reset();
  paletteHub.reset();
  hubMain.reset();
  appInfo.reset();
}
