// Pictures of any size onto the 256 x 192 screen: where the picture lands
// (cover, contain or a crop) and a streaming Lanczos-3 scaler that takes the
// decoded rows one at a time, so a decoder need never hold the whole picture.
#pragma once

#include "colour/common.h"

#include <cstdint>
#include <vector>

// Scales source to fit (cover false) or cover (cover true) the box, keeping
// its proportions; each side rounds half to even and is at least 1.
void FitSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight, bool cover, int& outWidth, int& outHeight);

// A rectangle in a picture's own pixels; empty unless both sides are above 0.
struct TCropRect {
  double X = 0.0, Y = 0.0, Width = 0.0, Height = 0.0;
  bool Empty() const { return !(Width > 0.0) || !(Height > 0.0); }
  bool operator==(const TCropRect&) const = default;
};

// Which part of the picture becomes the screen. The default covers the
// screen with the whole picture, centred and cropped.
struct TFrame {
  bool Contain = false;  // the picture fits inside the screen, with black bars
  // As displayed (after the orientation tag); scaled to cover the screen, or
  // to fit it with Contain. Empty: the whole picture. Clipped to the picture.
  TCropRect Crop;
  bool operator==(const TFrame&) const = default;
};

struct TSize {
  int Width = 0, Height = 0;
};

// How a decoded picture sits in the picture the file declares: a JPEG read
// at 1/Reduction whose cut-off edge samples (at most Reduction - 1 of them)
// lie, after the orientation tag is applied, CutLeft and CutTop source
// pixels before the decoded ones.
struct TDecodedPart {
  TSize Original;  // as displayed
  TSize Decoded;   // as displayed, when reduced
  int Reduction = 1;
  int CutLeft = 0;
  int CutTop = 0;
};

// Where one axis of the screen comes from: scaled sample x lies at decoded
// position (x + 0.5) * Step - 0.5 - Shift.
struct TAxis {
  int Size;     // decoded samples
  double Step;  // decoded samples per scaled sample
  double Shift;
};

// Weights for the outputs of a scaled axis.
struct TTaps {
  int Stride = 0;
  std::vector<int> First;      // first decoded sample of each output
  std::vector<int> Count;      // taps used by each output
  std::vector<float> Weights;  // Stride per output, summing to 1
};

// Where the picture lands on the screen: scaled to ScaledWidth x
// ScaledHeight (the whole picture, of which the screen may show a part),
// the screen's left edge at scaled x = Ox + FracX.
struct TPlacement {
  int ScaledWidth = 0, ScaledHeight = 0;
  int Ox = 0, Oy = 0;
  double Scale = 0.0;  // scaled samples per picture pixel; 0: the sizes' own ratio
  double FracX = 0.0, FracY = 0.0;
};

TPlacement Place(TSize original, const TFrame& frame);

// Scales a picture and draws the visible window of it on a black screen.
// Rows arrive one at a time, top to bottom; each screen row sums its source
// rows in the order of its taps, as a pass over a whole picture would.
class TScreenScaler {
public:
  TScreenScaler(const TAxis& across, const TAxis& down, int scaledWidth, int scaledHeight, int ox, int oy);

  // The source rows the screen reads: the others need not be passed.
  int FirstRow() const { return FRowFirst; }
  int LastRow() const { return FHeight > 0 ? FLastNeeded : -1; }

  // Source row r (ARGB32 pixels, blue in the low byte), in increasing r.
  void AddRow(int r, const std::uint8_t* src);

  // The screen, each finished pixel composited over black and opaque.
  TWorkImage Finish();

private:
  static bool Identity(const TTaps& taps);
  void CopyRow(int r, const std::uint8_t* src);

  using TPixel = float __attribute__((vector_size(16)));
  struct TFloats {
    TPixel V{};
  };
  TWorkImage FScreen;
  int FOx, FOy;
  int FX0 = 0, FY0 = 0, FWidth = 0, FHeight = 0;
  TTaps FColumns, FRows;
  int FRowFirst = 0, FLastNeeded = -1;
  int FDone = 0;                // screen rows before it have all their taps
  bool FCopy = false;           // 1:1 on both axes
  std::vector<TFloats> FLines;  // FHeight rows of FWidth sums
  std::vector<TFloats> FRow;
};

// The scaler that puts a picture decoded at decodedSize on the screen. The
// placement comes from the picture the file declares, not from the decoded one.
TScreenScaler ScalerFor(TSize decodedSize, const TDecodedPart& part, const TFrame& frame);
