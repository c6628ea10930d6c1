/*
 * Runs the picture-to-screen conversion for the user interface: it owns the actions, file dialogs
 * and timers, the chosen settings and every picture the views show. A single-shot start-up timer
 * creates the global palette hub, remapper and converter; until then choices are only stored in
 * FSettings and the remap action does nothing. A loaded file is kept in two forms: a large working
 * copy for reframing and a screen-sized default. Framing and adjustments turn these into
 * FPictures.Original, and each change triggers actRemap. actRemap either shows a kept screen file
 * as it is, runs a conversion method, or runs the remap stage followed by the map stage. Settings
 * are read from an optional QSettings store and written back whenever a settings signal fires, and
 * export writes the current screen to a target whose overwrite state is kept in step with the
 * disk.
 */
#include "app/hub_main.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <algorithm>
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

// Shared globals: TMyRemapper dereferences hubMain without a check, and paletteHub, remapper and
// converter stay null until tmrStartupTimer runs, so every use here tests them first.
std::unique_ptr<THubMain> hubMain;
std::unique_ptr<TMyPaletteHub> paletteHub;
std::unique_ptr<TMyRemapper> remapper;
std::unique_ptr<TZxConvert> converter;

namespace {

// Start-up's choices: "Basic" and the best of all techniques.
constexpr int StartPalette = 1;
constexpr int StartTechnique = 6;

// A remapper that only renders: its settings change nothing else.
class TQuietRemapper : public TRemapper {
public:
  // TMyRemapper::Changed calls back into RemapperChanged, which triggers actRemap; this override
  // lets actRemapExecute set the palette on FMethodViews without starting another remap from
  // inside itself.
  void Changed() override {}
};

// A loaded file is kept for reframing with its shorter side at least this.
constexpr int WorkingSide = 768;
// The closest crop shows this many working pixels across.
constexpr double NarrowestCrop = 16.0;

}  // namespace

// ---------------------------------------------------------------------------

TMyPaletteHub::TMyPaletteHub() { AddBuiltinPalettes(*this); }

// ---------------------------------------------------------------------------

void TMyRemapper::Changed() { hubMain->RemapperChanged(); }

// The guide is built in a local first, so if RemapStage throws, the previous Guide stays in place.
void TMyRemapper::RemapSource() {
  TWorkImage guide;
  RemapStage(*this, hubMain->FPictures.Original, guide);
  hubMain->FPictures.Guide = std::move(guide);
}

// The setter is called only when the value differs, so choosing the current value changes nothing.
void TMyRemapper::SelectScreenType(int index) {
  if (index != ScreenType())
    SetScreenType(index);
}

// The palette is identified by its address inside paletteHub; RemapperChanged uses the same
// address to recover the index, so it must point into the hub and not at a copy.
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

// The owner becomes the action's QObject parent, so Qt deletes the action together with THubMain.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

// The dialog has no parent and is owned by the returned unique_ptr; ExecOverParent lends it a
// parent window only while it is shown.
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

// The start-up timer started in MakeTimers cannot fire before the event loop runs, so the fields
// set after it are always ready when tmrStartupTimer runs.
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
  // The four pictures are Original, Guide, Spectrum and BlackWhite, in the order the aggregate
  // declares them.
  FPictures = {first, first, first, first};
  FSource = FDefaultSource = first;
  FWorking = ToQImage(first);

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

// Start-up waits 500 ms and fires once; the hover timer repeats every 1750 ms and starts at once,
// so its first tick blanks the caption.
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
  // The guard's destructor clears the parent as soon as exec returns; otherwise a parent window
  // that closes would delete a dialog that the unique_ptr also deletes. Passing Qt::Dialog again
  // keeps the dialog a top-level window.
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
  // Stays empty until start-up creates paletteHub; ChoicesChanged then announces the filled list.
  QStringList names;
  if (paletteHub)
    for (std::size_t i = 0; i < paletteHub->Count(); ++i)
      names.append(QString::fromStdString((*paletteHub)[i].Name()));
  return names;
}

