/*
 * Runs the conversion pipeline: a TConverter keeps the settings, the built-in palettes and one
 * remapper in its state. Each Convert either hands the source to a method or runs the remap stage
 * into the guide view, then the map stage into the spectrum and black-and-white views, then
 * encodes the spectrum view to screen bytes. KeptScreen and MethodConversion fill the same four
 * results from raw screen bytes or from a method's screen. The remapper's Output is read right
 * after each render call and copied out before the next one.
 */
#include "screen/conversion.h"

#include <optional>
#include <stdexcept>

#include "colour/palettes.h"
#include "colour/remap.h"
#include "screen/scr.h"
#include "screen/zxconvert.h"

void RemapStage(TRemapper& remapper, const TWorkImage& original, TWorkImage& guide) {
  remapper.Remap(original);
  TUtils::CopyPicture(remapper.Output(), guide);
}

TWorkImage AsDisplayed(const TWorkImage& picture) { return DecodeScreen(EncodeScreen(picture)); }

namespace {

bool IsScreenSized(const TWorkImage& picture) {
  return picture.Width() == TWorkImage::ScreenWidth && picture.Height() == TWorkImage::ScreenHeight;
}

// AsDisplayed copied onto the target, drawn in place when the sizes allow.
void ShowAsDisplayed(const TWorkImage& picture, TWorkImage& target) {
  // Encoded once; a screen-sized target is decoded into directly, any other gets a decoded copy.
  const TBytesEx screen = EncodeScreen(picture);
  if (IsScreenSized(target))
    DecodeScreen(screen, target);
  else
    TUtils::CopyPicture(DecodeScreen(screen), target);
}

}  // namespace

bool MapStage(int technique, TRemapper& remapper, const TWorkImage& guide, TWorkImage& spectrum,
              TWorkImage& blackWhite) {
  if (technique < 0)
    return false;
  if (!remapper.Palette())
    throw std::logic_error("The map stage needs a guide palette");
  TZxMapper mapper(technique, *remapper.Palette());
  mapper.LoadSource(guide);
  // An unknown screen type leaves the spectrum view untouched and gives blackWhite the mapper's
  // rendering only.
  const std::optional<TScreenType> type = ScreenTypeOf(remapper.ScreenType());
  // The colour TV's grey rendering replaces the black-and-white picture, so
  // the mapper's is copied there only when it stays.
  if (!type || ForBlackWhiteTv(*type))
    TUtils::CopyPicture(mapper.Render(), blackWhite);
  if (!type)
    return true;
  if (ForBlackWhiteTv(*type)) {
    // A black-and-white TV: blackWhite already holds the mapper's rendering, and the spectrum view
    // becomes its colour rendering as a Spectrum shows it.
    remapper.RenderColour(blackWhite);
    ShowAsDisplayed(remapper.Output(), spectrum);
  } else if (IsScreenSized(spectrum) && IsScreenSized(blackWhite) && remapper.Palette()->Count() > 0) {
    // A displayed screen holds Spectrum colours only, so its grey rendering
    // is drawn with their 16 answers as the screen is decoded, instead of
    // matching every pixel and copying the result.
    TScreenColours greys;
    // Index n is colour n % 8, bright from 8 on: n = 10 gives colour 2, bright.
    for (std::size_t n = 0; n < greys.size(); ++n)
      greys[n] = remapper.GreyOf(SpectrumColour(int(n % 8), n >= 8));
    DecodeScreen(mapper.ScreenBytes(), spectrum, greys, blackWhite);
  } else {
    ShowAsDisplayed(mapper.Render(), spectrum);
    // The grey rendering is taken from the displayed screen, so both views show the same cells.
    remapper.RenderGrey(spectrum);
    TUtils::CopyPicture(remapper.Output(), blackWhite);
  }
  return true;
}

namespace {

// The pipeline without a window: a setting change needs no re-run here.
class TQuietRemapper : public TRemapper {
public:
  // Nothing to re-run: each Convert call drives the stages itself.
  void Changed() override {}
};

}  // namespace

struct TConverter::TState {
  TConversionSettings Settings;
  TMethodChoice Method;
  TPaletteHub Hub;
  TQuietRemapper Remapper;
};

TConverter::TConverter(const TConversionSettings& settings, const TMethodChoice& method)
    : F(std::make_unique<TState>()) {
  F->Settings = settings;
  F->Method = method;
  AddBuiltinPalettes(F->Hub);
  F->Remapper.SetPalette(&F->Hub[settings.Palette]);
  // A method gets screen type 0, the colour screen MethodConversion expects.
  F->Remapper.SetScreenType(method.Method ? 0 : settings.ScreenType);
  F->Remapper.SetTone(settings.Tone);
  F->Remapper.SetTune(settings.Tune);
}

TConverter::~TConverter() = default;

TConversion TConverter::Convert(const TWorkImage& source) {
  // The method path skips the remap and map stages, so Technique plays no part.
  if (F->Method.Method)
    return MethodConversion(*F->Method.Method, F->Method.Settings, F->Remapper, source);
  TConversion result;
  RemapStage(F->Remapper, source, result.Guide);
  MapStage(F->Settings.Technique, F->Remapper, result.Guide, result.Spectrum, result.BlackWhite);
  // The spectrum view is already as displayed, so encoding it loses nothing.
  result.Screen = EncodeScreen(result.Spectrum);
  return result;
}

TConversion TConverter::Keep(std::span<const std::uint8_t> screen) { return KeptScreen(screen, &F->Remapper); }

TConversion KeptScreen(std::span<const std::uint8_t> screen, TRemapper* remapper) {
  TConversion result;
  result.Spectrum = DecodeScreen(screen);
  // The decoded screen stands in as its own guide.
  result.Guide = result.Spectrum;
  if (remapper && remapper->Palette()) {
    remapper->RenderGrey(result.Spectrum);
    TUtils::CopyPicture(remapper->Output(), result.BlackWhite);
  } else {
    result.BlackWhite = result.Spectrum;
  }
  result.Screen = TBytesEx(screen);
  return result;
}

TConversion MethodConversion(TMethod method, const TMethodSettings& settings, TRemapper& remapper,
                             const TWorkImage& source) {
  if (!remapper.Palette())
    throw std::logic_error("A method needs a guide palette");
  TMethodScreen screen = ConvertByMethod(method, source, *remapper.Palette(), settings);
  TConversion result;
  result.Spectrum = std::move(screen.Picture);
  remapper.RenderGrey(result.Spectrum);
  TUtils::CopyPicture(remapper.Output(), result.BlackWhite);
  // The remapper is used once more, on the source, after the grey view has been copied out.
  remapper.RenderColour(source);
  TUtils::CopyPicture(remapper.Output(), result.Guide);
  result.Screen = std::move(screen.Screen);
  return result;
}

TConversion Convert(const TWorkImage& source, const TConversionSettings& settings) {
  // A fresh converter each call builds the palettes and lookups again; a TConverter keeps them
  // across sources.
  return TConverter(settings).Convert(source);
}
