#include "raster/picture_read.h"

#include "raster/families.h"
#include "raster/png_rows.h"
#include "screen/zxconvert.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

namespace {

constexpr std::int64_t KDecodeLimitBytes = std::int64_t(DecodeLimitMB) << 20;

// What Qt's reader says of a file it could not decode.
constexpr const char* KUnreadableData = "Cannot read picture: Unable to read image data";

std::string TooLargeMessage(int width, int height) {
  return "Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// In doubles: sides up to 2^31 - 1 would overflow a 64-bit product of four.
bool TooLarge(int width, int height) { return double(width) * height * 4 > double(KDecodeLimitBytes); }

TSourceLoad ReadPngRows(TPngRows& png, const TFrame& frame) {
  const TSize stored{png.Width(), png.Height()};
  if (TooLarge(stored.Width, stored.Height))
    return PictureFault(TPictureFault::TooLarge, TooLargeMessage(stored.Width, stored.Height));
  // Qt's reader refuses to allocate more than its limit for the whole
  // picture; the same files stay refused.
  if (png.WholePictureBytes() > KDecodeLimitBytes)
    return PictureFault(TPictureFault::Unreadable, KUnreadableData);
  TScreenScaler scaler = ScalerFor(stored, TDecodedPart{stored, {}}, frame);
  // Every row is decoded, those past the screen's too: a file cut off
  // after them is refused as it always was.
  const bool read = png.Read([&scaler](int y, const std::uint8_t* pixels, std::size_t stride, int count) {
    for (int i = 0; i < count; ++i)
      scaler.AddRow(y + i, pixels + std::size_t(i) * stride);
  });
  if (!read)
    return PictureFault(TPictureFault::Unreadable, KUnreadableData);
  TSourceLoad result;
  result.Picture = scaler.Finish();
  return result;
}

// A .scr is screen memory, not a picture: any size but 6912 bytes is
// refused by name, as it may be some other program's file of that suffix.
TSourceLoad ReadScreenFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file)
    return PictureFault(TPictureFault::Unreadable, "Cannot read " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes(ScreenMemorySize + 1);
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  struct stat st {};
  const long long size = fstat(fileno(file), &st) == 0 ? st.st_size : 0;
  std::fclose(file);
  if (read != ScreenMemorySize)
    return PictureFault(
        TPictureFault::Unreadable,
        "Not a Spectrum screen: a .scr file holds exactly 6912 bytes, this one " + std::to_string(size));
  TSourceLoad load;
  load.Screen = TBytesEx(std::span(bytes.data(), ScreenMemorySize));
  load.Picture = DecodeScreen(load.Screen.Bytes);
  return load;
}

std::optional<TSourceLoad> ReadPlain(const std::string& path, const TFrame& frame) {
  // Regular files only: a folder or a pipe must not reach a decoder.
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0)
    return PictureFault(TPictureFault::NotFound, "No such file");
  if (!S_ISREG(st.st_mode))
    return PictureFault(TPictureFault::NotAFile, "Not a file");

  // The name's extension picks the family (the content when there is none);
  // the leading bytes must then belong to it, so that no decoder is handed a
  // file of another kind.
  const std::string suffix = FileSuffix(path);
  std::string lower = suffix;
  for (char& c : lower)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "scr") {
    TSourceLoad screen = ReadScreenFile(path);
    if (screen.Ok() && !(frame == TFrame{}))
      screen.Picture = FrameScreen(screen.Picture, frame);
    return screen;
  }
  char head[16];
  std::size_t headSize = 0;
  if (std::FILE* file = std::fopen(path.c_str(), "rbe")) {
    headSize = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  }
  const TPictureFamily content = FamilyOfContent(std::string_view(head, headSize));
  const TPictureFamily family = suffix.empty() ? content : FamilyOfSuffix(suffix);
  if (family == TPictureFamily::None)
    return PictureFault(TPictureFault::UnknownFormat, "Unknown picture format");
  if (content != family)
    return PictureFault(TPictureFault::Unreadable,
                        std::string("Cannot read picture: damaged, or not a ") + FamilyName(family) + " file");
  if (family != TPictureFamily::Png)
    return std::nullopt;
  TPngRows png(path);
  if (!png.Ok())
    return PictureFault(TPictureFault::Unreadable, KUnreadableData);
  if (png.Interlaced() || png.HasIccProfile() || png.Wide())
    return std::nullopt;
  return ReadPngRows(png, frame);
}

}  // namespace

TSourceLoad PictureFault(TPictureFault fault, const std::string& message) {
  TSourceLoad result;
  result.Fault = fault;
  result.Message = message;
  return result;
}

std::string FileSuffix(const std::string& path) {
  const std::size_t name = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name))
    return {};
  return path.substr(dot + 1);
}

std::optional<TSourceLoad> ReadPlainPicture(const std::string& path, const TFrame& frame) {
  try {
    return ReadPlain(path, frame);
  } catch (const std::bad_alloc&) {
    return PictureFault(TPictureFault::TooLarge, "Not enough memory for the picture");
  } catch (const std::exception& e) {
    return PictureFault(TPictureFault::Unreadable, std::string("Cannot read picture: ") + e.what());
  }
}

TWorkImage FrameScreen(const TWorkImage& picture, const TFrame& frame) {
  const TSize size{picture.Width(), picture.Height()};
  TScreenScaler scaler = ScalerFor(size, TDecodedPart{size, {}}, frame);
  for (int r = scaler.FirstRow(); r <= scaler.LastRow(); ++r)
    scaler.AddRow(r, reinterpret_cast<const std::uint8_t*>(picture.Row(r).data()));
  return scaler.Finish();
}
