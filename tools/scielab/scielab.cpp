// Prints the S-CIELAB difference of two pictures at both viewing geometries.
//
//   scielab ORIGINAL SCREEN
//
// Each file is read and scaled to the 256 x 192 screen as the converter reads
// its input, so a screen exported as PNG compares with its source picture.
#include <cstdio>
#include <exception>

#include "picture/picture_loader.h"
#include "picture/qt_picture.h"
#include "colour/scielab.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: scielab ORIGINAL SCREEN\n");
    return 2;
  }
  try {
    TWorkImage pictures[2];
    for (int i = 0; i < 2; ++i) {
      const TPictureLoad load = ReadScaledPicture(QString::fromLocal8Bit(argv[i + 1]));
      if (!load.Ok()) {
        std::fprintf(stderr, "scielab: %s: %s\n", argv[i + 1], qPrintable(load.Message));
        return 1;
      }
      pictures[i] = ToWorkImage(load.Picture);
    }
    for (double spd : {ScielabSmallView, ScielabTvView})
      std::printf("%g samples per degree: %.4f\n", spd, ScielabMean(pictures[0], pictures[1], spd));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scielab: %s\n", e.what());
    return 1;
  }
}
