#include "app/hub_main.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <stdexcept>

#include "app/app_info.h"
#include "app/guarded.h"
#include "app/icons.h"
#include "io/program_folder.h"
#include "picture/export_writer.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "screen/conversion.h"
#include "screen/scr.h"
#include "screen/zxconvert.h"
#include "widgets/tab_bar.h"

std::unique_ptr<THubMain> hubMain;
std::unique_ptr<TMyPaletteHub> paletteHub;
std::unique_ptr<TMyRemapper> remapper;
std::unique_ptr<TZxConvert> converter;

namespace {

// Start-up's choices: "Basic" and the best of all techniques.
constexpr int StartPalette = 1;
constexpr int StartTechnique = 6;

}  // namespace

// ---------------------------------------------------------------------------

TMyPaletteHub::TMyPaletteHub() { AddBuiltinPalettes(*this); }

// ---------------------------------------------------------------------------

void TMyRemapper::Changed() { hubMain->RemapperChanged(); }

void TMyRemapper::RemapSource() {
  TWorkImage guide;
  RemapStage(*this, hubMain->FPictures.Original, guide);
  hubMain->FPictures.Guide = std::move(guide);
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

std::unique_ptr<QFileDialog> MakeDialog(const char* name, const QString& title, QFileDialog::FileMode mode) {
  auto dialog = std::make_unique<QFileDialog>();
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setWindowTitle(title);
  dialog->setFileMode(mode);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  return dialog;
}

QTimer* MakeTimer(QObject* owner, const char* name, int interval) {
  auto* timer = new QTimer(owner);
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(interval);
  return timer;
}

}  // namespace

THubMain::THubMain(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("hubMain"));
  MakeActions();
  MakeDialogs();
  MakeTimers();

  imlPalettes = std::make_unique<TImageList>(64, 64);
  FillPaletteIcons(*imlPalettes);
  imlIconsUI = std::make_unique<TImageList>(64, 64);
  FillUiIcons(*imlIconsUI);

  // Every view shows the first sample until start-up has converted it.
  const TWorkImage first = ToWorkImage(SamplePicture(1));
  FPictures = {first, first, first, first};

  // The export's start values; what the user sets before start-up holds.
  FExportFolder = appInfo->DocumentsFolder + QStringLiteral("Tessellon");
  FExportFilename = QStringLiteral("Screen");
  FExportFilestem = FExportFilename;
  FExportExtension = ExportPageFormat(FExportPage);
  FLoaderFolder = ::LoaderFolder();
}

THubMain::~THubMain() = default;

void THubMain::MakeActions() {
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
  connect(actExport, &QAction::triggered, this, &THubMain::actExportExecute);
  connect(actSetExportFolder, &QAction::triggered, this, &THubMain::actSetExportFolderExecute);
  connect(actSetExportFilestem, &QAction::triggered, this, &THubMain::actSetExportFilestemExecute);
  connect(actExportFolderExplore, &QAction::triggered, this, &THubMain::actExportFolderExploreExecute);
}

void THubMain::MakeDialogs() {
  dlgChooseExportFolder =
      MakeDialog("dlgChooseExportFolder", QStringLiteral("Select Export Folder"), QFileDialog::Directory);
  dlgChooseExportFolder->setOption(QFileDialog::ShowDirsOnly);
  dlgOpenImage = MakeDialog("dlgOpenImage", QStringLiteral("Open Image..."), QFileDialog::ExistingFile);
  dlgOpenImage->setNameFilter(PictureFileFilter());
}

void THubMain::MakeTimers() {
  tmrStartup = MakeTimer(this, "tmrStartup", 500);
  tmrStartup->setSingleShot(true);
  connect(tmrStartup, &QTimer::timeout, this, &THubMain::tmrStartupTimer);
  tmrStartup->start();

  tmrHoverPeriod = MakeTimer(this, "tmrHoverPeriod", 1750);
  connect(tmrHoverPeriod, &QTimer::timeout, this, &THubMain::tmrHoverPeriodTimer);
  tmrHoverPeriod->start();
}

void THubMain::SetDialogParent(QWidget* parent) { FDialogParent = parent; }

// Runs a dialog of the data module over its parent window, then takes it
// back, so the window never deletes it.
int THubMain::ExecOverParent(QDialog& dialog) {
  struct TOwnerBack {
    QDialog& Dialog;
    ~TOwnerBack() { Dialog.setParent(nullptr, Qt::Dialog); }
  } back{dialog};
  dialog.setParent(FDialogParent, Qt::Dialog);
  return dialog.exec();
}

