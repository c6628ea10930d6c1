// What the bytes of a picture file tell before any decoder runs: what a
// JPEG or BMP header promises, and whether a JPEG or GIF file ends before
// its first picture does.
#pragma once

#include "raster/families.h"

#include <QString>

#include <optional>
#include <span>

// What the markers before the first scan of a JPEG tell about its cost.
struct TJpegLayout {
  qint64 Blocks = 0;         // 8 x 8 blocks of every component
  bool WholeBuffer = false;  // more than one scan
  bool Huffman = true;       // else arithmetic coding
};

// Walks the markers up to the first scan; nothing when the header is unclear
// or of a kind libjpeg refuses anyway (the decoder then judges the file).
std::optional<TJpegLayout> JpegLayout(const QString& path);

// The bytes an uncompressed BMP needs for its rows of pixels, counted from
// the start of the file; 0 for run-length and other files, or when the
// header is unclear.
qint64 BmpPixelEnd(const QString& path);

// True when a JPEG file ends before its end-of-picture marker, or a GIF file
// before the last data block of its first frame: the decoders then show
// the part that arrived. False for whole files, for the other families and
// for files whose structure is broken otherwise (the decoder judges those).
bool EndsEarly(TPictureFamily family, const QString& path);
