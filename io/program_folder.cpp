/*
 * Finds the executable's folder through the /proc/self/exe link and derives the loader-tape
 * folder, preferring the executable's own folder when it holds Basic.tap.
 */
#include "io/program_folder.h"

#include <filesystem>
#include <system_error>

std::string ProgramFolder() {
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  const auto slash = exe.rfind('/');
  if (error || slash == std::string::npos)
    return "./";
  // Keeps the trailing slash: /opt/x/bin/prog gives /opt/x/bin/.
  return exe.substr(0, slash + 1);
}

std::string LoaderFolderFor(const std::string& programFolder) {
  std::error_code error;
  if (std::filesystem::is_regular_file(programFolder + "Basic.tap", error))
    return programFolder;
  // The executable's path is resolved already, so ".." can go lexically.
  return (std::filesystem::path(programFolder) / "../share/tessellon/").lexically_normal().string();
}

std::string LoaderFolder() { return LoaderFolderFor(ProgramFolder()); }