// ---------------------------------------------------------------------------
// The conversion

QStringList THubMain::PaletteNames() const {
  QStringList names;
  if (paletteHub)
    for (std::size_t i = 0; i < paletteHub->Count(); ++i)
      names.append(QString::fromStdString((*paletteHub)[i].Name()));
  return names;
}

QStringList THubMain::TechniqueNames() const {
  QStringList names;
  if (paletteHub)
    for (int technique = 0; technique < TScrBlock::TechniqueCount; ++technique)
      names.append(QString::number(technique));
  return names;
}

void THubMain::RemapperChanged() {
  FSettings.ScreenType = remapper->ScreenType();
  FSettings.Tone = remapper->Tone();
  FSettings.Tune = remapper->Tune();
  FSettings.Palette = -1;
  for (std::size_t i = 0; paletteHub && i < paletteHub->Count(); ++i)
    if (&(*paletteHub)[i] == remapper->Palette())
      FSettings.Palette = int(i);
  actRemap->trigger();
  emit SettingsChanged();
}

template <class F>
void THubMain::UserChoice(F&& choose) {
  const bool converting = !FKeptScreen.Bytes.empty() && !FStartingUp;
  if (converting) {
    FKeptScreen = {};
    SetPictureNote({});
  }
  const int runs = FRemapRuns;
  choose();
  // The same value runs nothing, yet the picture is converted now.
  if (converting && runs == FRemapRuns)
    actRemap->trigger();
}

void THubMain::SelectPalette(int index) {
  UserChoice([&] {
    if (remapper)
      remapper->SelectPalette(index);
  });
}

void THubMain::Choose(int TLabSettings::*setting, int value, void (TMyRemapper::*select)(int)) {
  if (remapper) {
    (remapper.get()->*select)(value);
  } else if (value != FSettings.*setting) {
    FSettings.*setting = value;
    emit SettingsChanged();
  }
}

void THubMain::SelectScreenType(int index) {
  if (index >= 0)
    UserChoice([&] { Choose(&TLabSettings::ScreenType, index, &TMyRemapper::SelectScreenType); });
}

void THubMain::SelectTone(int position) {
  UserChoice([&] { Choose(&TLabSettings::Tone, position, &TMyRemapper::SelectTone); });
}

void THubMain::SetTune(int position) {
  UserChoice([&] { Choose(&TLabSettings::Tune, position, &TMyRemapper::SetTune); });
}

void THubMain::SelectTechnique(int index) {
  UserChoice([&] {
    const bool changed = index != FSettings.Technique;
    FSettings.Technique = index;
    if (remapper)
      actSpectrumMap->trigger();
    if (changed)
      emit SettingsChanged();
  });
}

void THubMain::SetOriginal(TWorkImage picture, TBytesEx kept) {
  FPictures.Original = std::move(picture);
  FKeptScreen = std::move(kept);
  SetPictureNote(FKeptScreen.Bytes.empty() ? QString()
                                           : QStringLiteral("Spectrum screen: exports keep its 6912 bytes as they are; "
                                                            "the guide controls convert the decoded picture"));
  emit OriginalChanged();
  actRemap->trigger();
}

void THubMain::SelectSample(int sample) {
  if (sample < 1 || sample > SampleCount)
    return;
  // Decoded once: a click on a thumbnail is as quick as the pipeline.
  std::optional<TWorkImage>& decoded = FSamples[std::size_t(sample - 1)];
  if (!decoded)
    decoded = ToWorkImage(SamplePicture(sample));
  SetOriginal(*decoded);
}

void THubMain::LoadPicture(const QImage& picture) {
  const QImage screen = ScaleToScreen(picture);
  if (screen.isNull())
    actRemap->trigger();
  else
    SetOriginal(ToWorkImage(screen));
}

namespace {

bool IsScreenFile(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("scr"), Qt::CaseInsensitive) == 0;
}

std::runtime_error LoadError(const QString& path, const TPictureLoad& load) {
  return std::runtime_error(NamingFile(QFile::encodeName(path).toStdString(), load.Message.toStdString()));
}

}  // namespace

void THubMain::OpenStartPicture(const QString& path) {
  Guarded([&] {
    const TPictureLoad load = ReadScaledPicture(path);
    if (!load.Ok())
      throw LoadError(path, load);
    SetOriginal(ToWorkImage(load.Picture), load.Screen);
    if (load.Damaged)
      SetPictureNote(QStringLiteral("Damaged picture: only part of it could be read"));
  });
}

