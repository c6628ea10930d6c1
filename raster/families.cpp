/*
 * Maps each readable picture family to its Qt reader name, display name and file suffixes through
 * one static table. The content and suffix lookups return None when nothing matches, and the two
 * name lookups return an empty string for None.
 */
#include "raster/families.h"

#include <algorithm>
#include <cctype>

std::span<const TFamilyInfo> PictureFamilies() {
  // Built once, on the first call. Suffix lookups try the entries in this order, and each suffix
  // appears in exactly one entry.
  static const TFamilyInfo families[] = {
      {TPictureFamily::Png, "png", "PNG", {"png"}},
      {TPictureFamily::Jpeg, "jpeg", "JPEG", {"jpg", "jpeg"}},
      {TPictureFamily::Bmp, "bmp", "BMP", {"bmp"}},
      {TPictureFamily::Gif, "gif", "GIF", {"gif"}},
      {TPictureFamily::Tiff, "tiff", "TIFF", {"tif", "tiff"}},
      {TPictureFamily::Pnm, "ppm", "PNM", {"pbm", "pgm", "ppm", "pnm"}},
  };
  return families;
}

TPictureFamily FamilyOfContent(std::string_view head) {
  const auto starts = [&head](const char* bytes, std::size_t size) {
    return head.starts_with(std::string_view(bytes, size));
  };
  // The checks run in order and the first match wins. A head shorter than a signature never
  // matches it.
  if (starts("\x89PNG\r\n\x1A\n", 8))
    return TPictureFamily::Png;
  if (starts("\xFF\xD8", 2))
    return TPictureFamily::Jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6))
    return TPictureFamily::Gif;
  if (starts("BM", 2))
    return TPictureFamily::Bmp;
  // Classic and big TIFF, either byte order.
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return TPictureFamily::Tiff;
  // P1-P3 as text, P4-P6 as bytes; Qt reads no other kind.
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
    return TPictureFamily::Pnm;
  return TPictureFamily::None;
}

TPictureFamily FamilyOfSuffix(std::string_view suffix) {
  std::string lower(suffix);
  // Goes through unsigned char so that bytes above 127 never reach tolower as negative values; for
  // example, "JPG" becomes "jpg" and matches Jpeg.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const auto& family : PictureFamilies())
    if (std::find(family.Suffixes.begin(), family.Suffixes.end(), lower) != family.Suffixes.end())
      return family.Family;
  return TPictureFamily::None;
}

namespace {

// A linear search of the table that returns nullptr for None, which has no entry.
const TFamilyInfo* Info(TPictureFamily family) {
  for (const auto& info : PictureFamilies())
    if (info.Family == family)
      return &info;
  return nullptr;
}

}  // namespace

// For None, the empty string keeps the result non-null for callers that print it.
const char* QtFormat(TPictureFamily family) { return Info(family) ? Info(family)->Format : ""; }

const char* FamilyName(TPictureFamily family) { return Info(family) ? Info(family)->Name : ""; }