// The techniques are listed as the numbers 0 to TechniqueCount−1, and, like the palettes, only
// once paletteHub exists.
QStringList THubMain::TechniqueNames() const {
  QStringList names;
  if (paletteHub)
    for (int technique = 0; technique < TScrBlock::TechniqueCount; ++technique)
      names.append(QString::number(technique));
  return names;
}

// Copies the remapper's state back into FSettings. The palette index comes from a linear search by
// address and stays −1 when the remapper's palette is not in the hub; StoreSettings then leaves
// the stored palette alone.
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

// During start-up a freshly loaded screen file is kept; any later change of adjustment or framing
// drops it so that the decoded picture is converted instead.
void THubMain::DropKeptScreen() {
  if (FKeptScreen.Bytes.empty() || FStartingUp)
    return;
  FKeptScreen = {};
  SetPictureNote({});
}

// FRemapRuns tells whether choose() has already run a remap. For example, with a kept screen
// loaded, picking the palette already in use calls no setter; runs stays equal, so actRemap is
// triggered here and the decoded picture replaces the kept screen.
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

// Before start-up the value goes straight into FSettings; afterwards it goes through the
// remapper's select method, and FSettings is updated from the remapper's change notice instead.
void THubMain::Choose(int TLabSettings::*setting, int value, void (TMyRemapper::*select)(int)) {
  if (remapper) {
    (remapper.get()->*select)(value);
  } else if (value != FSettings.*setting) {
    FSettings.*setting = value;
    emit SettingsChanged();
  }
}

// A negative index, such as an empty combo box reports, is ignored.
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

// The technique is stored even before start-up. actSpectrumMap does not count as a run, so when a
// kept screen was dropped, UserChoice still follows with a full remap.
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

// An index outside ConversionMethods is ignored, which keeps Method()'s unchecked lookup in range.
void THubMain::SelectMethod(int index) {
  if (index < 0 || std::size_t(index) >= ConversionMethods().size())
    return;
  UserChoice([&] {
    if (index == FSettings.Method)
      return;
    FSettings.Method = index;
    actRemap->trigger();
    emit SettingsChanged();
  });
}

// Strength is clamped to 0–100 and triggers a remap only when the current method uses it; the
// value is saved either way.
void THubMain::SetStrength(int strength) {
  strength = std::clamp(strength, 0, 100);
  UserChoice([&] {
    if (strength == FSettings.Strength)
      return;
    FSettings.Strength = strength;
    MethodSettingChanged(Method().HasStrength);
  });
}

// Only the Small and Tv views are accepted.
void THubMain::SelectView(int view) {
  if (view != int(TMethodView::Small) && view != int(TMethodView::Tv))
    return;
  UserChoice([&] {
    if (view == FSettings.View)
      return;
    FSettings.View = view;
    MethodSettingChanged(Method().HasView);
  });
}

void THubMain::MethodSettingChanged(bool used) {
  if (used)
    actRemap->trigger();
  emit SettingsChanged();
}

// The lookup is unchecked: FSettings.Method must stay a valid index, which SelectMethod,
// UseSettingsStore and ResetToDefaults all ensure.
const TConversionMethod& THubMain::Method() const { return ConversionMethods()[std::size_t(FSettings.Method)]; }

TMethodSettings THubMain::MethodSettings() const {
  return {FSettings.Strength, SamplesPerDegree(TMethodView(FSettings.View))};
}

// FSource keeps the unadjusted picture, so each change of adjustment is applied afresh to it and
// never on top of an earlier adjustment.
void THubMain::SetOriginal(TWorkImage picture) {
  FSource = std::move(picture);
  FPictures.Original = FSource;
  Adjust(FPictures.Original, FAdjustments);
  emit OriginalChanged();
  actRemap->trigger();
}

// FWorking is the large copy that crops are cut from, and FDefaultSource is the screen-sized
// picture used when the framing is the default. Any crop is dropped, but Contain is kept.
void THubMain::SetLoaded(QImage working, TWorkImage source, TBytesEx kept) {
  FWorking = std::move(working);
  FDefaultSource = std::move(source);
  FFraming.Crop = {};
  FKeptScreen = std::move(kept);
  SetPictureNote(FKeptScreen.Bytes.empty() ? QString()
                                           : QStringLiteral("Spectrum screen: exports keep its 6912 bytes as they are; "
                                                            "the guide controls convert the decoded picture"));
  emit FramingChanged();
  Reframe();
}