void THubMain::LoadPictureFile(const QString& path) {
  const TPictureLoad load = ReadScaledPicture(path);
  // A file that fails to load reproduces the previous result.
  if (!load.Ok()) {
    actRemap->trigger();
    if (IsScreenFile(path))
      throw LoadError(path, load);
  } else {
    SetOriginal(ToWorkImage(load.Picture), load.Screen);
    // A cut-off photo still shows what arrived; the note says so without
    // stopping anyone.
    if (load.Damaged)
      SetPictureNote(QStringLiteral("Damaged picture: only part of it could be read"));
  }
}

void THubMain::SetPictureNote(const QString& note) {
  if (note == FPictureNote)
    return;
  FPictureNote = note;
  emit PictureNoteChanged(FPictureNote);
}

void THubMain::actRemapExecute() {
  Guarded([this] {
    // The pipeline waits for start-up's palette; start-up then converts
    // whatever the source is by then.
    if (!remapper || !remapper->Palette())
      return;
    ++FRemapRuns;
    if (!FKeptScreen.Bytes.empty()) {
      // The views show the screen as it is; no stage touches it.
      TConversion kept = ::KeptScreen(FKeptScreen.Bytes, remapper.get());
      FPictures.Guide = std::move(kept.Guide);
      FPictures.Spectrum = std::move(kept.Spectrum);
      FPictures.BlackWhite = std::move(kept.BlackWhite);
      emit GuideChanged();
      emit ScreenChanged();
      return;
    }
    remapper->RemapSource();
    emit GuideChanged();
    actSpectrumMap->trigger();
  });
}

void THubMain::actSpectrumMapExecute() {
  Guarded([this] {
    if (!remapper || !remapper->Palette() || !FKeptScreen.Bytes.empty())
      return;
    // The stage leaves a picture alone when the screen type has no use for
    // it, and a failure leaves both as they were.
    TWorkImage spectrum = FPictures.Spectrum;
    TWorkImage blackWhite = FPictures.BlackWhite;
    if (!MapStage(FSettings.Technique, *remapper, FPictures.Guide, spectrum, blackWhite))
      return;
    FPictures.Spectrum = std::move(spectrum);
    FPictures.BlackWhite = std::move(blackWhite);
    emit ScreenChanged();
  });
}

void THubMain::actOpenImageExecute() {
  Guarded([this] {
    if (ExecOverParent(*dlgOpenImage) != QDialog::Accepted || dlgOpenImage->selectedFiles().isEmpty())
      return;
    LoadPictureFile(dlgOpenImage->selectedFiles().constFirst());
  });
}

void THubMain::tmrStartupTimer() {
  Guarded([this] {
    tmrStartup->stop();
    paletteHub = std::make_unique<TMyPaletteHub>();
    emit ChoicesChanged();
    // What the user set before start-up holds; without a palette yet these
    // run nothing.
    const TLabSettings chosen = FSettings;
    remapper = std::make_unique<TMyRemapper>();
    converter = std::make_unique<TZxConvert>();
    remapper->SetScreenType(chosen.ScreenType);
    remapper->SetTone(chosen.Tone);
    remapper->SetTune(chosen.Tune);
    // Start-up's own choices leave a kept screen as it is.
    FStartingUp = true;
    SelectPalette(StartPalette);
    SelectTechnique(StartTechnique);
    FStartingUp = false;
    actRemap->trigger();
    FExportReady = true;
    UpdateExportState();
  });
}

void THubMain::tmrHoverPeriodTimer() {
  tmrHoverPeriod->stop();
  emit HoverCaptionChanged(QStringLiteral(" "));
}

void THubMain::ShowHoverCaption(const QString& text) {
  tmrHoverPeriod->stop();
  emit HoverCaptionChanged(text);
  tmrHoverPeriod->start();
}

// ---------------------------------------------------------------------------
// Export

namespace {

// The busy cursor for as long as an export runs, whichever way it ends.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The folder itself when it exists, else its nearest existing parent.
QString ExistingFolder(const QString& folder) {
  QString path = QDir::cleanPath(folder);
  while (!path.isEmpty() && !QFileInfo(path).isDir()) {
    const QString parent = QFileInfo(path).path();
    if (parent == path)
      break;
    path = parent;
  }
  return path;
}

}  // namespace

QString THubMain::ExportPageFormat(int page) const {
  return QString::fromLatin1(ExportFormats[page][FPageFormat[page]]);
}

