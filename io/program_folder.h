// The folder of the running executable, where the loader tapes ship.
#pragma once

#include <string>

// Ends in "/". Read from /proc/self/exe; "./" when that cannot be read.
std::string ProgramFolder();
