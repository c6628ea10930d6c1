// Writes ScreenHeader.tap: the one header block that announces the screen
// on a Tessellon tape, the same block the .tap export writes before the
// screen (a code block of 6912 bytes loading at 16384).
#include <cstdio>
#include <exception>

#include "tape/tap.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ScreenHeader.tap\n", argv[0]);
    return 2;
  }
  try {
    TTape tape;
    TZXTapeScreen().SaveHeaderToTap(tape);
    TapBytes(tape).SaveToFile(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