// A null FWorking always falls back to the default source, whatever the framing is.
void THubMain::Reframe() {
  // The default framing is exactly what the loader made of the file.
  if (FFraming == TFraming{} || FWorking.isNull())
    SetOriginal(FDefaultSource);
  else
    SetOriginal(ToWorkImage(ScaleToScreen(FWorking, FFraming)));
}

// FSamples is indexed from zero, so sample n is stored at n−1; sample numbers outside
// 1..SampleCount are ignored.
void THubMain::SelectSample(int sample) {
  if (sample < 1 || sample > SampleCount)
    return;
  // Decoded once: a click on a thumbnail is as quick as the pipeline.
  std::optional<TWorkImage>& decoded = FSamples[std::size_t(sample - 1)];
  if (!decoded)
    decoded = ToWorkImage(SamplePicture(sample));
  SetLoaded(ToQImage(*decoded), *decoded);
}

// A picture that cannot be scaled re-runs the remap, which reproduces the previous result.
void THubMain::LoadPicture(const QImage& picture) {
  const QImage screen = ScaleToScreen(picture);
  if (screen.isNull())
    actRemap->trigger();
  else
    SetLoaded(picture.convertToFormat(QImage::Format_ARGB32), ToWorkImage(screen));
}

namespace {

bool IsScreenFile(const QString& path) {
  return QFileInfo(path).suffix().compare(QLatin1String("scr"), Qt::CaseInsensitive) == 0;
}

std::runtime_error LoadError(const QString& path, const TPictureLoad& load) {
  return std::runtime_error(NamingFile(QFile::encodeName(path).toStdString(), load.Message.toStdString()));
}

}  // namespace

// Unlike LoadPictureFile, any failure is thrown, whatever the file type.
void THubMain::OpenStartPicture(const QString& path) {
  Guarded([&] {
    const TPictureLoad load = ReadScaledPicture(path);
    if (!load.Ok())
      throw LoadError(path, load);
    SetLoadedFile(path, load);
  });
}

void THubMain::LoadPictureFile(const QString& path) {
  const TPictureLoad load = ReadScaledPicture(path);
  // A file that fails to load reproduces the previous result.
  if (!load.Ok()) {
    actRemap->trigger();
    // A .scr that is no screen is worth a word; other files stay silent.
    if (IsScreenFile(path))
      throw LoadError(path, load);
    return;
  }
  SetLoadedFile(path, load);
}

// The working copy is read with its shorter side at least WorkingSide. If that read fails, the
// loaded picture itself becomes the working copy, so reframing still works at a lower resolution.
void THubMain::SetLoadedFile(const QString& path, const TPictureLoad& load) {
  // A screen is shown as it is, never re-cropped from a larger copy.
  if (!load.Screen.Bytes.empty()) {
    SetLoaded(load.Picture, ToWorkImage(load.Picture), load.Screen);
    return;
  }
  QSize size;
  TPictureLoad working = ReadWorkingPicture(path, WorkingSide, size);
  SetLoaded(working.Ok() ? std::move(working.Picture) : load.Picture, ToWorkImage(load.Picture));
  // A cut-off photo still shows what arrived; the note says so without
  // stopping anyone.
  if (load.Damaged)
    SetPictureNote(QStringLiteral("Damaged picture: only part of it could be read"));
}

// The kept screen is dropped before SetOriginal, so the remap it triggers converts the adjusted
// picture.
void THubMain::SetAdjustments(const TAdjustments& adjustments) {
  if (adjustments == FAdjustments)
    return;
  DropKeptScreen();
  FAdjustments = adjustments;
  emit AdjustmentsChanged();
  SetOriginal(FSource);
}

