// The export of the real window, headless: the Export page driven as a user
// drives it, the files compared with what the command-line converter writes
// for the same picture and settings, and the faults an export can meet.
// HOME is a fresh temporary folder for every test, so the default export
// folder is its Documents/Tessellon.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include "app/app_info.h"
#include "app/application.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "io/program_folder.h"
#include "picture/export_writer.h"
#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "picture/sample_pictures.h"
#include "screen/conversion.h"
#include "screen/method_choice.h"
#include "screen/methods.h"
#include "screen/zxconvert.h"
#include "widgets/image_view.h"
#include "widgets/tab_bar.h"

namespace {

const QString KConverter = QStringLiteral(TESSELLON_BINARY_DIR "/bin/tessellon-convert");

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The writer's temporary files are hidden names beside the target.
QStringList Leftovers(const QString& folder) {
  const QStringList hidden = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList left;
  for (const QString& name : hidden)
    if (name.startsWith(QLatin1Char('.')))
      left.append(name);
  return left;
}

// A private mount namespace for this process, where the tests mount a small
// tmpfs and read-only bind mounts that nobody else sees. False where the
// kernel refuses (no privilege): the faults are then simulated otherwise.
bool PrivateMounts() {
  static const bool ok =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return ok;
}

// A mount of this test, undone however the test ends.
class TMount {
public:
  explicit TMount(QByteArray point) : FPoint(std::move(point)) {}
  ~TMount() { ::umount2(FPoint.constData(), MNT_DETACH); }
  TMount(const TMount&) = delete;
  TMount& operator=(const TMount&) = delete;
  const char* Point() const { return FPoint.constData(); }

private:
  QByteArray FPoint;
};

// An error dialog the window showed: its text, and whether the busy cursor
// was still up while it showed.
struct TDialog {
  QString Text;
  bool Busy = false;
};

class ExportTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid() && FScratch.isValid());
    FOldHome = qgetenv("HOME");
    FOldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(FHome.path()));
    // Without a user-dirs file the documents folder is HOME/Documents.
    qunsetenv("XDG_CONFIG_HOME");

    CreateApplicationObjects();
    // Start-up runs when the test says, not when a loaded machine lets the
    // half-second timer fire inside the early choices.
    hubMain->tmrStartup->stop();
    guiMain->show();
    // The Export page, laid out, as a user sees it.
    guiMain->tabPersona->SetTabIndex(1);
    Settle();

    // Every message box is read and closed, so none can stall a test.
    FWatch.setInterval(10);
    QObject::connect(&FWatch, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        FDialogs.push_back({box->text(), QApplication::overrideCursor() != nullptr});
        box->done(QMessageBox::Ok);
      }
    });
    FWatch.start();

    BeforeStartUp();
    hubMain->tmrStartupTimer();
    ASSERT_EQ(appInfo->DocumentsFolder, FHome.path() + QStringLiteral("/Documents/"));
  }

  void TearDown() override {
    FWatch.stop();
    FreeApplicationObjects();
    qputenv("HOME", FOldHome);
    if (FOldConfig.isNull())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", FOldConfig);
    for (const QString& dialog : Dialogs())
      ADD_FAILURE() << "unexpected dialog: " << qPrintable(dialog);
  }

  // What a user does in the half second before start-up.
  virtual void BeforeStartUp() {}

  static void Settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }

  QString DefaultFolder() const { return FHome.path() + QStringLiteral("/Documents/Tessellon"); }

  void Export() { QTest::mouseClick(guiMain->btnExport, Qt::LeftButton); }

  // The dialogs shown since the last call.
  QStringList Dialogs() {
    QStringList texts;
    for (const TDialog& dialog : FDialogs)
      texts.append(dialog.Text);
    FDialogs.clear();
    return texts;
  }

  // The one error dialog an export showed, checked to have shown with the
  // normal cursor back.
  QString ErrorShown() {
    EXPECT_EQ(FDialogs.size(), 1u);
    if (FDialogs.empty())
      return {};
    const TDialog dialog = FDialogs.front();
    FDialogs.clear();
    EXPECT_FALSE(dialog.Busy) << "busy cursor under the error dialog";
    return dialog.Text;
  }

  // The folder picked in "Select Export Folder" as a user types it; the
  // folder the dialog opened at.
  QString PickFolder(const QString& path) {
    QFileDialog* dialog = hubMain->dlgChooseExportFolder.get();
    QString openedAt;
    QTimer::singleShot(0, dialog, [dialog, path, &openedAt] {
      openedAt = dialog->directory().absolutePath();
      if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::mouseClick(guiMain->btnChooseExportFolder, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    return openedAt;
  }

  // A format chosen as a user does: its page, then its button.
  void ChooseFormat(const QString& extension) {
    struct TFormat {
      const char* Extension;
      int Page;
      QRadioButton* TguiMain::*Button;
    };
    static const TFormat formats[] = {{".asm", 0, &TguiMain::radExportAsm}, {".bin", 0, &TguiMain::radExportBinary},
                                      {".png", 0, &TguiMain::radExportPng}, {".tap", 1, &TguiMain::radExportTap},
                                      {".tzx", 1, &TguiMain::radExportTzx}, {".wav", 1, &TguiMain::radExportWav},
                                      {".z80", 1, &TguiMain::radExportZ80}};
    for (const TFormat& format : formats)
      if (extension == QLatin1String(format.Extension)) {
        guiMain->tabSaveAs->SetTabIndex(format.Page);
        ClickIndicator(guiMain.get()->*format.Button);
      }
    ASSERT_EQ(hubMain->ExportExtension(), extension);
  }

  // What the command-line converter writes for the sample and settings.
  QByteArray ConverterOutput(int sample, const QStringList& settings, const QString& extension) {
    const QString out = FScratch.filePath(QStringLiteral("converter%1").arg(extension));
    QFile::remove(out);
    QProcess converter;
    converter.start(KConverter, settings + QStringList{QStringLiteral("sample:%1").arg(sample), out});
    EXPECT_TRUE(converter.waitForFinished(60000));
    EXPECT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    return ReadAll(out);
  }

  // Each format exported from the window equals the converter's file for the
  // sample and settings.
  void ExpectFormatsLikeTheConverter(std::initializer_list<const char*> formats, int sample,
                                     const QStringList& settings) {
    for (const char* format : formats) {
      const QString extension = QString::fromLatin1(format);
      ChooseFormat(extension);
      Export();
      const QByteArray written = ReadAll(DefaultFolder() + QStringLiteral("/Screen") + extension);
      EXPECT_FALSE(written.isEmpty()) << format;
      EXPECT_TRUE(written == ConverterOutput(sample, settings, extension)) << format << ": differs from the converter";
    }
  }

  // The shared writer's file for the first sample at the start-up settings.
  QByteArray StartUpExport(const QString& extension) {
    const TConversion conversion = Convert(ToWorkImage(SamplePicture(1)), {});
    const QString out = FScratch.filePath(QStringLiteral("expected%1").arg(extension));
    WriteExport(QFile::encodeName(out).toStdString(), conversion, extension.toStdString(), LoaderFolder(),
                TOverwrite::Replace);
    return ReadAll(out);
  }

  void ExpectProtection(const QString& caption, bool boxEnabled, bool boxChecked, bool exportEnabled,
                        const char* when) {
    EXPECT_EQ(guiMain->chkExportOverwriteOption->text(), caption) << when;
    EXPECT_EQ(guiMain->chkExportOverwriteOption->isEnabled(), boxEnabled) << when;
    EXPECT_EQ(guiMain->chkExportOverwriteOption->isChecked(), boxChecked) << when;
    EXPECT_EQ(guiMain->btnExport->isEnabled(), exportEnabled) << when;
  }

  // A click on a check box's or radio button's indicator, at its left.
  static void ClickIndicator(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }

  void Tick() { ClickIndicator(guiMain->chkExportOverwriteOption); }

  QTemporaryDir FHome;
  QTemporaryDir FScratch;
  QByteArray FOldHome, FOldConfig;
  QTimer FWatch;
  std::vector<TDialog> FDialogs;
};

// ---- Start-up, the first export and the overwrite protection ---------------------

TEST_F(ExportTest, StartUpOffersANewFileInDocumentsTessellon) {
  EXPECT_EQ(hubMain->ExportFolder(), DefaultFolder());
  EXPECT_EQ(hubMain->ExportFilestem(), QStringLiteral("Screen"));
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".asm"));
  EXPECT_EQ(guiMain->labExportToFolder->text(), QStringLiteral("Documents/Tessellon"));
  ExpectProtection(QStringLiteral("Overwrite"), false, false, true, "at start-up");
  EXPECT_EQ(guiMain->btnExport->text(), QStringLiteral("🏹 Export"));
  // Only the first export makes the folder.
  EXPECT_FALSE(QFileInfo::exists(DefaultFolder()));
}

