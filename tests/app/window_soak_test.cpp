// Soak: the real window's pipeline driven through thousands of setting
// changes; its resident memory must not grow. Its own executable, so the
// figure is this run's alone. TESSELLON_SOAK_CHANGES sets a longer run.
#include <QApplication>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

#include "app/app_info.h"
#include "app/application.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "widgets/image_view.h"
#include "widgets/tab_bar.h"

namespace {

// Resident set size in KiB, after handing freed heap pages back, so the
// figure is what the process holds rather than what the allocator kept.
long ResidentKiB() {
  malloc_trim(0);
  long size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Changes() {
  const char* value = std::getenv("TESSELLON_SOAK_CHANGES");
  return value ? std::atoi(value) : 2000;
}

class WindowSoak : public ::testing::Test {
protected:
  void SetUp() override {
    CreateApplicationObjects();
    guiMain->show();
    hubMain->tmrStartupTimer();
  }
  void TearDown() override { FreeApplicationObjects(); }

  // One change as a user makes it, picked at random among the settings.
  void RandomChange(std::mt19937& random) {
    switch (random() % 6) {
    case 0: guiMain->tabPalettes->SetTabIndex(int(random() % 6)); break;
    case 1: guiMain->trkTone->setValue(int(random() % 5)); break;
    case 2: guiMain->trkTune->setValue(int(random() % 256)); break;
    case 3: guiMain->tabTargetScreenType->SetTabIndex(int(random() % 2)); break;
    case 4: QTest::mouseClick(guiMain->Thumbnail(int(random() % 18)), Qt::LeftButton); break;
    case 5: guiMain->tabMappingKind->SetTabIndex(int(random() % 7)); break;
    }
    // Let the views repaint now and then, as they would on screen.
    if (random() % 8 == 0)
      QApplication::processEvents();
  }
};

TEST_F(WindowSoak, MemoryDoesNotGrowOverThousandsOfChanges) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's quarantine holds freed memory on purpose";
#endif
  std::mt19937 random(20261213);
  // Warm up: every palette index, cache and image plugin is in place.
  for (int i = 0; i < 300; ++i)
    RandomChange(random);
  const long start = ResidentKiB();
  const int changes = Changes();
  for (int i = 0; i < changes; ++i)
    RandomChange(random);
  const long end = ResidentKiB();
  std::cout << "soak: " << changes << " changes, resident " << start << " KiB at the start, " << end
            << " KiB at the end\n";
  RecordProperty("ResidentStartKiB", std::to_string(start));
  RecordProperty("ResidentEndKiB", std::to_string(end));
  // A leak of one view picture per change would add 192 KiB each.
  EXPECT_LE(end - start, 2048) << "resident memory grew by " << end - start << " KiB";
}

}  // namespace
