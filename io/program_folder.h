// The folder of the running executable, and the folder of the loader tapes
// that the tape exports read.
#pragma once

#include <string>

// Ends in "/". Read from /proc/self/exe; "./" when that cannot be read.
std::string ProgramFolder();

// Where the loader tapes are for an executable in programFolder (ending in
// "/"): that folder itself when it holds Basic.tap, as in a build tree,
// else share/tessellon/ beside the folder, where an installed program in
// <prefix>/bin/ finds <prefix>/share/tessellon/. Ends in "/".
std::string LoaderFolderFor(const std::string& programFolder);
// LoaderFolderFor(ProgramFolder()): the one lookup the window and the
// converter use.
std::string LoaderFolder();
