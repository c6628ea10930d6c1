// The conversion pipeline as the window and the command-line converter run
// it: the remap stage pulls the original onto the guide palette, the map stage
// turns the guide image into the Spectrum screen and its TV preview.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "colour/common.h"
#include "io/bytes_ex.h"
#include "screen/methods.h"

class TRemapper;

// The remapper's dithered pass over the original; guide receives the result.
void RemapStage(TRemapper& remapper, const TWorkImage& original, TWorkImage& guide);

// Maps the guide image with a fresh mapper of the technique and the
// remapper's palette. The screen type decides the two views: for a colour
// TV (0, 2) the spectrum view is the rendering and blackWhite its grey
// rendering; for a black-and-white TV (1, 3) blackWhite is the rendering and
// the spectrum view its colour rendering. The spectrum view always shows the
// screen exactly as a Spectrum displays it. A technique below 0 changes
// nothing and gives false; another screen type changes only blackWhite.
bool MapStage(int technique, TRemapper& remapper, const TWorkImage& guide, TWorkImage& spectrum,
              TWorkImage& blackWhite);

// A picture as a Spectrum displays it: encoded to screen memory and decoded
// back, so a cell whose ink the attribute cannot hold shows the substitute.
TWorkImage AsDisplayed(const TWorkImage& picture);

struct TConversionSettings {
  int Palette = 1;  // index of the built-in guide palette; 1 is "Basic"
  int ScreenType = 0;
  int Tone = 1;
  int Tune = 100;
  int Technique = 6;
};

// The method a conversion is made by; none is the pipeline above. A method
// converts the source by itself: of TConversionSettings only the palette (its
// colours) matters then, for the screen and the views alike.
struct TMethodChoice {
  std::optional<TMethod> Method;
  TMethodSettings Settings;
};

struct TConversion {
  TWorkImage Guide;
  TWorkImage Spectrum;
  TWorkImage BlackWhite;
  TBytesEx Screen;  // the 6912 bytes of screen memory that Spectrum shows
};

// Screen memory taken as it is (a .scr file): every colour view shows what a
// Spectrum displays for it and Screen keeps the bytes, so every export holds
// them exactly. The black-and-white view is remapper's grey of that picture
// when it has a palette, else the picture itself. Anything but 6912 bytes
// raises std::invalid_argument.
TConversion KeptScreen(std::span<const std::uint8_t> screen, TRemapper* remapper);

// A conversion by a method with remapper's palette: Screen is the method's,
// Spectrum what a Spectrum shows of it and BlackWhite remapper's grey of
// that; Guide is the source with each pixel remapper's nearest palette
// colour, the colours the method may use. A method makes colour screens:
// callers give a remapper of screen type 0, so no target changes the views.
// Needs remapper's palette, as the map stage does.
TConversion MethodConversion(TMethod method, const TMethodSettings& settings, TRemapper& remapper,
                             const TWorkImage& source);

// A whole conversion of a 256 x 192 source, as the window's pipeline gives it
// for the same settings.
TConversion Convert(const TWorkImage& source, const TConversionSettings& settings);

// Converts many sources with one set of settings, each exactly as Convert
// does: what the settings alone decide (the palette, its lookups, the dither
// offsets) is built once and kept from one source to the next. The lookups
// remember what they found, so an object serves one thread at a time; a
// batch makes one per worker.
class TConverter {
public:
  explicit TConverter(const TConversionSettings& settings, const TMethodChoice& method = {});
  ~TConverter();
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  TConversion Convert(const TWorkImage& source);
  // KeptScreen with these settings' black-and-white view.
  TConversion Keep(std::span<const std::uint8_t> screen);

private:
  struct TState;
  std::unique_ptr<TState> F;
};
