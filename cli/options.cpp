#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>

#include "colour/palettes.h"
#include "picture/export_writer.h"
#include "picture/sample_pictures.h"

const char* const UsageText = R"(Usage: tessellon-convert [OPTIONS] INPUT OUTPUT
       tessellon-convert [OPTIONS] --out-dir DIR --format EXT INPUT...

Turns pictures into ZX Spectrum screens exactly as the Tessellon window does.

INPUT is a picture file (PNG, JPEG, BMP, GIF, TIFF, PBM/PGM/PPM) or sample:N
for the built-in sample N (1-18). OUTPUT's extension picks the format:
  .asm   assembler listing of the screen (defb lines)
  .bin   the 6912 bytes of screen memory
  .scr   the same 6912 bytes
  .png   the screen as a Spectrum shows it
  .tap   tape image: BASIC loader, then the screen
  .tzx   tape image: BASIC loader, then the screen
  .wav   tape audio of the same, 96 kHz
In a batch each INPUT is written into DIR under its own name with EXT's
extension (sample:N as sampleNN).

Conversion (the window's start-up values are the defaults):
  --palette NAME       guide palette: Mono, Basic, Bright, Spectrum, Luna or
                       Firelight, in any letter case (Basic)
  --tone N             dither pattern 0-4: none, 2x2, 4x4, 8x8, blue noise (1)
  --tune N             dither strength 0-255 (100)
  --target colour|bw   colour TV or black-and-white TV (colour)
  --screen-type N      0 colour by redmean, 1 black-and-white by grey,
                       2 colour by CIEDE2000, 3 black-and-white by luma (0)
  --technique N        attribute mapping technique 0-6; 6 keeps the best (6)

Output:
  --out-dir DIR        batch: the folder for the outputs (created if missing)
  --format EXT         batch: asm, bin, scr, png, tap, tzx or wav
  --guide FILE.png     also save the guide image (single INPUT only)
  --bw-tv FILE.png     also save the black-and-white TV view (single INPUT only)
  -f, --force          replace existing files; without it they are kept and
                       reported
  -j, --jobs N         conversions at once in a batch (default: one per core)
  -q, --quiet          no progress line
  -h, --help           show this text
      --version        show the version

Every file is written completely or not at all. An interrupt lets the files
being written finish and starts no more (a second one stops at once).
Exit status: 0 when every input was converted, 1 when any input or output
failed (the others are still converted), 2 for a usage error, 128 + the
signal's number when interrupted.
)";

namespace {

std::string Lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return result;
}

std::optional<int> WholeNumber(std::string_view text, int lo, int hi) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lo || value > hi)
    return std::nullopt;
  return value;
}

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

}  // namespace

int SampleNumber(const std::string& input) {
  constexpr std::string_view prefix = "sample:";
  if (input.size() < prefix.size() || Lower(input.substr(0, prefix.size())) != prefix)
    return 0;
  return WholeNumber(std::string_view(input).substr(prefix.size()), 1, SampleCount).value_or(-1);
}

TParsedArguments ParseArguments(std::span<const std::string> args) {
  TParsedArguments parsed;
  TCliOptions& o = parsed.Options;
  std::vector<std::string> positional;
  bool outDirGiven = false, formatGiven = false;
  const auto fail = [&](std::string message) {
    parsed.Error = std::move(message);
    return parsed;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      positional.insert(positional.end(), args.begin() + std::ptrdiff_t(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    } else if (arg.starts_with("-j") && arg.size() > 2) {
      name = "-j";  // -j4
      inlineValue = arg.substr(2);
    }

    const auto flag = [&](bool& field) {
      if (inlineValue)
        return false;
      field = true;
      return true;
    };
    if (name == "-h" || name == "--help") {
      if (!flag(o.Help))
        return fail(name + ": takes no value");
      continue;
    }
    if (name == "--version") {
      if (!flag(o.Version))
        return fail(name + ": takes no value");
      continue;
    }
    if (name == "-f" || name == "--force") {
      if (!flag(o.Force))
        return fail(name + ": takes no value");
      continue;
    }
    if (name == "-q" || name == "--quiet") {
      if (!flag(o.Quiet))
        return fail(name + ": takes no value");
      continue;
    }

    static constexpr std::string_view valued[] = {"--palette",     "--tone",      "--tune",    "--target",
                                                  "--screen-type", "--technique", "--out-dir", "--format",
                                                  "--guide",       "--bw-tv",     "-j",        "--jobs"};
    if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued))
      return fail(arg + ": unknown option (see --help)");
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return fail(name + ": needs a value");
    }

    const auto number = [&](int lo, int hi, int& field) {
      const auto parsedValue = WholeNumber(value, lo, hi);
      if (!parsedValue) {
        parsed.Error =
            name + ": '" + value + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
      }
      field = *parsedValue;
      return true;
    };

    if (name == "--palette") {
      const auto palettes = BuiltinPalettes();
      const auto found = std::find_if(palettes.begin(), palettes.end(),
                                      [&](const TBuiltinPalette& p) { return Lower(p.Name) == Lower(value); });
      if (found == palettes.end())
        return fail(name + ": unknown palette '" + value + "' (" + PaletteList() + ")");
      o.Settings.Palette = int(found - palettes.begin());
    } else if (name == "--tone") {
      if (!number(0, 4, o.Settings.Tone))
        return parsed;
    } else if (name == "--tune") {
      if (!number(0, 255, o.Settings.Tune))
        return parsed;
    } else if (name == "--technique") {
      if (!number(0, 6, o.Settings.Technique))
        return parsed;
    } else if (name == "--screen-type") {
      if (!number(0, 3, o.Settings.ScreenType))
        return parsed;
    } else if (name == "--target") {
      const std::string target = Lower(value);
      if (target == "colour" || target == "color")
        o.Settings.ScreenType = 0;
      else if (target == "bw")
        o.Settings.ScreenType = 1;
      else
        return fail(name + ": '" + value + "' is neither colour nor bw");
    } else if (name == "-j" || name == "--jobs") {
      if (!number(1, 1024, o.Jobs))
        return parsed;
    } else if (name == "--out-dir") {
      if (value.empty())
        return fail(name + ": needs a folder");
      o.OutDir = value;
      outDirGiven = true;
    } else if (name == "--format") {
      std::string extension = Lower(value);
      if (!extension.starts_with('.'))
        extension.insert(0, ".");
      if (!IsExportExtension(extension))
        return fail(name + ": unknown format '" + value + "' (" + ExtensionList() + ")");
      o.Extension = extension;
      formatGiven = true;
    } else if (name == "--guide" || name == "--bw-tv") {
      if (Lower(std::filesystem::path(value).extension().string()) != ".png")
        return fail(name + ": '" + value + "' must be a .png file");
      (name == "--guide" ? o.GuidePath : o.BlackWhitePath) = value;
    }
  }

  if (o.Help || o.Version)
    return parsed;

  if (outDirGiven || formatGiven) {
    if (!outDirGiven)
      return fail("--format needs --out-dir DIR");
    if (!formatGiven)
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
  const std::string extension = std::filesystem::path(o.Output).extension().string();
  if (!IsExportExtension(extension))
    return fail(o.Output + ": unknown output format '" + extension + "' (" + ExtensionList() + ")");
  o.Extension = Lower(extension);

  // Two of the files the run writes must never be one: the second write
  // would report the first as existing, or with --force replace it.
  const auto same = [](const std::string& a, const std::string& b) {
    std::error_code error;
    const auto resolved = [&error](const std::string& path) {
      return std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    };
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
