#include "io/program_folder.h"

#include <filesystem>
#include <system_error>

std::string ProgramFolder() {
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  const auto slash = exe.rfind('/');
  if (error || slash == std::string::npos)
    return "./";
  return exe.substr(0, slash + 1);
}
