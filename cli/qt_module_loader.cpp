/*
 * Opens the converter's Qt module once per process. QtModulePath picks the file beside the
 * executable, else under the install's library folder. QtModule dlopens it, calls its entry symbol
 * and keeps either the module or an error text; a failure is not retried, so later calls throw the
 * same text.
 */
#include "cli/qt_module_loader.h"

#include "io/program_folder.h"

#include <mutex>
#include <stdexcept>

#include <dlfcn.h>
#include <unistd.h>

std::string QtModulePath(const std::string& programFolder) {
  const std::string beside = programFolder + QtModuleFile;
  if (::access(beside.c_str(), F_OK) == 0)
    return beside;
  // <prefix>/bin/tessellon-convert finds <prefix>/<libdir>/tessellon/.
  return programFolder + "../" TESSELLON_MODULE_DIR "/" + QtModuleFile;
}

const TQtModule& QtModule() {
  static std::once_flag once;
  static const TQtModule* module = nullptr;
  static std::string error;
  std::call_once(once, [] {
    const std::string path = QtModulePath(ProgramFolder());
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // After dlopen fails, checking for the file tells a missing file apart from one that exists
      // but will not load.
      const bool missing = ::access(path.c_str(), F_OK) != 0;
      error = missing ? "the converter's Qt module is missing (" + path + ")"
                      : "the converter's Qt module cannot be loaded: " + std::string(::dlerror());
      return;
    }
    const auto entry = reinterpret_cast<const TQtModule* (*)()>(::dlsym(handle, QtModuleEntry));
    module = entry ? entry() : nullptr;
    if (!module)
      error = "the converter's Qt module is not one (" + path + ")";
  });
  if (!module)
    throw std::runtime_error(error);
  return *module;
}