TEST_F(ExportTest, ExportWritesTheScreenAndProtectsItUntilTheBoxIsTicked) {
  const QString path = DefaultFolder() + QStringLiteral("/Screen.asm");
  Export();
  EXPECT_EQ(ReadAll(path), StartUpExport(QStringLiteral(".asm")));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "after the export");
  EXPECT_EQ(guiMain->btnExport->text(), QStringLiteral("💫 Export"));
  EXPECT_EQ(hubMain->actExport->text(), QStringLiteral("🏹 Export"));

  // A disabled Export writes nothing.
  ASSERT_TRUE(WriteAll(path, "mine"));
  Export();
  EXPECT_EQ(ReadAll(path), QByteArray("mine"));

  Tick();
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, true, true, "ticked");
  Export();
  EXPECT_EQ(ReadAll(path), StartUpExport(QStringLiteral(".asm")));
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, true, true, "after replacing");
  EXPECT_EQ(guiMain->btnExport->text(), QStringLiteral("💫 Export"));
  Tick();
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "unticked");
  EXPECT_TRUE(Leftovers(DefaultFolder()).isEmpty()) << qPrintable(Leftovers(DefaultFolder()).join(' '));
}

TEST_F(ExportTest, AFileThatAppearedSinceTheCheckIsKeptUnlessTheBoxIsTicked) {
  // The box said "Overwrite" (no file); another program writes one before the click.
  ASSERT_TRUE(QDir().mkpath(DefaultFolder()));
  const QString path = DefaultFolder() + QStringLiteral("/Screen.asm");
  ASSERT_TRUE(WriteAll(path, "someone else's"));
  ASSERT_TRUE(guiMain->btnExport->isEnabled());
  Export();
  EXPECT_TRUE(ErrorShown().contains(path));
  EXPECT_EQ(ReadAll(path), QByteArray("someone else's"));
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "after the refusal");
  EXPECT_TRUE(Leftovers(DefaultFolder()).isEmpty()) << qPrintable(Leftovers(DefaultFolder()).join(' '));
}

TEST_F(ExportTest, ALinkWhoseTargetIsGoneIsOfferedForOverwriting) {
  ASSERT_TRUE(QDir().mkpath(DefaultFolder()));
  const QString path = DefaultFolder() + QStringLiteral("/Screen.asm");
  ASSERT_TRUE(QFile::link(FScratch.filePath(QStringLiteral("gone")), path));
  hubMain->UpdateExportState();
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "a dangling link");
  Tick();
  Export();
  EXPECT_TRUE(Dialogs().isEmpty());
  EXPECT_EQ(ReadAll(path), StartUpExport(QStringLiteral(".asm")));
}

TEST_F(ExportTest, ChangingTheFormatWeighsTheProtectionForTheNewName) {
  Export();
  Tick();
  ChooseFormat(QStringLiteral(".bin"));
  ExpectProtection(QStringLiteral("Overwrite"), false, false, true, "Screen.bin is new");
  Export();
  EXPECT_EQ(ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin")).size(), 6912);
  ExpectProtection(QStringLiteral("Overwrite existing Screen.bin"), true, false, false, "Screen.bin written");
  // The tick went with the old name.
  ChooseFormat(QStringLiteral(".asm"));
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "back to Screen.asm");
}

