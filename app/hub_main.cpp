#include "app/hub_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <stdexcept>

#include "app/app_info.h"
#include "app/guarded.h"
#include "app/gui_main.h"
#include "app/icons.h"
#include "io/program_folder.h"
#include "picture/export_writer.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "screen/conversion.h"
#include "screen/scr.h"
#include "screen/zxconvert.h"
#include "widgets/image_view.h"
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
  TWorkImage guide;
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
  connect(actExport, &QAction::triggered, this, &THubMain::actExportExecute);
  connect(actSetExportFolder, &QAction::triggered, this, &THubMain::actSetExportFolderExecute);
  connect(actSetExportFilestem, &QAction::triggered, this, &THubMain::actSetExportFilestemExecute);
  connect(actExportFolderExplore, &QAction::triggered, this, &THubMain::actExportFolderExploreExecute);
  FLoaderFolder = ::LoaderFolder();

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
    if (!MapStage(guiMain->tabMappingKind->TabIndex(), *remapper, ToWorkImage(guiMain->imgInRight->Picture()), spectrum,
                  blackWhite))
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

void THubMain::ShowHoverCaption(const QString& text) {
  tmrHoverPeriod->stop();
  // The caption is written for a label that takes "&" as an accelerator
  // marker; ours shows plain text.
  guiMain->labImageHover->setText(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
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

// A check box caption shows "&" as an accelerator marker unless doubled.
QString Literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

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

void THubMain::InitExportSettings() {
  FExportFolder = appInfo->DocumentsFolder + QStringLiteral("Tessellon");
  FExportFilestem = QStringLiteral("Screen");
  FExportExtension = QStringLiteral(".asm");
  UpdateExportState();
}

void THubMain::SetExportFolder(const QString& folder) {
  FExportFolder = folder;
  UpdateExportState();
}

void THubMain::SetExportExtension(const QString& extension) {
  // Before start-up the settings take their start values anyway.
  if (!ExportReady())
    return;
  FExportExtension = extension;
  UpdateExportState();
}

void THubMain::ShowExportFolder() {
  if (!ExportReady())
    return;
  QLabel* label = guiMain->labExportToFolder;
  label->setText(appInfo->RelativeToHome(FExportFolder));
  ShortenCaption(label);
  label->setToolTip(FExportFolder);
}

void THubMain::UpdateExportState() {
  if (!ExportReady())
    return;
  ShowExportFolder();
  const QString name = FExportFilestem + FExportExtension;
  const QString path = FExportFolder + QLatin1Char('/') + name;
  QCheckBox* overwrite = guiMain->chkExportOverwriteOption;
  // The writer's own test: a link whose target is gone is there to replace too.
  const bool exists = ExportTargetExists(LocalPath(path));
  if (exists) {
    overwrite->setEnabled(true);
    overwrite->setText(QStringLiteral("Overwrite existing ") + Literal(name));
  } else {
    overwrite->setEnabled(false);
    overwrite->setText(QStringLiteral("Overwrite"));
    // Reports the change, which runs this once more to the same result.
    overwrite->setChecked(false);
  }
  // The button follows its action, so the action is refused as well.
  actExport->setEnabled(!exists || overwrite->isChecked());
}

void THubMain::ShortenCaption(QLabel* label) {
  // Qt has no three-dimensional edge metric; the style's frame width is its
  // nearest counterpart.
  const int edge = label->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, label);
  const int avail = label->contentsRect().width() - 2 * edge;
  const QFontMetrics metrics = label->fontMetrics();
  const QString caption = label->text();
  if (metrics.horizontalAdvance(caption) <= avail)
    return;
  const QString ellipsis = QStringLiteral("…");
  // Cut positions in characters: never between the halves of a surrogate pair.
  QList<qsizetype> cuts;
  for (qsizetype i = 1; i < caption.size(); ++i)
    if (!caption[i].isLowSurrogate())
      cuts.append(i);
  const auto fits = [&](qsizetype cut) { return metrics.horizontalAdvance(ellipsis + caption.mid(cut)) <= avail; };
  // Dropping characters never widens the rest, so the first cut that fits
  // is found by halving instead of trying every one of a long path's cuts.
  qsizetype low = 0, high = cuts.size();
  while (low < high) {
    const qsizetype middle = (low + high) / 2;
    if (fits(cuts[middle]))
      high = middle;
    else
      low = middle + 1;
  }
  if (low < cuts.size())
    label->setText(ellipsis + caption.mid(cuts[low]));
}

void THubMain::actSetExportFilestemExecute() {
  Guarded([this] {
    if (!ExportReady())
      return;
    QString stem = guiMain->edtExportFilename->text();
    qsizetype first = 0, last = stem.size();
    while (first < last && stem[first].unicode() <= 32)
      ++first;
    while (last > first && stem[last - 1].unicode() <= 32)
      --last;
    stem = stem.mid(first, last - first);
    FExportFilestem = stem.isEmpty() ? QStringLiteral("Screen") : stem;
    UpdateExportState();
  });
}

void THubMain::actSetExportFolderExecute() {
  Guarded([this] {
    if (!ExportReady())
      return;
    // A folder not made yet opens the dialog at the nearest one that is.
    dlgChooseExportFolder->setDirectory(ExistingFolder(FExportFolder));
    if (ExecOverWindow(*dlgChooseExportFolder) != QDialog::Accepted || dlgChooseExportFolder->selectedFiles().isEmpty())
      return;
    SetExportFolder(dlgChooseExportFolder->selectedFiles().constFirst());
  });
}

void THubMain::actExportFolderExploreExecute() {
  Guarded([this] {
    // QFileInfo follows links.
    if (ExportReady() && QFileInfo(FExportFolder).isDir())
      QDesktopServices::openUrl(QUrl::fromLocalFile(FExportFolder));
  });
}

void THubMain::actExportExecute() {
  Guarded([this] {
    if (!ExportReady() || !converter)
      return;
    const QString path = TAppInfo::EndWithSlash(FExportFolder) + FExportFilestem + FExportExtension;
    {
      const TBusyCursor busy;
      TConversion conversion;
      conversion.Spectrum = ToWorkImage(guiMain->imgOutLeft->Picture());
      converter->LoadImage(conversion.Spectrum);
      conversion.Screen = converter->ScreenBytes();
      // A folder that cannot be made is reported by the write that follows.
      QDir().mkpath(FExportFolder);
      const std::string target = LocalPath(path);
      // Unticked, the box promised that no file is there: one that appeared
      // since is kept and reported rather than replaced unasked.
      const TOverwrite overwrite =
          guiMain->chkExportOverwriteOption->isChecked() ? TOverwrite::Replace : TOverwrite::Keep;
      try {
        WriteExport(target, conversion, FExportExtension.toStdString(), FLoaderFolder, overwrite);
      } catch (const std::exception& error) {
        UpdateExportState();
        // Every message names the file this export was writing.
        throw std::runtime_error(NamingFile(target, error.what()));
      }
    }
    UpdateExportState();
    guiMain->btnExport->setText(QStringLiteral("💫 Export"));
  });
}

// ---------------------------------------------------------------------------

void FreeApplicationObjects() {
  guiMain.reset();
  converter.reset();
  remapper.reset();
  paletteHub.reset();
  hubMain.reset();
  appInfo.reset();
}