// Switching between contain and cover also clears any crop, since crops are measured against the
// default framing.
void THubMain::SetContain(bool contain) {
  if (contain == FFraming.Contain)
    return;
  DropKeptScreen();
  FFraming = {contain, {}};
  emit FramingChanged();
  Reframe();
}

// An explicit crop is returned as it is; otherwise this computes the default crop. For example,
// were the screen 256×192, a 1536×768 picture would give fx=1/6 and fy=1/4. Cover takes 1/4,
// giving a 1024×768 crop at x=256. Contain takes 1/6, giving 1536×1152, which is centred so that
// y=−192.
QRectF THubMain::ShownCrop() const {
  if (!FFraming.Crop.isEmpty() || FWorking.isNull())
    return FFraming.Crop;
  const QSizeF size = FWorking.size();
  const double fx = TWorkImage::ScreenWidth / size.width(), fy = TWorkImage::ScreenHeight / size.height();
  const double scale = FFraming.Contain ? std::min(fx, fy) : std::max(fx, fy);
  QRectF crop(0, 0, TWorkImage::ScreenWidth / scale, TWorkImage::ScreenHeight / scale);
  crop.moveCenter(QRectF(QPointF(0, 0), size).center());
  return crop;
}

// Crop is cleared first so that ShownCrop returns the widest default framing. For example, with a
// default width of 1024, a requested width of 8 is clamped to scale 16/1024, giving a 16-pixel
// crop about the same centre.
void THubMain::SetCrop(QRectF crop) {
  if (FWorking.isNull())
    return;
  // Never wider than the default framing, nor closer than the narrowest crop.
  FFraming.Crop = {};
  const QRectF widest = ShownCrop();
  const double scale = std::clamp(crop.width() / widest.width(), NarrowestCrop / widest.width(), 1.0);
  const QPointF centre = crop.center();
  crop.setSize(widest.size() * scale);
  crop.moveCenter(centre);
  // Inside the picture on each axis it fits; centred on another.
  const QRectF picture(QPointF(0, 0), QSizeF(FWorking.size()));
  // When the crop is at least as long as the picture on an axis, it is centred, giving a negative
  // or zero offset; otherwise it is clamped so that it stays inside the picture.
  const auto keep = [](double at, double length, double limit) {
    return length >= limit ? (limit - length) / 2 : std::clamp(at, 0.0, limit - length);
  };
  crop.moveTo(keep(crop.x(), crop.width(), picture.width()), keep(crop.y(), crop.height(), picture.height()));
  DropKeptScreen();
  // A crop equal to the default is stored as empty, so Reframe uses the loader's own picture.
  FFraming.Crop = crop == widest ? QRectF() : crop;
  emit FramingChanged();
  Reframe();
}

// Screen pixels are turned into working pixels at crop.width()/ScreenWidth each. The sign is
// negated so that dragging right moves the crop left and the picture follows the pointer.
void THubMain::MoveCrop(QPointF screenPixels) {
  const QRectF crop = ShownCrop();
  SetCrop(crop.translated(-screenPixels * crop.width() / TWorkImage::ScreenWidth));
}

// The working point under screenPoint stays fixed. For example, with factor 2 and the anchor 100
// px right of the crop's left edge, the new left edge is 50 px left of the anchor and the width
// halves. A factor above 1 zooms in.
void THubMain::ZoomCrop(double factor, QPointF screenPoint) {
  const QRectF crop = ShownCrop();
  if (factor <= 0 || crop.isEmpty())
    return;
  const QPointF anchor = crop.topLeft() + screenPoint * crop.width() / TWorkImage::ScreenWidth;
  SetCrop(QRectF(anchor - (anchor - crop.topLeft()) / factor, crop.size() / factor));
}

void THubMain::ResetCrop() {
  if (FFraming.Crop.isEmpty())
    return;
  FFraming.Crop = {};
  emit FramingChanged();
  Reframe();
}

// The zoom is clamped to 0–8, and only a change is announced.
void THubMain::SetViewZoom(int zoom) {
  zoom = std::clamp(zoom, 0, 8);
  if (zoom == FViewZoom)
    return;
  FViewZoom = zoom;
  emit ViewChanged();
}