// A tick to replace one file never replaces another: whatever changes the
// target, the box is unticked and Export refused until the user ticks for
// the new file.
TEST_F(ExportTest, TheOverwriteTickNeverCarriesOverToAnotherFile) {
  const QString other = FScratch.filePath(QStringLiteral("Other"));
  ASSERT_TRUE(QDir().mkpath(DefaultFolder()) && QDir().mkpath(other));
  const QStringList existing = {DefaultFolder() + QStringLiteral("/Screen.asm"),
                                DefaultFolder() + QStringLiteral("/Screen.bin"),
                                DefaultFolder() + QStringLiteral("/Title.asm"), other + QStringLiteral("/Screen.asm")};
  for (const QString& path : existing)
    ASSERT_TRUE(WriteAll(path, "mine"));
  hubMain->UpdateExportState();

  struct TCase {
    const char* Name;
    const char* Target;  // the file the change leads to
    std::function<void()> Change;
    std::function<void()> Back;
  };
  const TCase cases[] = {
      {"another format", "Screen.bin", [this] { ChooseFormat(QStringLiteral(".bin")); },
       [this] { ChooseFormat(QStringLiteral(".asm")); }},
      {"another folder holding the same name", "Screen.asm", [this, other] { PickFolder(other); },
       [this] { PickFolder(DefaultFolder()); }},
      {"a typed name that exists", "Title.asm",
       [] {
         guiMain->edtExportFilename->clear();
         QTest::keyClicks(guiMain->edtExportFilename, QStringLiteral("Title"));
       },
       [] { guiMain->edtExportFilename->setText(QStringLiteral("Screen")); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tick();
    ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, true, true, "ticked for Screen.asm");
    c.Change();
    const QString caption = QStringLiteral("Overwrite existing ") + QString::fromLatin1(c.Target);
    ExpectProtection(caption, true, false, false, "after the change");
    Export();
    for (const QString& path : existing)
      EXPECT_EQ(ReadAll(path), QByteArray("mine")) << qPrintable(path);
    // Back at the first file the tick is gone as well.
    c.Back();
    ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "back at Screen.asm");
  }
  EXPECT_TRUE(Dialogs().isEmpty());
}

// What a user sets in the half second before start-up holds after it: the
// controls still show it, and the conversion and the export use it.
class EarlyChoicesTest : public ExportTest {
protected:
  void BeforeStartUp() override {
    // The palette bar holds placeholders until start-up has made the palettes.
    EXPECT_FALSE(guiMain->tabPalettes->isEnabled());
    guiMain->tabTargetScreenType->SetTabIndex(1);
    guiMain->trkTone->setValue(3);
    guiMain->trkTune->setValue(60);
    QTest::mouseClick(guiMain->Thumbnail(3), Qt::LeftButton);
    guiMain->tabSaveAs->SetTabIndex(1);
    Settle();
    ClickIndicator(guiMain->radExportTzx);
    guiMain->edtExportFilename->clear();
    QTest::keyClicks(guiMain->edtExportFilename, QStringLiteral("Early"));
  }
};

TEST_F(EarlyChoicesTest, HoldAfterStartUp) {
  EXPECT_EQ(guiMain->tabTargetScreenType->TabIndex(), 1);
  EXPECT_EQ(guiMain->trkTone->value(), 3);
  EXPECT_EQ(guiMain->trkTune->value(), 60);
  EXPECT_TRUE(guiMain->tabPalettes->isEnabled());
  EXPECT_EQ(guiMain->tabPalettes->TabIndex(), 1);
  EXPECT_EQ(guiMain->tabSaveAs->TabIndex(), 1);
  EXPECT_TRUE(guiMain->radExportTzx->isChecked());
  EXPECT_EQ(guiMain->edtExportFilename->text(), QStringLiteral("Early"));
  ExpectProtection(QStringLiteral("Overwrite"), false, false, true, "after start-up");

  ASSERT_TRUE(remapper);
  EXPECT_EQ(remapper->ScreenType(), 1);
  EXPECT_EQ(remapper->Tone(), 3);
  EXPECT_EQ(remapper->Tune(), 60);
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".tzx"));
  EXPECT_EQ(hubMain->ExportFilestem(), QStringLiteral("Early"));
  Export();
  const QStringList settings = {QStringLiteral("--screen-type"), QStringLiteral("1"),
                                QStringLiteral("--tone"),        QStringLiteral("3"),
                                QStringLiteral("--tune"),        QStringLiteral("60")};
  EXPECT_TRUE(ReadAll(DefaultFolder() + QStringLiteral("/Early.tzx")) ==
              ConverterOutput(TguiMain::ThumbnailSample(3), settings, QStringLiteral(".tzx")))
      << "the export differs from the converter's for the settings shown";
}

// The user's own formats and pictures: every format equals the converter's
// file for the same sample and settings.
TEST_F(ExportTest, EveryFormatEqualsTheCommandLineConverter) {
  QTest::mouseClick(guiMain->Thumbnail(3), Qt::LeftButton);
  guiMain->tabPalettes->SetTabIndex(4);
  guiMain->trkTone->setValue(3);
  guiMain->trkTune->setValue(60);
  const int sample = TguiMain::ThumbnailSample(3);
  const QStringList settings = {QStringLiteral("--palette"), QStringLiteral("Luna"),   QStringLiteral("--tone"),
                                QStringLiteral("3"),         QStringLiteral("--tune"), QStringLiteral("60")};
  ExpectFormatsLikeTheConverter({".asm", ".bin", ".png", ".tap", ".tzx", ".wav", ".z80"}, sample, settings);
  // The picture file holds the "ZX Spectrum" view exactly.
  const QImage png(DefaultFolder() + QStringLiteral("/Screen.png"));
  EXPECT_TRUE(ToWorkImage(png) == ToWorkImage(guiMain->imgOutLeft->Picture()));
  EXPECT_TRUE(Dialogs().isEmpty());
}

