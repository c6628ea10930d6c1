// The picture targets read through Qt's image plugins, which want an
// application object; one is made at the first input and kept, and Qt's
// warnings about damaged files are dropped so they do not flood the run.
#pragma once

#include <QGuiApplication>

namespace fuzz {

inline void EnsureQtApplication() {
  static const bool ready = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int argc = 1;
    static char name[] = "tessellon_fuzz";
    static char* argv[] = {name, nullptr};
    // Kept until exit: Qt's image plugins outlive any input.
    static QGuiApplication* const application = new QGuiApplication(argc, argv);
    return application != nullptr;
  }();
  (void)ready;
}

}  // namespace fuzz