void THubMain::SetCellGrid(bool on) {
  if (on == FCellGrid)
    return;
  FCellGrid = on;
  emit ViewChanged();
}

// ---------------------------------------------------------------------------
// Remembered settings

void THubMain::UseSettingsStore(std::unique_ptr<QSettings> store) {
  FStore = std::move(store);
  if (!FStore)
    return;
  QSettings& s = *FStore;
  const auto number = [&s](const char* key, int fallback) { return s.value(QLatin1String(key), fallback).toInt(); };
  FStartPalette = number("lab/palette", StartPalette);
  FStartTechnique = number("lab/technique", StartTechnique);
  if (remapper) {
    SelectPalette(FStartPalette);
    SelectTechnique(FStartTechnique);
  }
  // A method or view the store does not know is the default one.
  const auto method = [&s](const char* key) {
    const TConversionMethod* found = FindConversionMethod(s.value(QLatin1String(key)).toString().toStdString());
    return found ? int(found - ConversionMethods().data()) : 0;
  };
  const auto view = [&s](const char* key) {
    return int(FindView(s.value(QLatin1String(key)).toString().toStdString()).value_or(TMethodView::Small));
  };
  // −1 marks a missing value; a missing or out-of-range strength keeps the current one.
  const int strength = number("lab/strength", -1);
  if (strength >= 0 && strength <= 100)
    SetStrength(strength);
  SelectView(view("lab/view"));
  SelectMethod(method("lab/method"));
  // Stored numbers are clamped: screen type to 0–3, tone to 0–4 and tune to 0–255.
  SelectScreenType(std::clamp(number("lab/screenType", 0), 0, 3));
  SelectTone(std::clamp(number("lab/tone", 1), 0, 4));
  SetTune(std::clamp(number("lab/tune", 100), 0, 255));
  TAdjustments a;
  a.Brightness = std::clamp(number("adjust/brightness", 0), TAdjustments::Min, TAdjustments::Max);
  a.Contrast = std::clamp(number("adjust/contrast", 0), TAdjustments::Min, TAdjustments::Max);
  a.Saturation = std::clamp(number("adjust/saturation", 0), TAdjustments::Min, TAdjustments::Max);
  a.Gamma = std::clamp(s.value(QStringLiteral("adjust/gamma"), 1.0).toDouble(), TAdjustments::MinGamma,
                       TAdjustments::MaxGamma);
  a.AutoLevels = s.value(QStringLiteral("adjust/autoLevels"), false).toBool();
  SetAdjustments(a);
  SetContain(s.value(QStringLiteral("framing/contain"), false).toBool());
  SetViewZoom(number("view/zoom", 0));
  SetCellGrid(s.value(QStringLiteral("view/cellGrid"), false).toBool());
  SetExportFolder(s.value(QStringLiteral("export/folder"), FExportFolder).toString());
  SetExportFilename(s.value(QStringLiteral("export/filename"), FExportFilename).toString());
  SetExportExtension(s.value(QStringLiteral("export/format"), FExportExtension).toString());
  for (const auto signal : {&THubMain::SettingsChanged, &THubMain::AdjustmentsChanged, &THubMain::FramingChanged,
                            &THubMain::ExportSettingsChanged, &THubMain::ViewChanged})
    connect(this, signal, this, &THubMain::StoreSettings, Qt::UniqueConnection);
}

