// The converter's command line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "raster/adjust.h"
#include "raster/screen_scaler.h"
#include "screen/conversion.h"

struct TCliOptions {
  TConversionSettings Settings;  // the window's start-up values
  TMethodChoice Method;          // none: the guide pipeline
  TAdjustments Adjust;           // neutral unless asked for
  TFrame Framing;
  std::vector<std::string> Inputs;
  std::string Output;  // single mode
  bool Batch = false;  // --out-dir and --format
  std::string OutDir;
  std::string Extension;  // batch: ".scr" etc., lower case
  std::string GuidePath;
  std::string BlackWhitePath;
  bool Force = false;
  bool Strict = false;          // a damaged picture fails its input
  bool Sync = false;            // each file on the disk before going on
  bool ConvertScreens = false;  // a .scr INPUT is converted, not kept
  bool Quiet = false;
  int Jobs = 0;  // 0: one per core
  bool Help = false;
  bool Version = false;
  bool ListMethods = false;
};

struct TParsedArguments {
  TCliOptions Options;
  std::string Error;  // a usage error, for one line after the program name
  bool Ok() const { return Error.empty(); }
};

// args without the program name.
TParsedArguments ParseArguments(std::span<const std::string> args);

const std::string& UsageText();

// "sample:N" names built-in sample N; 0 when text is not of that form, -1
// when N is not a sample number.
int SampleNumber(const std::string& input);