// With a method chosen every format holds the method's screen.
TEST_F(ExportTest, AMethodsOwnBytesGoIntoEveryFormat) {
  QTest::mouseClick(guiMain->Thumbnail(5), Qt::LeftButton);
  guiMain->tabPalettes->SetTabIndex(2);
  const auto methods = ConversionMethods();
  const auto floyd = std::ranges::find(methods, std::optional(TMethod::FloydSteinberg), &TConversionMethod::Method);
  guiMain->cbxMethod->setCurrentIndex(int(floyd - methods.begin()));
  guiMain->trkStrength->setValue(60);
  const int sample = TguiMain::ThumbnailSample(5);

  ChooseFormat(QStringLiteral(".bin"));
  Export();
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  const TBytesEx screen =
      ConvertByMethod(TMethod::FloydSteinberg, ToWorkImage(SamplePicture(sample)), hub[2], {60}).Screen;
  EXPECT_TRUE(ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin")) ==
              QByteArray(reinterpret_cast<const char*>(screen.Bytes.data()), qsizetype(screen.Bytes.size())));

  const QStringList settings = {QStringLiteral("--palette"), QStringLiteral("Bright"),     QStringLiteral("--method"),
                                QStringLiteral("floyd"),     QStringLiteral("--strength"), QStringLiteral("60")};
  ExpectFormatsLikeTheConverter({".asm", ".png", ".tap", ".tzx", ".wav", ".z80"}, sample, settings);
  EXPECT_TRUE(Dialogs().isEmpty());
}

// ---- Spectrum screens in --------------------------------------------------------

// Screen memory no conversion would give, so that every byte counts.
QByteArray RandomScreenFile(unsigned seed) {
  QByteArray bytes(int(ScreenMemorySize), 0);
  std::uint32_t state = seed;
  for (char& b : bytes)
    b = char((state = state * 1664525u + 1013904223u) >> 24);
  return bytes;
}

