/*
 * Makes appInfo, the hub and the window in that order, and frees them window first, along with the
 * converter, remapper and palette hub.
 */
#include "app/application.h"

#include "app/app_info.h"
#include "app/gui_main.h"
#include "app/hub_main.h"
#include "screen/zxconvert.h"

void CreateApplicationObjects() {
  appInfo = std::make_unique<TAppInfo>();
  hubMain = std::make_unique<THubMain>();
  guiMain = std::make_unique<TguiMain>();
}

void FreeApplicationObjects() {
  guiMain.reset();
  converter.reset();
  remapper.reset();
  paletteHub.reset();
  hubMain.reset();
  appInfo.reset();
}