QString THubMain::TargetPath() const { return FExportFolder + QLatin1Char('/') + TargetName(); }

bool THubMain::OverwriteTicked() const {
  return !FOverwritePath.isEmpty() && FOverwritePath == QDir::cleanPath(TargetPath());
}

void THubMain::SetExportFolder(const QString& folder) {
  FExportFolder = folder;
  emit ExportSettingsChanged();
  UpdateExportState();
}

void THubMain::SetExportExtension(const QString& extension) {
  for (int page = 0; page < ExportPageCount; ++page)
    for (int format = 0; format < ExportPageFormatCount; ++format)
      if (extension == QLatin1String(ExportFormats[page][format])) {
        FExportPage = page;
        FPageFormat[page] = format;
      }
  FExportExtension = extension;
  emit ExportSettingsChanged();
  UpdateExportState();
}

void THubMain::SelectExportPage(int page) {
  if (page >= 0 && page < ExportPageCount)
    SetExportExtension(ExportPageFormat(page));
}

void THubMain::SetExportFilename(const QString& typed) {
  FExportFilename = typed;
  actSetExportFilestem->trigger();
}

void THubMain::SetExportOverwrite(bool ticked) {
  FOverwritePath = ticked && FTargetExists ? QDir::cleanPath(TargetPath()) : QString();
  UpdateExportState();
}

void THubMain::UpdateExportState() {
  if (!FExportReady)
    return;
  // The writer's own test: a link whose target is gone is there to replace too.
  FTargetExists = ::ExportTargetExists(LocalPath(TargetPath()));
  // A tick holds for the file it was given for, and only while it is there.
  if (!FTargetExists || !OverwriteTicked())
    FOverwritePath.clear();
  // The button follows its action, so the action is refused as well.
  actExport->setEnabled(!FTargetExists || OverwriteTicked());
  emit ExportStateChanged();
}

void THubMain::actSetExportFilestemExecute() {
  Guarded([this] {
    qsizetype first = 0, last = FExportFilename.size();
    while (first < last && FExportFilename[first].unicode() <= 32)
      ++first;
    while (last > first && FExportFilename[last - 1].unicode() <= 32)
      --last;
    const QString stem = FExportFilename.mid(first, last - first);
    FExportFilestem = stem.isEmpty() ? QStringLiteral("Screen") : stem;
    emit ExportSettingsChanged();
    UpdateExportState();
  });
}

void THubMain::actSetExportFolderExecute() {
  Guarded([this] {
    // A folder not made yet opens the dialog at the nearest one that is.
    dlgChooseExportFolder->setDirectory(ExistingFolder(FExportFolder));
    if (ExecOverParent(*dlgChooseExportFolder) != QDialog::Accepted || dlgChooseExportFolder->selectedFiles().isEmpty())
      return;
    SetExportFolder(dlgChooseExportFolder->selectedFiles().constFirst());
  });
}

void THubMain::actExportFolderExploreExecute() {
  Guarded([this] {
    // QFileInfo follows links.
    if (QFileInfo(FExportFolder).isDir())
      QDesktopServices::openUrl(QUrl::fromLocalFile(FExportFolder));
  });
}

void THubMain::actExportExecute() {
  Guarded([this] {
    if (!FExportReady || !converter)
      return;
    const QString path = TAppInfo::EndWithSlash(FExportFolder) + FExportFilestem + FExportExtension;
    {
      const TBusyCursor busy;
      TConversion conversion;
      conversion.Spectrum = FPictures.Spectrum;
      if (FKeptScreen.Bytes.empty()) {
        converter->LoadImage(conversion.Spectrum);
        conversion.Screen = converter->ScreenBytes();
      } else {
        conversion.Screen = FKeptScreen;
      }
      // A folder that cannot be made is reported by the write that follows.
      QDir().mkpath(FExportFolder);
      const std::string target = LocalPath(path);
      // Unticked, the box promised that no file is there: one that appeared
      // since is kept and reported rather than replaced unasked.
      const TOverwrite overwrite = OverwriteTicked() ? TOverwrite::Replace : TOverwrite::Keep;
      try {
        WriteExport(target, conversion, FExportExtension.toStdString(), FLoaderFolder, overwrite);
      } catch (const std::exception& error) {
        UpdateExportState();
        // Every message names the file this export was writing.
        throw std::runtime_error(NamingFile(target, error.what()));
      }
    }
    UpdateExportState();
    emit Exported();
  });
}