std::span<const std::uint8_t> Bytes(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// A .scr opened whatever the palette and tone: the views show what a
// Spectrum shows, every format holds its very bytes, until a guide control
// asks for a conversion of the decoded picture.
TEST_F(ExportTest, AScreenFileExportsItsBytesUntilAGuideControlConvertsIt) {
  guiMain->tabPalettes->SetTabIndex(4);
  guiMain->trkTone->setValue(3);
  const QByteArray screen = RandomScreenFile(11);
  const QString scr = FScratch.filePath(QStringLiteral("Picture.SCR"));
  ASSERT_TRUE(WriteAll(scr, screen));
  hubMain->LoadPictureFile(scr);

  const TWorkImage shown = DecodeScreen(Bytes(screen));
  EXPECT_TRUE(ToWorkImage(guiMain->imgInLeft->Picture()) == shown);
  EXPECT_TRUE(ToWorkImage(guiMain->imgInRight->Picture()) == shown);
  EXPECT_TRUE(ToWorkImage(guiMain->imgOutLeft->Picture()) == shown);
  EXPECT_TRUE(guiMain->imgInLeft->toolTip().contains(QStringLiteral("guide controls convert")));

  TConversion kept;
  kept.Spectrum = shown;
  kept.Screen = TBytesEx(Bytes(screen));
  for (const char* format : {".asm", ".bin", ".png", ".tap", ".tzx", ".wav", ".z80"}) {
    const QString extension = QString::fromLatin1(format);
    ChooseFormat(extension);
    Export();
    const TBytesEx expected = ExportBytes(kept, format, LoaderFolder());
    const QByteArray written = ReadAll(DefaultFolder() + QStringLiteral("/Screen") + extension);
    EXPECT_TRUE(written ==
                QByteArray(reinterpret_cast<const char*>(expected.Bytes.data()), qsizetype(expected.Length())))
        << format;
  }
  EXPECT_TRUE(ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin")) == screen);

  // The tone slider asks for a conversion: the decoded picture is converted
  // as any picture is, and the note goes.
  guiMain->trkTone->setValue(2);
  ChooseFormat(QStringLiteral(".bin"));
  Tick();
  Export();
  TConversionSettings settings;
  settings.Palette = 4;
  settings.Tone = 2;
  const TConversion converted = Convert(shown, settings);
  const QByteArray bin = ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin"));
  EXPECT_TRUE(bin == QByteArray(reinterpret_cast<const char*>(converted.Screen.Bytes.data()), 6912));
  EXPECT_FALSE(bin == screen);
  EXPECT_TRUE(ToWorkImage(guiMain->imgInRight->Picture()) == converted.Guide);
  EXPECT_TRUE(guiMain->imgInLeft->toolTip().isEmpty());
  EXPECT_TRUE(Dialogs().isEmpty());
}

// A method's screen never stands in for an opened .scr: its bytes are kept
// until the method's own control converts the decoded picture.
TEST_F(ExportTest, AScreenFileOpenedUnderAMethodKeepsItsBytesUntilStrengthConverts) {
  const auto methods = ConversionMethods();
  const auto floyd = std::ranges::find(methods, std::optional(TMethod::FloydSteinberg), &TConversionMethod::Method);
  guiMain->cbxMethod->setCurrentIndex(int(floyd - methods.begin()));
  const QByteArray screen = RandomScreenFile(5);
  const QString scr = FScratch.filePath(QStringLiteral("Picture.scr"));
  ASSERT_TRUE(WriteAll(scr, screen));
  hubMain->LoadPictureFile(scr);
  const TWorkImage shown = DecodeScreen(Bytes(screen));
  EXPECT_TRUE(ToWorkImage(guiMain->imgOutLeft->Picture()) == shown);
  ChooseFormat(QStringLiteral(".bin"));
  Export();
  EXPECT_TRUE(ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin")) == screen);

  guiMain->trkStrength->setValue(50);
  Tick();
  Export();
  TPaletteHub hub;
  AddBuiltinPalettes(hub);
  const TBytesEx converted = ConvertByMethod(TMethod::FloydSteinberg, shown, hub[1], {50}).Screen;
  EXPECT_TRUE(ReadAll(DefaultFolder() + QStringLiteral("/Screen.bin")) ==
              QByteArray(reinterpret_cast<const char*>(converted.Bytes.data()), 6912));
  EXPECT_TRUE(Dialogs().isEmpty());
}

// Opened through File > Open..., a .scr of another size is refused by name
// and the picture stays.
TEST_F(ExportTest, AScreenFileOfAnotherSizeIsRefusedByName) {
  const QString scr = FScratch.filePath(QStringLiteral("Short.scr"));
  ASSERT_TRUE(WriteAll(scr, RandomScreenFile(3).left(6911)));
  const QImage before = guiMain->imgInLeft->Picture();
  QFileDialog* dialog = hubMain->dlgOpenImage.get();
  QTimer::singleShot(0, dialog, [dialog, scr] {
    dialog->selectFile(scr);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  hubMain->actOpenImage->trigger();
  const QString error = ErrorShown();
  EXPECT_TRUE(error.contains(scr)) << qPrintable(error);
  EXPECT_TRUE(error.contains(QStringLiteral("6912"))) << qPrintable(error);
  EXPECT_TRUE(guiMain->imgInLeft->Picture() == before);
}

// `tessellon PICTURE`: the picture replaces the start-up sample; a file that
// cannot be read shows its message, and the sample stays.
class StartPictureTest : public ExportTest {
protected:
  void BeforeStartUp() override {
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        picture.setPixel(x, y, qRgb(4 * x, 5 * y, 128));
    ASSERT_TRUE(picture.save(FScratch.filePath(QStringLiteral("start.png"))));
    ASSERT_TRUE(WriteAll(FScratch.filePath(QStringLiteral("broken.png")), QByteArray("\x89PNG\r\n\x1a\n broken")));
    hubMain->OpenStartPicture(FScratch.filePath(QString::fromLatin1(StartFile())));
  }
  virtual const char* StartFile() const { return "start.png"; }
};

TEST_F(StartPictureTest, ShowsThePictureInOriginal) {
  const TPictureLoad load = ReadScaledPicture(FScratch.filePath(QStringLiteral("start.png")));
  ASSERT_TRUE(load.Ok());
  EXPECT_TRUE(ToWorkImage(guiMain->imgInLeft->Picture()) == ToWorkImage(load.Picture));
  EXPECT_TRUE(ToWorkImage(guiMain->imgOutLeft->Picture()) == Convert(ToWorkImage(load.Picture), {}).Spectrum);
  EXPECT_TRUE(Dialogs().isEmpty());
}

class DamagedStartPictureTest : public StartPictureTest {
protected:
  const char* StartFile() const override { return "broken.png"; }
};

TEST_F(DamagedStartPictureTest, ShowsTheErrorThenTheSample) {
  const QString error = ErrorShown();
  EXPECT_TRUE(error.contains(FScratch.filePath(QStringLiteral("broken.png")))) << qPrintable(error);
  EXPECT_TRUE(ToWorkImage(guiMain->imgInLeft->Picture()) == ToWorkImage(SamplePicture(1)));
  EXPECT_TRUE(ToWorkImage(guiMain->imgOutLeft->Picture()) == Convert(ToWorkImage(SamplePicture(1)), {}).Spectrum);
}

// ---- Formats, pages and the file name ---------------------------------------------

TEST_F(ExportTest, TheNewlyCheckedButtonNamesTheFormat) {
  struct TButton {
    QRadioButton* Button;
    void (TguiMain::*Change)();
    const char* Extension;
  };
  const TButton bitmap[] = {{guiMain->radExportAsm, &TguiMain::radExportAsmChange, ".asm"},
                            {guiMain->radExportBinary, &TguiMain::radExportBinaryChange, ".bin"},
                            {guiMain->radExportPng, &TguiMain::radExportPngChange, ".png"}};
  const TButton tape[] = {{guiMain->radExportTap, &TguiMain::radExportTapChange, ".tap"},
                          {guiMain->radExportTzx, &TguiMain::radExportTzxChange, ".tzx"},
                          {guiMain->radExportWav, &TguiMain::radExportWavChange, ".wav"},
                          {guiMain->radExportZ80, &TguiMain::radExportZ80Change, ".z80"}};
  for (int page = 0; page < 2; ++page) {
    guiMain->tabSaveAs->SetTabIndex(page);
    const TButton* buttons = page == 0 ? bitmap : tape;
    const int count = page == 0 ? 3 : 4;
    for (const int order : {count - 1, 0, 1, count - 1}) {
      const TButton& checked = buttons[order];
      ClickIndicator(checked.Button);
      ASSERT_TRUE(checked.Button->isChecked());
      EXPECT_EQ(hubMain->ExportExtension(), QLatin1String(checked.Extension)) << "clicked " << checked.Extension;
      // Whatever order the toolkit reports the pair in, an unchecked
      // button's handler leaves the format alone.
      for (int other = 0; other < count; ++other)
        (guiMain.get()->*buttons[other].Change)();
      EXPECT_EQ(hubMain->ExportExtension(), QLatin1String(checked.Extension)) << "after every handler";
    }
  }
}

// The Tape page holds a fourth button: each still shows whole, apart from
// the others, inside the page.
TEST_F(ExportTest, EveryFormatButtonShowsWhole) {
  guiMain->tabSaveAs->SetTabIndex(1);
  Settle();
  const QRadioButton* buttons[] = {guiMain->radExportTap, guiMain->radExportTzx, guiMain->radExportWav,
                                   guiMain->radExportZ80};
  QRect previous;
  for (const QRadioButton* button : buttons) {
    const QRect shown = button->geometry();
    EXPECT_GE(shown.height(), button->sizeHint().height()) << qPrintable(button->text());
    EXPECT_TRUE(guiMain->tabSaveTape->rect().contains(shown)) << qPrintable(button->text());
    EXPECT_FALSE(shown.intersects(previous)) << qPrintable(button->text());
    previous = shown;
  }
}

TEST_F(ExportTest, SaveAsPagesReturnToTheFormatLastCheckedThere) {
  ChooseFormat(QStringLiteral(".png"));
  guiMain->tabSaveAs->SetTabIndex(1);
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".tap"));
  ChooseFormat(QStringLiteral(".wav"));
  guiMain->tabSaveAs->SetTabIndex(0);
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".png"));
  guiMain->tabSaveAs->SetTabIndex(1);
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".wav"));

  // The name box takes the keyboard while the Export page shows, and only then.
  EXPECT_EQ(guiMain->focusWidget(), guiMain->edtExportFilename);
  guiMain->tabPersona->SetTabIndex(0);
  guiMain->trkTone->setFocus();
  guiMain->tabSaveAs->SetTabIndex(0);
  EXPECT_EQ(guiMain->focusWidget(), guiMain->trkTone);
  EXPECT_EQ(hubMain->ExportExtension(), QStringLiteral(".png"));
}

