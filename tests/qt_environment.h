// The Qt application object a test program needs, made once for all its
// tests: image plugins are found through it, as in the programs themselves.
// Offscreen unless QT_QPA_PLATFORM says otherwise.
#pragma once

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

template <class TApplication>
class TQtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    FApp = std::make_unique<TApplication>(FArgc, FArgv);
    TApplication::setApplicationName(QStringLiteral("Tessellon"));
  }
  void TearDown() override { FApp.reset(); }

private:
  int FArgc = 1;
  char FName[10] = "tessellon";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<TApplication> FApp;
};
