// Tessellon: the program's main block.
#include <QApplication>
#include <QSettings>

#include "app/application.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "app/icons.h"
#include "io/memory.h"

int main(int argc, char* argv[]) {
  KeepFreedMemory();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessellon"));
  QApplication::setApplicationDisplayName(QStringLiteral("Tessellon"));
  QApplication::setApplicationVersion(QStringLiteral(TESSELLON_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("tessellon"));
  QApplication::setWindowIcon(ApplicationIcon());

  int result = 0;
  try {
    CreateApplicationObjects();
    // The user's last settings, in the desktop's usual store.
    hubMain->UseSettingsStore(
        std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Tessellon"), QStringLiteral("Tessellon")));
    guiMain->show();
    // "Open With": a picture named on the command line replaces the sample.
    if (const QStringList arguments = QApplication::arguments(); arguments.size() > 1)
      hubMain->OpenStartPicture(arguments.at(1));
    result = QApplication::exec();
  } catch (const std::exception& error) {
    qCritical("Tessellon: %s", error.what());
    result = 1;
  }
  FreeApplicationObjects();
  return result;
}