TEST_F(ExportTest, TheFileStemIsTheTypedNameTrimmedOrScreen) {
  struct TCase {
    QString Typed;
    QString Stem;
  };
  const TCase cases[] = {{QStringLiteral(""), QStringLiteral("Screen")},
                         {QStringLiteral("    "), QStringLiteral("Screen")},
                         {QStringLiteral("  My Shot \t"), QStringLiteral("My Shot")},
                         {QString(QChar(1)) + QStringLiteral("x y") + QChar(31), QStringLiteral("x y")},
                         {QStringLiteral(" \t\n "), QStringLiteral("Screen")},
                         {QStringLiteral("Tom & Jerry"), QStringLiteral("Tom & Jerry")}};
  for (const TCase& c : cases) {
    guiMain->edtExportFilename->setText(c.Typed);
    EXPECT_EQ(hubMain->ExportFilestem(), c.Stem) << "typed \"" << qPrintable(c.Typed) << '"';
    EXPECT_EQ(guiMain->edtExportFilename->text(), c.Typed);
  }
  // Typed key by key, the export takes the trimmed name.
  guiMain->edtExportFilename->clear();
  QTest::keyClicks(guiMain->edtExportFilename, QStringLiteral("  Castle  "));
  EXPECT_EQ(guiMain->edtExportFilename->text(), QStringLiteral("  Castle  "));
  Export();
  EXPECT_TRUE(QFileInfo::exists(DefaultFolder() + QStringLiteral("/Castle.asm")));
  ExpectProtection(QStringLiteral("Overwrite existing Castle.asm"), true, false, false, "Castle.asm written");
  // A name with "&" keeps it literal in the check box (a lone "&" would
  // mark an accelerator).
  guiMain->edtExportFilename->setText(QStringLiteral("Tom & Jerry"));
  Export();
  EXPECT_TRUE(QFileInfo::exists(DefaultFolder() + QStringLiteral("/Tom & Jerry.asm")));
  EXPECT_EQ(guiMain->chkExportOverwriteOption->text(), QStringLiteral("Overwrite existing Tom && Jerry.asm"));
}

// ---- The export folder ----------------------------------------------------------------

TEST_F(ExportTest, TheFolderDialogSetsTheFolderAndCancelKeepsIt) {
  QFileDialog* dialog = hubMain->dlgChooseExportFolder.get();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select Export Folder"));

  QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  QTest::mouseClick(guiMain->btnChooseExportFolder, Qt::LeftButton);
  EXPECT_EQ(hubMain->ExportFolder(), DefaultFolder());
  EXPECT_EQ(guiMain->labExportToFolder->text(), QStringLiteral("Documents/Tessellon"));

  // Outside home the label shows the whole path.
  const QString outside = FScratch.filePath(QStringLiteral("Out"));
  ASSERT_TRUE(QDir().mkpath(outside));
  // Neither Documents nor Tessellon exists yet: the dialog opens at the
  // nearest folder that does.
  EXPECT_EQ(PickFolder(outside), FHome.path());
  EXPECT_EQ(hubMain->ExportFolder(), outside);
  EXPECT_EQ(guiMain->labExportToFolder->text(), outside);
  EXPECT_EQ(guiMain->labExportToFolder->toolTip(), outside);
  Export();
  EXPECT_EQ(ReadAll(outside + QStringLiteral("/Screen.asm")), StartUpExport(QStringLiteral(".asm")));
  EXPECT_FALSE(QFileInfo::exists(DefaultFolder()));

  // Inside home it is relative to it, and the dialog opens at the current folder.
  const QString inside = FHome.filePath(QStringLiteral("Retro/Screens"));
  ASSERT_TRUE(QDir().mkpath(inside));
  EXPECT_EQ(PickFolder(inside), outside);
  EXPECT_EQ(guiMain->labExportToFolder->text(), QStringLiteral("Retro/Screens"));
  ExpectProtection(QStringLiteral("Overwrite"), false, false, true, "new folder");
  // Back where Screen.asm is: the protection returns.
  PickFolder(outside);
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "old folder");
  QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
  QTest::mouseClick(guiMain->btnChooseExportFolder, Qt::LeftButton);
  EXPECT_EQ(hubMain->ExportFolder(), outside);
}

TEST_F(ExportTest, AFolderEndingInASlashGetsNoDoubledSeparator) {
  const QString folder = FScratch.filePath(QStringLiteral("Slashed"));
  ASSERT_TRUE(QDir().mkpath(folder));
  hubMain->SetExportFolder(folder + QStringLiteral("/"));
  Export();
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Screen.asm")));
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "slashed folder");

  // The path the writer was given shows in its error.
  QTemporaryDir noLoaders;
  hubMain->SetLoaderFolder(QFile::encodeName(noLoaders.path() + QStringLiteral("/")).toStdString());
  ChooseFormat(QStringLiteral(".tap"));
  Export();
  const QString error = ErrorShown();
  EXPECT_TRUE(error.contains(QLatin1Char('"') + folder + QStringLiteral("/Screen.tap")) ||
              error.startsWith(folder + QStringLiteral("/Screen.tap: ")))
      << qPrintable(error);
  EXPECT_FALSE(error.contains(QStringLiteral("//"))) << qPrintable(error);
}

