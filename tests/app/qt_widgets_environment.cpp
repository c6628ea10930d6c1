// The window tests need a QApplication (widgets), named as the program is.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the one QApplication that all window tests in this executable share, before the first
// test, and destroys it after the last; widgets need this widget-capable application object rather
// than a QGuiApplication.
class TQtWidgetsEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // A platform the caller set is kept; offscreen is used only when none is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
    QApplication::setApplicationName(QStringLiteral("Tessellon"));
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  // QApplication keeps argc and argv for its lifetime, so both live in this object and outlive
  // FApp.
  char FName[12] = "gui_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtWidgetsEnvironment);

}  // namespace