// Negative palette, technique and strength values mean "not set" and are not written, so the
// stored value stays. Method and view are stored by name and read back through
// FindConversionMethod and FindView, with unknown names falling back to the defaults.
void THubMain::StoreSettings() {
  if (!FStore)
    return;
  QSettings& s = *FStore;
  if (FSettings.Palette >= 0)
    s.setValue(QStringLiteral("lab/palette"), FSettings.Palette);
  if (FSettings.Technique >= 0)
    s.setValue(QStringLiteral("lab/technique"), FSettings.Technique);
  s.setValue(QStringLiteral("lab/screenType"), FSettings.ScreenType);
  s.setValue(QStringLiteral("lab/tone"), FSettings.Tone);
  s.setValue(QStringLiteral("lab/tune"), FSettings.Tune);
  s.setValue(QStringLiteral("lab/method"), QString::fromLatin1(Method().Name));
  if (FSettings.Strength >= 0)
    s.setValue(QStringLiteral("lab/strength"), FSettings.Strength);
  s.setValue(QStringLiteral("lab/view"), QString::fromLatin1(ViewName(TMethodView(FSettings.View))));
  s.setValue(QStringLiteral("adjust/brightness"), FAdjustments.Brightness);
  s.setValue(QStringLiteral("adjust/contrast"), FAdjustments.Contrast);
  s.setValue(QStringLiteral("adjust/saturation"), FAdjustments.Saturation);
  s.setValue(QStringLiteral("adjust/gamma"), FAdjustments.Gamma);
  s.setValue(QStringLiteral("adjust/autoLevels"), FAdjustments.AutoLevels);
  s.setValue(QStringLiteral("framing/contain"), FFraming.Contain);
  s.setValue(QStringLiteral("view/zoom"), FViewZoom);
  s.setValue(QStringLiteral("view/cellGrid"), FCellGrid);
  s.setValue(QStringLiteral("export/folder"), FExportFolder);
  s.setValue(QStringLiteral("export/filename"), FExportFilename);
  s.setValue(QStringLiteral("export/format"), FExportExtension);
}

// Strength is set to −1 directly, below SetStrength's clamp, so StoreSettings skips it. Each
// setter below can write to the store through the connected signals; the final clear() wipes all
// of those writes.
void THubMain::ResetToDefaults() {
  FStartPalette = StartPalette;
  FStartTechnique = StartTechnique;
  if (remapper) {
    SelectPalette(StartPalette);
    SelectTechnique(StartTechnique);
  }
  FSettings.Strength = -1;
  FSettings.View = int(TMethodView::Small);
  SelectMethod(0);
  emit SettingsChanged();
  SelectScreenType(0);
  SelectTone(1);
  SetTune(100);
  SetAdjustments({});
  SetContain(false);
  SetViewZoom(0);
  SetCellGrid(false);
  SetExportFolder(appInfo->DocumentsFolder + QStringLiteral("Tessellon"));
  SetExportFilename(QStringLiteral("Screen"));
  // The first format of export page 0 is the default extension.
  SetExportExtension(QLatin1String(ExportFormats[0][0]));
  if (FStore)
    FStore->clear();
}

void THubMain::SetPictureNote(const QString& note) {
  if (note == FPictureNote)
    return;
  FPictureNote = note;
  emit PictureNoteChanged(FPictureNote);
}

// Each call counts as a run for UserChoice. There are three paths: a kept screen is decoded as it
// is, a conversion method makes all pictures and its own screen bytes, or the remap stage builds
// the guide and actSpectrumMap then builds the screen pictures.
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
    if (const std::optional<TMethod> method = Method().Method) {
      if (!FMethodViews)
        FMethodViews = std::make_unique<TQuietRemapper>();
      FMethodViews->SetPalette(remapper->Palette());
      TConversion made = MethodConversion(*method, MethodSettings(), *FMethodViews, FPictures.Original);
      FPictures.Guide = std::move(made.Guide);
      FPictures.Spectrum = std::move(made.Spectrum);
      FPictures.BlackWhite = std::move(made.BlackWhite);
      FMethodScreen = std::move(made.Screen);
      emit GuideChanged();
      emit ScreenChanged();
      return;
    }
    // Clearing the method's bytes makes export encode the mapped Spectrum picture afresh.
    FMethodScreen = {};
    remapper->RemapSource();
    emit GuideChanged();
    actSpectrumMap->trigger();
  });
}