TEST_F(ExportTest, ALongFolderShowsAsAnEllipsisAndItsEnd) {
  QLabel* label = guiMain->labExportToFolder;
  const auto avail = [label] {
    return label->contentsRect().width() -
           2 * label->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, label);
  };
  const auto width = [label](const QString& text) { return label->fontMetrics().horizontalAdvance(text); };
  QString folder = QStringLiteral("/srv");
  for (int i = 0; i < 12; ++i)
    folder += QStringLiteral("/a rather long folder %1").arg(i);
  folder += QStringLiteral("/Fish & Chips");
  hubMain->SetExportFolder(folder);

  // The longest end of the path that fits behind the ellipsis.
  const auto expectShortened = [&](const char* when) {
    const QString shown = label->text();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("…"))) << when << ": " << qPrintable(shown);
    const QString end = shown.mid(1);
    EXPECT_TRUE(folder.endsWith(end)) << when;
    EXPECT_TRUE(end.endsWith(QStringLiteral("/Fish & Chips"))) << when;
    EXPECT_LE(width(shown), avail()) << when;
    EXPECT_GT(width(QStringLiteral("…") + folder.right(end.size() + 1)), avail()) << when;
  };
  expectShortened("at 1280");
  const QString narrow = label->text();

  // A wider window leaves room for more of the path.
  const QSize frame = guiMain->size() - guiMain->centralWidget()->size();
  guiMain->resize(QSize(1500, guiMain->centralWidget()->height()) + frame);
  Settle();
  expectShortened("at 1500");
  EXPECT_GT(label->text().size(), narrow.size());
  // And narrower again, less of it.
  guiMain->resize(QSize(1280, guiMain->centralWidget()->height()) + frame);
  Settle();
  expectShortened("back at 1280");
  EXPECT_EQ(label->text(), narrow);

  hubMain->SetExportFolder(QStringLiteral("/srv/Out"));
  EXPECT_EQ(label->text(), QStringLiteral("/srv/Out"));
}

class TUrlCatcher : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Urls;
public slots:
  void Open(const QUrl& url) { Urls.append(url); }
};

TEST_F(ExportTest, TheFolderLabelOpensAnExistingFolderOnly) {
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
  const auto click = [] { QTest::mouseClick(guiMain->labExportToFolder, Qt::LeftButton); };

  click();  // the default folder is made by the first export only
  Export();
  click();
  // A link to a folder is followed; a link to a file is no folder.
  const QString link = FScratch.filePath(QStringLiteral("link"));
  ASSERT_TRUE(QFile::link(DefaultFolder(), link));
  hubMain->SetExportFolder(link);
  click();
  const QString fileLink = FScratch.filePath(QStringLiteral("file-link"));
  ASSERT_TRUE(QFile::link(DefaultFolder() + QStringLiteral("/Screen.asm"), fileLink));
  hubMain->SetExportFolder(fileLink);
  click();
  QTest::mouseClick(guiMain->labExportToFolder, Qt::RightButton);
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(catcher.Urls, QList<QUrl>({QUrl::fromLocalFile(DefaultFolder()), QUrl::fromLocalFile(link)}));
}

// ---- Hover captions ---------------------------------------------------------------------

TEST_F(ExportTest, EachViewNamesItselfUntil1750MsAfterTheMouseEnteredTheLast) {
  const auto enter = [](TImageView* view) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(view, &event);
  };
  struct TView {
    TImageView* View;
    const char* Caption;
  };
  const TView views[] = {{guiMain->imgInLeft, "Original"},
                         {guiMain->imgInRight, "Guide Image"},
                         {guiMain->imgOutLeft, "ZX Spectrum"},
                         {guiMain->imgOutRight, "Black & White TV"}};
  for (const TView& view : views) {
    enter(view.View);
    EXPECT_EQ(guiMain->labImageHover->text(), QString::fromUtf8(view.Caption));
    EXPECT_TRUE(hubMain->tmrHoverPeriod->isActive());
    EXPECT_EQ(hubMain->tmrHoverPeriod->interval(), 1750);
  }

  // A timer never fires more than a few percent early, but a busy machine
  // may wake the test late: a caption is only judged while its period
  // cannot have run out.
  QElapsedTimer clock;
  enter(guiMain->imgInLeft);
  clock.start();
  QTest::qWait(1000);
  if (clock.elapsed() < 1600) {
    EXPECT_EQ(guiMain->labImageHover->text(), QStringLiteral("Original"));
  }
  enter(guiMain->imgOutRight);
  clock.start();
  QTest::qWait(1000);
  // At least 2000 ms after the first entry: the second one restarted the period.
  if (clock.elapsed() < 1600) {
    EXPECT_EQ(guiMain->labImageHover->text(), QStringLiteral("Black & White TV"));
  }
  QDeadlineTimer deadline(5000);
  while (guiMain->labImageHover->text() != QStringLiteral(" ") && !deadline.hasExpired())
    QTest::qWait(20);
  EXPECT_EQ(guiMain->labImageHover->text(), QStringLiteral(" "));
  EXPECT_FALSE(hubMain->tmrHoverPeriod->isActive());
}

// ---- Faults -----------------------------------------------------------------------------

// An export that fails: the error names the file, the previous export stays
// byte for byte, no temporary file is left, and the window carries on.
class ExportFaultTest : public ExportTest {
protected:
  // Exports into the folder once (the previous export) and ticks the box,
  // so the failing export replaces it.
  void ExportPrevious(const QString& folder, const QString& extension) {
    if (hubMain->ExportFolder() != folder)
      PickFolder(folder);
    ChooseFormat(extension);
    Export();
    FPrevious = folder + QStringLiteral("/Screen") + extension;
    FPreviousBytes = ReadAll(FPrevious);
    ASSERT_FALSE(FPreviousBytes.isEmpty());
    Tick();
    ASSERT_TRUE(guiMain->btnExport->isEnabled());
  }

  // The export fails, naming target (and each of names) in its error.
  void ExpectFailure(const QString& target, const QStringList& names = {}) {
    const QString button = guiMain->btnExport->text();
    Export();
    const QString error = ErrorShown();
    EXPECT_TRUE(error.contains(target)) << qPrintable(error) << "\ndoes not name " << qPrintable(target);
    for (const QString& name : names)
      EXPECT_TRUE(error.contains(name)) << qPrintable(error) << "\ndoes not name " << qPrintable(name);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    if (!FPrevious.isEmpty()) {
      EXPECT_TRUE(ReadAll(FPrevious) == FPreviousBytes) << "the previous export changed";
      const QStringList left = Leftovers(QFileInfo(FPrevious).path());
      EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(' '));
    }
    EXPECT_EQ(guiMain->btnExport->text(), button);
  }

  // The next export works.
  void ExpectRecovery(const QString& path) {
    if (!guiMain->btnExport->isEnabled())
      Tick();
    Export();
    EXPECT_TRUE(Dialogs().isEmpty());
    EXPECT_TRUE(ReadAll(path) == StartUpExport(QFileInfo(path).suffix().prepend('.'))) << qPrintable(path);
    EXPECT_EQ(guiMain->btnExport->text(), QStringLiteral("💫 Export"));
  }

  QString FPrevious;
  QByteArray FPreviousBytes;
};

