// The picture families by what the file's leading bytes and the name's
// extension say, before any decoder runs.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class TPictureFamily { None, Png, Jpeg, Bmp, Gif, Tiff, Pnm };

struct TFamilyInfo {
  TPictureFamily Family;
  const char* Format;  // Qt's reader for the family
  const char* Name;    // for messages: "PNG", "JPEG", ...
  std::vector<std::string_view> Suffixes;
};

// The readable families, in the order the open dialog lists them. Qt's PPM
// reader reads every PNM variant whatever its name.
std::span<const TFamilyInfo> PictureFamilies();

// The family whose signature head starts with; None for any other bytes.
// Sixteen bytes are enough for every family.
TPictureFamily FamilyOfContent(std::string_view head);
// The family a file name's extension (without its dot, any letter case)
// names; None for any other.
TPictureFamily FamilyOfSuffix(std::string_view suffix);
// Qt's reader name: "png", "jpeg", ... ; empty for None.
const char* QtFormat(TPictureFamily family);
// "PNG", "JPEG", ... ; empty for None.
const char* FamilyName(TPictureFamily family);