void THubMain::actSpectrumMapExecute() {
  Guarded([this] {
    // A method makes its screen without the map stage.
    if (!remapper || !remapper->Palette() || !FKeptScreen.Bytes.empty() || Method().Method)
      return;
    // The stage leaves a picture alone when the screen type has no use for
    // it, and a failure leaves both as they were.
    TWorkImage spectrum = FPictures.Spectrum;
    TWorkImage blackWhite = FPictures.BlackWhite;
    if (!MapStage(FSettings.Technique, *remapper, FPictures.Guide, spectrum, blackWhite))
      return;
    FPictures.Spectrum = std::move(spectrum);
    FPictures.BlackWhite = std::move(blackWhite);
    FMethodScreen = {};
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

// paletteHub is created first, so SelectPalette can find the stored index.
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
    SelectPalette(FStartPalette);
    SelectTechnique(FStartTechnique);
    FStartingUp = false;
    actRemap->trigger();
    // Export checks run only from here on, once the converter exists.
    FExportReady = true;
    UpdateExportState();
  });
}

void THubMain::tmrHoverPeriodTimer() {
  tmrHoverPeriod->stop();
  emit HoverCaptionChanged(QStringLiteral(" "));
}

// Restarting the timer keeps a caption on screen for 1750 ms after the last hover; then it becomes
// a single space.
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

// Converts to the platform's local 8-bit file-name encoding.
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

// Neither page nor FPageFormat[page] is checked; callers pass a page in 0..ExportPageCount−1.
QString THubMain::ExportPageFormat(int page) const {
  return QString::fromLatin1(ExportFormats[page][FPageFormat[page]]);
}

QString THubMain::TargetPath() const { return FExportFolder + QLatin1Char('/') + TargetName(); }

// A tick counts only for the exact cleaned path it was given for; changing the folder, name or
// extension voids it.
bool THubMain::OverwriteTicked() const {
  return !FOverwritePath.isEmpty() && FOverwritePath == QDir::cleanPath(TargetPath());
}

void THubMain::SetExportFolder(const QString& folder) {
  FExportFolder = folder;
  emit ExportSettingsChanged();
  UpdateExportState();
}

// Every page and format is searched, and the last match selects the page. An extension not in the
// table is still stored, but the page and format stay as they were.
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

// Filename and stem are kept apart: the stem action derives the usable stem from the typed text.
void THubMain::SetExportFilename(const QString& typed) {
  FExportFilename = typed;
  actSetExportFilestem->trigger();
}

void THubMain::SetExportOverwrite(bool ticked) {
  // Ticking records the overwrite only while the target exists; otherwise the tick is dropped.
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

// Trims characters with codes up to 32, that is spaces and control characters, from both ends; "
// pic\t" becomes "pic", and text that is only blanks becomes "Screen".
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

// Only an existing folder is opened; a missing one is ignored without a message.
void THubMain::actExportFolderExploreExecute() {
  Guarded([this] {
    // QFileInfo follows links.
    if (QFileInfo(FExportFolder).isDir())
      QDesktopServices::openUrl(QUrl::fromLocalFile(FExportFolder));
  });
}

// The screen bytes come from the kept file first, then from the method's screen, and otherwise
// from encoding the Spectrum picture with the converter.
void THubMain::actExportExecute() {
  Guarded([this] {
    if (!FExportReady || !converter)
      return;
    const QString path = TAppInfo::EndWithSlash(FExportFolder) + FExportFilestem + FExportExtension;
    {
      // The inner scope restores the cursor before the state update and the Exported signal, and
      // also when an error unwinds.
      const TBusyCursor busy;
      TConversion conversion;
      conversion.Spectrum = FPictures.Spectrum;
      if (!FKeptScreen.Bytes.empty()) {
        conversion.Screen = FKeptScreen;
      } else if (!FMethodScreen.Bytes.empty()) {
        // The bytes the method made, not a new encoding of their picture.
        conversion.Screen = FMethodScreen;
      } else {
        converter->LoadImage(conversion.Spectrum);
        conversion.Screen = converter->ScreenBytes();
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
        // The state is refreshed before rethrowing, since a failed write may still have created
        // the file.
        UpdateExportState();
        // Every message names the file this export was writing.
        throw std::runtime_error(NamingFile(target, error.what()));
      }
    }
    // After a successful write the target exists, so a new export needs the overwrite box ticked
    // again.
    UpdateExportState();
    emit Exported();
  });
}