TEST_F(ExportFaultTest, AFullDisk) {
  const QString folder = FScratch.filePath(QStringLiteral("Small"));
  ASSERT_TRUE(QDir().mkpath(folder));
  std::optional<TMount> disk;
  if (PrivateMounts() &&
      ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") == 0)
    disk.emplace(QFile::encodeName(folder));
  RecordProperty("full_disk", disk ? "tmpfs of 256 KiB" : "RLIMIT_FSIZE of 4 KiB");
  ExportPrevious(folder, QStringLiteral(".bin"));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const QString filler = folder + QStringLiteral("/filler");
  if (disk) {
    // Every last block taken.
    QFile fill(filler);
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
  } else {
    // Without the privilege to mount: a file size limit fails the writes
    // as a full disk does (with EFBIG instead of ENOSPC).
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, old.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }

  ExpectFailure(folder + QStringLiteral("/Screen.bin"), {QStringLiteral("Stream write error")});

  if (disk)
    ASSERT_TRUE(QFile::remove(filler));
  else
    ::setrlimit(RLIMIT_FSIZE, &old);
  ExpectRecovery(folder + QStringLiteral("/Screen.bin"));
}

TEST_F(ExportFaultTest, AReadOnlyFolder) {
  if (!PrivateMounts())
    GTEST_SKIP() << "no private mount namespace: root writes into any folder, and a folder that cannot be "
                    "written at all is covered by AFolderThatIsAFileOrLiesUnderOne";
  const QString folder = FScratch.filePath(QStringLiteral("Locked"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ExportPrevious(folder, QStringLiteral(".asm"));
  {
    // The folder over itself, read-only.
    const QByteArray local = QFile::encodeName(folder);
    ASSERT_EQ(::mount(local.constData(), local.constData(), nullptr, MS_BIND, nullptr), 0);
    const TMount locked(local);
    ASSERT_EQ(::mount(nullptr, locked.Point(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    ExpectFailure(folder + QStringLiteral("/Screen.asm"), {QStringLiteral("Read-only file system")});
  }
  ExpectRecovery(folder + QStringLiteral("/Screen.asm"));
}

TEST_F(ExportFaultTest, AFolderThatIsAFileOrLiesUnderOne) {
  ExportPrevious(DefaultFolder(), QStringLiteral(".asm"));
  struct TCase {
    const char* Name;
    QString Folder;
  };
  const QString file = FScratch.filePath(QStringLiteral("NotAFolder"));
  const TCase cases[] = {{"the folder is a file", file},
                         {"the folder lies under a file", file + QStringLiteral("/Sub")}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Picked while it was a folder, then replaced by a file.
    QDir(file).removeRecursively();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(c.Folder));
    PickFolder(c.Folder);
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(WriteAll(file, "a file, not a folder"));
    ExpectProtection(QStringLiteral("Overwrite"), false, false, true, c.Name);

    ExpectFailure(c.Folder + QStringLiteral("/Screen.asm"), {QStringLiteral("Not a directory")});
    EXPECT_EQ(ReadAll(file), QByteArray("a file, not a folder"));

    PickFolder(DefaultFolder());
    ExpectRecovery(DefaultFolder() + QStringLiteral("/Screen.asm"));
  }
}

TEST_F(ExportFaultTest, ANameLongerThanTheFileSystemAllows) {
  ExportPrevious(DefaultFolder(), QStringLiteral(".asm"));
  // The box takes 128 characters: three bytes each in UTF-8 make 384.
  const QString tooLong(128, QChar(0x8a9e));
  guiMain->edtExportFilename->setText(tooLong);
  ExpectProtection(QStringLiteral("Overwrite"), false, false, true, "a new name");
  ExpectFailure(DefaultFolder() + QStringLiteral("/") + tooLong + QStringLiteral(".asm"),
                {QStringLiteral("File name too long")});

  // 248 bytes and ".asm" fit the limit of 255, though the writer's
  // temporary name beside it could not carry all of it.
  const QString nearLimit(124, QChar(0x436));
  guiMain->edtExportFilename->setText(nearLimit);
  ExpectRecovery(DefaultFolder() + QStringLiteral("/") + nearLimit + QStringLiteral(".asm"));
  EXPECT_TRUE(Leftovers(DefaultFolder()).isEmpty());
  guiMain->edtExportFilename->setText(QStringLiteral("Screen"));
  ExpectProtection(QStringLiteral("Overwrite existing Screen.asm"), true, false, false, "the previous name");
}

TEST_F(ExportFaultTest, AMissingOrDamagedLoaderTape) {
  const std::string good = hubMain->LoaderFolder();
  EXPECT_EQ(good, ProgramFolder());
  QTemporaryDir missing, damaged;
  const QString goodBasic = QFile::decodeName(good.c_str()) + QStringLiteral("Basic.tap");
  const QString goodHeader = QFile::decodeName(good.c_str()) + QStringLiteral("ScreenHeader.tap");
  // Cut inside the BASIC program's data block.
  ASSERT_TRUE(WriteAll(damaged.filePath(QStringLiteral("Basic.tap")), ReadAll(goodBasic).left(30)));
  ASSERT_TRUE(QFile::copy(goodHeader, damaged.filePath(QStringLiteral("ScreenHeader.tap"))));

  for (const char* format : {".tap", ".tzx", ".wav"}) {
    SCOPED_TRACE(format);
    ExportPrevious(DefaultFolder(), QString::fromLatin1(format));
    const QString target = DefaultFolder() + QStringLiteral("/Screen") + QString::fromLatin1(format);

    hubMain->SetLoaderFolder(QFile::encodeName(missing.path() + QStringLiteral("/")).toStdString());
    ExpectFailure(target, {missing.filePath(QStringLiteral("Basic.tap"))});
    hubMain->SetLoaderFolder(QFile::encodeName(damaged.path() + QStringLiteral("/")).toStdString());
    ExpectFailure(target);

    hubMain->SetLoaderFolder(good);
    ExpectRecovery(target);
    FPrevious.clear();
  }
}

}  // namespace

#include "export_test.moc"
