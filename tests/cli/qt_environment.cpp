// Image plugins (JPEG) are found through the application object, as in the
// converter.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override { FApp = std::make_unique<QCoreApplication>(FArgc, FArgv); }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[10] = "cli_tests";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QCoreApplication> FApp;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace
