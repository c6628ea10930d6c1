// Reading the pictures that need no Qt: PNG files in rows (no interlacing,
// no colour profile, 8 bits a channel or fewer) and Spectrum screen files.
// Every other picture goes to Qt's readers (picture/picture_loader.h); the
// faults and their messages are the same either way.
#pragma once

#include <optional>
#include <string>

#include "colour/common.h"
#include "io/bytes_ex.h"
#include "raster/screen_scaler.h"

enum class TPictureFault {
  None,
  NotFound,       // no file at the path (a dangling or looping link included)
  NotAFile,       // a folder, a device, a pipe
  UnknownFormat,  // not one of the readable picture formats
  TooLarge,       // its declared size would need too much memory
  Unreadable,     // damaged, truncated or not what its name says
  Empty,          // width or height 0
};

// The built-in sample pictures, 1 to SampleCount (picture/sample_pictures.h).
constexpr int SampleCount = 18;

// Decoded pictures above this are refused before anything is allocated.
constexpr int DecodeLimitMB = 256;

// A picture on the screen, or why there is none.
struct TSourceLoad {
  TWorkImage Picture;  // 256 x 192, every pixel opaque
  TPictureFault Fault = TPictureFault::None;
  std::string Message;  // why it failed, for people; empty on success
  // Loaded, but the file breaks off: the part that arrived is shown.
  bool Damaged = false;
  // A .scr file's bytes, kept as they are; empty for every other picture.
  TBytesEx Screen;
  bool Ok() const { return Fault == TPictureFault::None; }
};

TSourceLoad PictureFault(TPictureFault fault, const std::string& message);

// The extension of the file name at path, without its dot: what follows the
// last dot of the name, empty when it has none.
std::string FileSuffix(const std::string& path);

// The picture at path on the screen with frame, or why it cannot be read;
// nothing when only Qt's readers can tell (another family, an interlaced or
// 16-bit PNG, one with a colour profile). Never throws.
std::optional<TSourceLoad> ReadPlainPicture(const std::string& path, const TFrame& frame);

// A 256 x 192 picture scaled onto the screen with frame.
TWorkImage FrameScreen(const TWorkImage& picture, const TFrame& frame);
