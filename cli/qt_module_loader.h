// Opening the converter's Qt module (raster/qt_module.h) on first need.
#pragma once

#include <string>

#include "raster/qt_module.h"

// The module, opened once for the whole process from the converter's own
// folder in a build tree, else from the install layout's library folder;
// never from the working folder or a search path. Raises
// std::runtime_error saying which file is missing or broken.
const TQtModule& QtModule();

// Where the module is looked for beside an executable in programFolder
// (ending in "/").
std::string QtModulePath(const std::string& programFolder);
