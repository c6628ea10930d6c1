/*
 * Turns the command line into TCliOptions, and builds the usage text from the same table of
 * options. ParseArguments walks the arguments, splits an inline value off a long or short option,
 * looks the option up in Options and hands its value to that row's handler, which writes into a
 * TParseState wrapped around the result. Only after the last argument are the combinations
 * checked: strength and view against the method finally chosen, batch against single mode, the
 * output's extension, and output paths that must differ. UsageText joins the fixed head and tail
 * with option lines per section and the wrapped method list. SampleNumber recognises the sample:N
 * inputs.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "colour/palettes.h"
#include "raster/export_files.h"
#include "raster/picture_read.h"
#include "screen/method_choice.h"

namespace {

// Lowers byte by byte; the cast to unsigned char keeps std::tolower away from negative char
// values, which it is not defined for.
std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

// The whole text must be the number: "12x", "" and "+5" fail because from_chars must end at the
// text's end and accepts no plus sign. A value outside lo..hi also gives nullopt, so "0" with lo 1
// fails.
std::optional<int> WholeNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
    return std::nullopt;
  return value;
}

// The comma-joined extensions, shown in the errors for an unknown format.
std::string ExtensionList() {
  std::string list;
  for (const auto extension : ExportExtensions())
    list += (list.empty() ? "" : ", ") + std::string(extension);
  return list;
}

std::string PaletteList() {
  std::string list;
  for (const auto& palette : BuiltinPalettes())
    list += (list.empty() ? "" : ", ") + std::string(palette.Name);
  return list;
}

// The names of the methods that have what has() asks for.
template <class F>
std::string MethodList(F has, std::string_view separator = ", ") {
  std::string list;
  for (const TConversionMethod& method : ConversionMethods())
    if (has(method))
      list += (list.empty() ? "" : std::string(separator)) + std::string(method.Name);
  return list;
}

// What the options set beyond TCliOptions, for the checks after the last one.
struct TParseState {
  // A reference to the TParsedArguments' options, so every handler writes straight into the
  // result.
  TCliOptions& Options;
  bool OutDirGiven = false;
  bool FormatGiven = false;
  // Starts at the first listed method, so --strength or --view without any --method are judged
  // against that one.
  const TConversionMethod* Method = &ConversionMethods().front();
  // The given flags let the checks after the loop refuse an option that the final method lacks,
  // whatever order --method and --strength or --view came in.
  bool StrengthGiven = false;
  bool ViewGiven = false;
};

// A handler stores the option's value; it returns the usage error, or
// nothing. name is the option as typed (-j or --jobs).
using THandler = std::optional<std::string> (*)(TParseState& state, const std::string& name, const std::string& value);

// Which block of the usage text an option is listed under.
enum class TSection { Conversion, Output };

// One row serves both the parser (names, whether a value follows, the handler) and the usage text
// (section, argument, help).
struct TOption {
  TSection Section;
  std::string_view Long;      // with its dashes
  char Short;                 // 0: none
  std::string_view Argument;  // empty for a flag
  std::string_view Help;      // lines of the usage text, '\n' between them
  THandler Handle;
};

// Writes field only when the value parses; the error names the range, e.g. "--jobs: '0' is not a
// whole number from 1 to 1024".
std::optional<std::string> Number(const std::string& name, const std::string& value, int lo, int hi, int& field) {
  const auto parsed = WholeNumber(value, lo, hi);
  if (!parsed)
    return name + ": '" + value + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  field = *parsed;
  return std::nullopt;
}

// One instance per flag through the pointer to member; the value is always empty here, as the
// parser refuses a value given to a flag.
template <bool TCliOptions::*Field>
std::optional<std::string> SetFlag(TParseState& state, const std::string&, const std::string&) {
  state.Options.*Field = true;
  return std::nullopt;
}

// The bounds are template arguments, so SetSetting<&S::Tone, 0, 4> refuses "5".
template <int TConversionSettings::*Field, int Lo, int Hi>
std::optional<std::string> SetSetting(TParseState& state, const std::string& name, const std::string& value) {
  return Number(name, value, Lo, Hi, state.Options.Settings.*Field);
}

template <int TAdjustments::*Field>
std::optional<std::string> SetAdjustment(TParseState& state, const std::string& name, const std::string& value) {
  return Number(name, value, TAdjustments::Min, TAdjustments::Max, state.Options.Adjust.*Field);
}

// The negated range test also refuses NaN, which from_chars can yield from "nan" and which fails
// every comparison. Exponent forms such as "1e2" are accepted.
std::optional<double> Decimal(std::string_view text, double lo, double hi) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= lo && value <= hi))
    return std::nullopt;
  return value;
}

// Range from TAdjustments' gamma bounds; the message's numbers are written out separately.
std::optional<std::string> SetGamma(TParseState& state, const std::string& name, const std::string& value) {
  const auto parsed = Decimal(value, TAdjustments::MinGamma, TAdjustments::MaxGamma);
  if (!parsed)
    return name + ": '" + value + "' is not a number from 0.2 to 5";
  state.Options.Adjust.Gamma = *parsed;
  return std::nullopt;
}

std::optional<std::string> SetAutoLevels(TParseState& state, const std::string&, const std::string&) {
  state.Options.Adjust.AutoLevels = true;
  return std::nullopt;
}

// Case-insensitive; only cover and contain are accepted, cover clearing Contain.
std::optional<std::string> SetFit(TParseState& state, const std::string& name, const std::string& value) {
  const std::string fit = Lower(value);
  if (fit != "cover" && fit != "contain")
    return name + ": '" + value + "' is neither cover nor contain";
  state.Options.Framing.Contain = fit == "contain";
  return std::nullopt;
}

// Reads four comma-separated decimals. Trace "10,20,300,200": each of the first three parts ends
// at a comma, the fourth takes the rest. "1,2,3" fails at the third part, which finds no comma;
// "1,2,3,4,5" fails because the fourth part "4,5" is not a number. X and Y may be 0, W and H must
// be above 0.
std::optional<std::string> SetCrop(TParseState& state, const std::string& name, const std::string& value) {
  double part[4] = {};
  std::string_view rest = value;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = i < 3 ? rest.find(',') : rest.size();
    const auto number = comma == std::string_view::npos ? std::nullopt : Decimal(rest.substr(0, comma), 0.0, 1e9);
    if (!number || (i >= 2 && *number <= 0.0))
      return name + ": '" + value + "' is not X,Y,W,H (pixels; W and H above 0)";
    part[i] = *number;
    // At the fourth part comma equals rest.size(), so comma + 1 would pass the end; the min keeps
    // remove_prefix within the view.
    rest.remove_prefix(std::min(rest.size(), comma + 1));
  }
  state.Options.Framing.Crop = TCropRect{part[0], part[1], part[2], part[3]};
  return std::nullopt;
}

// Names match in any letter case; what is stored is the palette's position in BuiltinPalettes.
std::optional<std::string> SetPalette(TParseState& state, const std::string& name, const std::string& value) {
  const auto palettes = BuiltinPalettes();
  const auto found = std::find_if(palettes.begin(), palettes.end(),
                                  [&](const TBuiltinPalette& p) { return Lower(p.Name) == Lower(value); });
  if (found == palettes.end())
    return name + ": unknown palette '" + value + "' (" + PaletteList() + ")";
  state.Options.Settings.Palette = int(found - palettes.begin());
  return std::nullopt;
}

// Writes the same field as --screen-type (colour 0, bw 1), so whichever of the two comes later
// wins.
std::optional<std::string> SetTarget(TParseState& state, const std::string& name, const std::string& value) {
  const std::string target = Lower(value);
  if (target == "colour" || target == "color")
    state.Options.Settings.ScreenType = 0;
  else if (target == "bw")
    state.Options.Settings.ScreenType = 1;
  else
    return name + ": '" + value + "' is neither colour nor bw";
  return std::nullopt;
}

// Keeps the method's row for the checks after parsing and its Method value in the options.
std::optional<std::string> SetMethod(TParseState& state, const std::string& name, const std::string& value) {
  const TConversionMethod* method = FindConversionMethod(value);
  if (!method)
    return name + ": unknown method '" + value + "' (" + MethodList([](auto&) { return true; }) + ")";
  state.Method = method;
  state.Options.Method.Method = method->Method;
  return std::nullopt;
}

// Marked as given before the number is checked; a bad number ends parsing anyway.
std::optional<std::string> SetStrength(TParseState& state, const std::string& name, const std::string& value) {
  state.StrengthGiven = true;
  return Number(name, value, 0, 100, state.Options.Method.Settings.Strength);
}

// The view is stored only as its samples per degree.
std::optional<std::string> SetView(TParseState& state, const std::string& name, const std::string& value) {
  const std::optional<TMethodView> view = FindView(value);
  if (!view)
    return name + ": '" + value + "' is neither small nor tv";
  state.ViewGiven = true;
  state.Options.Method.Settings.SamplesPerDegree = SamplesPerDegree(*view);
  return std::nullopt;
}

// An empty folder name is refused here; whether the folder can be made is found out when the batch
// starts.
std::optional<std::string> SetOutDir(TParseState& state, const std::string& name, const std::string& value) {
  if (value.empty())
    return name + ": needs a folder";
  state.Options.OutDir = value;
  state.OutDirGiven = true;
  return std::nullopt;
}

// "TAP", "tap" and ".Tap" all become ".tap" before the export list is consulted.
std::optional<std::string> SetFormat(TParseState& state, const std::string& name, const std::string& value) {
  std::string extension = Lower(value);
  if (!extension.starts_with('.'))
    extension.insert(0, ".");
  if (!IsExportExtension(extension))
    return name + ": unknown format '" + value + "' (" + ExtensionList() + ")";
  state.Options.Extension = extension;
  state.FormatGiven = true;
  return std::nullopt;
}

// Only the extension is checked, in any letter case: "guide.PNG" passes, "guide" does not.
template <std::string TCliOptions::*Field>
std::optional<std::string> SetPngPath(TParseState& state, const std::string& name, const std::string& value) {
  if (Lower(std::filesystem::path(value).extension().string()) != ".png")
    return name + ": '" + value + "' must be a .png file";
  state.Options.*Field = value;
  return std::nullopt;
}

// From 1 to 1024, so Jobs never receives 0 from the command line.
std::optional<std::string> SetJobs(TParseState& state, const std::string& name, const std::string& value) {
  return Number(name, value, 1, 1024, state.Options.Jobs);
}

using S = TConversionSettings;
using C = TCliOptions;

// In the order the usage text lists them.
constexpr TOption Options[] = {
    {TSection::Conversion, "--method", 0, "NAME", "how the screen is made: one of the methods below (guide)",
     SetMethod},
    {TSection::Conversion, "--strength", 0, "N",
     "the error diffusion's strength 0-100 (the method's best);\nan error with a method that has none", SetStrength},
    {TSection::Conversion, "--view", 0, "small|tv",
     "what the optimiser aims at: a small picture such as an\nemulator window, or a 14-inch TV seen from 45 cm "
     "(small);\n"
     "an error with another method",
     SetView},
    {TSection::Conversion, "--palette", 0, "NAME",
     "guide palette: Mono, Basic, Bright, Spectrum, Luna or\nFirelight, in any letter case (Basic)", SetPalette},
    {TSection::Conversion, "--tone", 0, "N", "dither pattern 0-4: none, 2x2, 4x4, 8x8, blue noise (1)",
     SetSetting<&S::Tone, 0, 4>},
    {TSection::Conversion, "--tune", 0, "N", "dither strength 0-255 (100)", SetSetting<&S::Tune, 0, 255>},
    {TSection::Conversion, "--target", 0, "colour|bw", "colour TV or black-and-white TV (colour)", SetTarget},
    {TSection::Conversion, "--screen-type", 0, "N",
     "0 colour by redmean, 1 black-and-white by grey,\n2 colour by CIEDE2000, 3 black-and-white by luma (0)",
     SetSetting<&S::ScreenType, 0, 3>},
    {TSection::Conversion, "--technique", 0, "N", "attribute mapping technique 0-6; 6 keeps the best (6)",
     SetSetting<&S::Technique, 0, 6>},
    {TSection::Conversion, "--brightness", 0, "N", "-100 to 100 (0)", SetAdjustment<&TAdjustments::Brightness>},
    {TSection::Conversion, "--contrast", 0, "N", "-100 to 100 (0)", SetAdjustment<&TAdjustments::Contrast>},
    {TSection::Conversion, "--saturation", 0, "N", "-100 to 100 (0)", SetAdjustment<&TAdjustments::Saturation>},
    {TSection::Conversion, "--gamma", 0, "X", "0.2 to 5; above 1 lightens the mid-tones (1)", SetGamma},
    {TSection::Conversion, "--auto-levels", 0, "", "stretch the levels to the full range", SetAutoLevels},
    {TSection::Conversion, "--fit", 0, "cover|contain",
     "cover the screen (cropping) or fit inside it with black\nbars (cover)", SetFit},
    {TSection::Conversion, "--crop", 0, "X,Y,W,H",
     "the part of the picture, in its own pixels, that covers\nthe screen", SetCrop},
    {TSection::Output, "--out-dir", 0, "DIR", "batch: the folder for the outputs (created if missing)", SetOutDir},
    {TSection::Output, "--format", 0, "EXT", "batch: asm, bin, scr, png, tap, tzx, wav, z80 or sna", SetFormat},
    {TSection::Output, "--guide", 0, "FILE.png", "also save the guide image (single INPUT only)",
     SetPngPath<&C::GuidePath>},
    {TSection::Output, "--bw-tv", 0, "FILE.png", "also save the black-and-white TV view (single INPUT only)",
     SetPngPath<&C::BlackWhitePath>},
    {TSection::Output, "--force", 'f', "", "replace existing files; without it they are kept and\nreported",
     SetFlag<&C::Force>},
    {TSection::Output, "--strict", 0, "",
     "fail an input whose picture is damaged; without it the\npart that could be read is converted, with a warning",
     SetFlag<&C::Strict>},
    {TSection::Output, "--sync", 0, "",
     "wait until each file is on the disk, so it survives a\npower cut; without it the system writes it in its "
     "own\ntime (readers still see it whole or not at all)",
     SetFlag<&C::Sync>},
    {TSection::Output, "--convert-scr", 0, "",
     "convert a .scr INPUT's picture like any other; without it\nits 6912 bytes are kept in every format",
     SetFlag<&C::ConvertScreens>},
    {TSection::Output, "--jobs", 'j', "N", "conversions at once in a batch (default: one per core)", SetJobs},
    {TSection::Output, "--quiet", 'q', "", "no progress line", SetFlag<&C::Quiet>},
    {TSection::Output, "--list-methods", 0, "", "print the methods' names, one a line", SetFlag<&C::ListMethods>},
    {TSection::Output, "--help", 'h', "", "show this text", SetFlag<&C::Help>},
    {TSection::Output, "--version", 0, "", "show the version", SetFlag<&C::Version>},
};

// Long names must match exactly; a short one only as the two characters "-x". Inline values are
// split off by the caller before this lookup.
const TOption* FindOption(std::string_view name) {
  for (const TOption& option : Options)
    if (name == option.Long || (option.Short && name.size() == 2 && name[0] == '-' && name[1] == option.Short))
      return &option;
  return nullptr;
}

// "  -j, --jobs N" and the help text from column 24 on, its further lines
// indented to that column.
std::string OptionLines(TSection section) {
  // Help starts in column 24 counting from 1, so 23 characters come before it.
  constexpr std::size_t helpColumn = 23;
  std::string lines;
  for (const TOption& option : Options) {
    if (option.Section != section)
      continue;
    // Flags keep their long names in the column of those after a short name.
    std::string line = "  ";
    // "-f, " and the four spaces take the same width, keeping flags' long names aligned; options
    // with an argument and no short name get no indent.
    if (option.Short)
      line += std::string("-") + option.Short + ", ";
    else if (option.Argument.empty())
      line += "    ";
    line += std::string(option.Long);
    if (!option.Argument.empty())
      line += " " + std::string(option.Argument);
    // At least one space follows the name; "  --method NAME" (15 characters) is padded to 23, a
    // longer one just gets a single space.
    line.resize(std::max(line.size() + 1, helpColumn), ' ');
    // Each '\n' in Help continues on a new line indented to the help column.
    for (const char c : option.Help)
      line += c == '\n' ? "\n" + std::string(helpColumn, ' ') : std::string(1, c);
    lines += line + "\n";
  }
  return lines;
}

}  // namespace

// Ends with the Conversion heading; OptionLines for that section follow straight on.
constexpr std::string_view UsageHead = R"(Usage: tessellon-convert [OPTIONS] INPUT OUTPUT
       tessellon-convert [OPTIONS] --out-dir DIR --format EXT INPUT...

Turns pictures into ZX Spectrum screens exactly as the Tessellon window does.

INPUT is a picture file (PNG, JPEG, BMP, GIF, TIFF, PBM/PGM/PPM), a Spectrum
screen (.scr, 6912 bytes, exported as it is) or sample:N for the built-in
sample N (1-18). OUTPUT's extension picks the format:
  .asm   assembler listing of the screen (defb lines)
  .bin   the 6912 bytes of screen memory
  .scr   the same 6912 bytes
  .png   the screen as a Spectrum shows it
  .tap   tape image: BASIC loader, then the screen
  .tzx   tape image: BASIC loader, then the screen
  .wav   tape audio of the same, 96 kHz
  .z80   48K snapshot that opens straight into the screen, border black
  .sna   the same snapshot in the .sna format
In a batch each INPUT is written into DIR under its own name with EXT's
extension (sample:N as sampleNN).

Conversion (the window's start-up values are the defaults):
)";
constexpr std::string_view UsageTail = R"(
Every file is written completely or not at all. An interrupt lets the files
being written finish and starts no more (a second one stops at once).
Exit status: 0 when every input was converted, 1 when any input or output
failed (the others are still converted), 2 for a usage error, 128 + the
signal's number when interrupted.
)";

namespace {

// Each method's name, then its help wrapped into the option help column.
std::string MethodLines() {
  // Lines are wrapped to at most 79 characters, unless a single word is longer.
  constexpr std::size_t helpColumn = 23, width = 79;
  std::string lines = "\nMethods (--method NAME):\n";
  for (const TConversionMethod& method : ConversionMethods()) {
    std::string help(method.Help);
    // The method whose Method value is zero is the one marked as the default.
    if (!method.Method)
      help += " (the default)";
    if (method.HasStrength)
      help += "; --strength (" + std::to_string(method.DefaultStrength) + ")";
    if (method.HasView)
      help += "; --view";
    std::string line = "  " + std::string(method.Name);
    line.resize(std::max(line.size() + 1, helpColumn), ' ');
    // Word by word, a new line where the next word would pass the width.
    bool lineEmpty = true;
    // find returns npos for the last word, which the min turns into the text's end; from then
    // passes the end and the loop stops.
    for (std::size_t from = 0; from < help.size();) {
      const std::size_t space = std::min(help.find(' ', from), help.size());
      const std::string_view word = std::string_view(help).substr(from, space - from);
      // A break only comes after a word already on the line, so a word wider than the space still
      // gets a line of its own instead of an endless loop.
      if (!lineEmpty && line.size() + 1 + word.size() > width) {
        lines += line + "\n";
        line = std::string(helpColumn, ' ');
        lineEmpty = true;
      }
      line += (lineEmpty ? "" : " ") + std::string(word);
      lineEmpty = false;
      from = space + 1;
    }
    lines += line + "\n";
  }
  lines +=
      "Every method but guide makes the screen from the picture itself with the guide\n"
      "palette's colours: --tone, --tune, --target, --screen-type and --technique do\n"
      "not change its screen.\n";
  return lines;
}

}  // namespace

// A function-local static: built on the first call, with thread-safe initialisation, and the same
// string returned after that.
const std::string& UsageText() {
  static const std::string text = std::string(UsageHead) + OptionLines(TSection::Conversion) + MethodLines() +
                                  "\nOutput:\n" + OptionLines(TSection::Output) + std::string(UsageTail);
  return text;
}

// Returns 0 for an input without the prefix, -1 for the prefix with a bad number, else the number.
// "Sample:3" gives 3, "sample:0" and "sample:x" give -1; LoadSource turns -1 into its "No such
// sample" error.
int SampleNumber(const std::string& input) {
  constexpr std::string_view prefix = "sample:";
  if (input.size() < prefix.size() || Lower(input.substr(0, prefix.size())) != prefix)
    return 0;
  return WholeNumber(std::string_view(input).substr(prefix.size()), 1, SampleCount).value_or(-1);
}

TParsedArguments ParseArguments(std::span<const std::string> args) {
  TParsedArguments parsed;
  TCliOptions& o = parsed.Options;
  TParseState state{o};
  std::vector<std::string> positional;
  // Returns a copy of the result with Error set, so any failure ends parsing at once.
  const auto fail = [&](std::string message) {
    parsed.Error = std::move(message);
    return parsed;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is positional, even when it starts with a dash.
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    }
    // A lone "-" counts as positional.
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    // --name=value, or -j4: a short option's value may follow it directly.
    std::string name = arg;
    std::optional<std::string> inlineValue;
    // Only long options split at '=' ("--jobs=4").
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    } else if (arg[1] != '-' && arg.size() > 2) {
      // A short name followed by more text is split only if it takes a value, so "-j4" works but
      // "-fq" stays whole and is reported as unknown: short flags cannot be combined.
      if (const TOption* shortOption = FindOption(arg.substr(0, 2)); shortOption && !shortOption->Argument.empty()) {
        name = arg.substr(0, 2);
        inlineValue = arg.substr(2);
      }
    }

    const TOption* option = FindOption(name);
    if (!option)
      return fail(arg + ": unknown option (see --help)");
    std::string value;
    // A flag given a value, such as "--force=yes", is a usage error.
    if (option->Argument.empty()) {
      if (inlineValue)
        return fail(name + ": takes no value");
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail(name + ": needs a value");
    }
    if (auto error = option->Handle(state, name, value))
      return fail(std::move(*error));
  }

  // Help, version and the method list skip every check below, so "--help" needs no INPUT.
  if (o.Help || o.Version || o.ListMethods)
    return parsed;

  // Judged against state.Method as it stands after the last option.
  if (state.StrengthGiven && !state.Method->HasStrength)
    return fail("--strength: only with --method " +
                MethodList([](const TConversionMethod& m) { return m.HasStrength; }, " or "));
  if (state.ViewGiven && !state.Method->HasView)
    return fail("--view: only with --method " +
                MethodList([](const TConversionMethod& m) { return m.HasView; }, " or "));

  // Either option means batch mode, which needs both and takes every positional argument as an
  // input.
  if (state.OutDirGiven || state.FormatGiven) {
    if (!state.OutDirGiven)
      return fail("--format needs --out-dir DIR");
    if (!state.FormatGiven)
      return fail("--out-dir needs --format EXT");
    if (!o.GuidePath.empty())
      return fail("--guide: only with a single INPUT OUTPUT");
    if (!o.BlackWhitePath.empty())
      return fail("--bw-tv: only with a single INPUT OUTPUT");
    if (positional.empty())
      return fail("no INPUT given (see --help)");
    o.Batch = true;
    o.Inputs = std::move(positional);
    return parsed;
  }

  if (positional.size() < 2)
    return fail(positional.empty() ? "no INPUT and OUTPUT given (see --help)" : "no OUTPUT given (see --help)");
  if (positional.size() > 2)
    return fail("'" + positional[2] + "': one INPUT and one OUTPUT, or --out-dir and --format for many");
  o.Inputs = {positional[0]};
  o.Output = positional[1];
  // The extension keeps the letter case typed for the check and the error, and is stored in lower
  // case.
  const std::string extension = std::filesystem::path(o.Output).extension().string();
  if (!IsExportExtension(extension))
    return fail(o.Output + ": unknown output format '" + extension + "' (" + ExtensionList() + ")");
  o.Extension = Lower(extension);

  // Two of the files the run writes must never be one: the second write
  // would report the first as existing, or with --force replace it.
  const auto same = [](const std::string& a, const std::string& b) {
    std::error_code error;
    const auto resolved = [&error](const std::string& path) {
      // The error_code overloads keep path resolution from throwing; weakly_canonical also
      // resolves "." and ".." and any parts that exist, so "./a.png" and "a.png" compare equal.
      return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    };
    // An unset path is never the same as another, so a missing --guide never clashes.
    return !a.empty() && !b.empty() && resolved(a) == resolved(b);
  };
  if (same(o.GuidePath, o.Output))
    return fail("--guide: '" + o.GuidePath + "' is the OUTPUT file");
  if (same(o.BlackWhitePath, o.Output))
    return fail("--bw-tv: '" + o.BlackWhitePath + "' is the OUTPUT file");
  if (same(o.BlackWhitePath, o.GuidePath))
    return fail("--bw-tv: '" + o.BlackWhitePath + "' is the --guide file");
  return parsed;
}
