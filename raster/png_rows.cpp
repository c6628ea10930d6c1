#include "raster/png_rows.h"

#include "raster/png_whole.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace {

constexpr bool KLittle = std::endian::native == std::endian::little;

constexpr std::uint32_t Rgba(int r, int g, int b, int a) {
  return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}
constexpr std::uint32_t Rgb(int r, int g, int b) { return Rgba(r, g, b, 255); }

// The file as libpng reads it. A file that lacks only the last four bytes,
// the end chunk's checksum, still reads, as it does in Qt's reader.
struct TSource {
  std::FILE* File = nullptr;
  std::int64_t Size = 0;
  std::int64_t Position = 0;
  bool ReadingEnd = false;
};

void ReadData(png_structp png, png_bytep data, std::size_t length) {
  auto* source = static_cast<TSource*>(png_get_io_ptr(png));
  if (source->ReadingEnd && source->Size > 0 && source->Size - source->Position < 4 && length == 4) {
    static const png_byte endChecksum[4] = {0xAE, 0x42, 0x60, 0x82};
    std::memcpy(data, endChecksum, 4);
    source->Position = source->Size;
    return;
  }
  const std::size_t read = std::fread(data, 1, length, source->File);
  source->Position += std::int64_t(read);
  if (read < length)
    png_error(png, "Read Error");
}

// libpng reports a damaged file by a long jump; nothing is printed.
[[noreturn]] void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

// What Qt's reader makes of the file's pixel layout.
struct TLayout {
  TPngFormat Format = TPngFormat::Argb32;
  std::uint32_t Colours[256] = {};
  int ColourCount = 0;
  bool CheckIndexes = false;  // indexes beyond the colour table become 0
};

// The calls that may jump back on a damaged file hold no C++ objects with
// destructors of their own, so that the jump skips none.

bool ReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_info(png, info);
  return true;
}

// The transforms and the picture format of Qt's PNG reader, in its order.
bool SetUp(png_structp png, png_infop info, TLayout& layout) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_bytep transAlpha = nullptr;
  png_color_16p transColour = nullptr;
  int transCount = 0;
  png_colorp palette = nullptr;
  int paletteCount = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  png_set_interlace_handling(png);
  const auto colour = [&layout](int i, std::uint32_t value) { layout.Colours[i] = value; };

  if (colourType == PNG_COLOR_TYPE_GRAY) {
    if (bitDepth == 1 && png_get_channels(png, info) == 1) {
      png_set_invert_mono(png);
      png_read_update_info(png, info);
      layout.Format = TPngFormat::Mono;
      layout.ColourCount = 2;
      colour(1, Rgb(0, 0, 0));
      colour(0, Rgb(255, 255, 255));
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transColour) {
        const int g = transColour->gray;
        if (g == 0)
          colour(1, Rgba(0, 0, 0, 0));
        else if (g == 1)
          colour(0, Rgba(255, 255, 255, 0));
      }
    } else if (bitDepth == 16 && png_get_channels(png, info) == 1 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      layout.Format = TPngFormat::Grayscale16;
      png_read_update_info(png, info);
      if (KLittle)
        png_set_swap(png);
    } else if (bitDepth == 16) {
      const bool mask = png_get_valid(png, info, PNG_INFO_tRNS);
      if (!mask)
        png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
      else
        png_set_expand(png);
      png_set_gray_to_rgb(png);
      layout.Format = mask ? TPngFormat::Rgba64 : TPngFormat::Rgbx64;
      png_read_update_info(png, info);
      if (KLittle)
        png_set_swap(png);
    } else if (bitDepth == 8 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_expand(png);
      layout.Format = TPngFormat::Grayscale8;
      png_read_update_info(png, info);
    } else {
      if (bitDepth < 8)
        png_set_packing(png);
      const int count = bitDepth < 8 ? 1 << bitDepth : 256;
      png_read_update_info(png, info);
      layout.Format = TPngFormat::Indexed8;
      layout.ColourCount = count;
      for (int i = 0; i < count; ++i) {
        const int c = i * 255 / (count - 1);
        colour(i, Rgba(c, c, c, 0xFF));
      }
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transColour) {
        const int g = transColour->gray;
        if (g < count)
          colour(g, 0);
      }
    }
  } else if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteCount) &&
             paletteCount <= 256) {
    if (bitDepth != 1)
      png_set_packing(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    layout.Format = bitDepth == 1 ? TPngFormat::Mono : TPngFormat::Indexed8;
    // A Mono picture starts with Qt's own black and white entries, which a
    // palette of one colour leaves in place.
    colour(0, Rgb(0, 0, 0));
    colour(1, Rgb(255, 255, 255));
    png_get_PLTE(png, info, &palette, &paletteCount);
    layout.ColourCount = layout.Format == TPngFormat::Mono ? 2 : paletteCount;
    int i = 0;
    if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transAlpha) {
      for (; i < transCount; ++i)
        colour(i, Rgba(palette[i].red, palette[i].green, palette[i].blue, transAlpha[i]));
    }
    for (; i < paletteCount; ++i)
      colour(i, Rgba(palette[i].red, palette[i].green, palette[i].blue, 0xFF));
    layout.CheckIndexes = layout.Format == TPngFormat::Indexed8;
    if (KLittle)
      png_set_bgr(png);
  } else if (bitDepth == 16 && !(colourType & PNG_COLOR_MASK_PALETTE)) {
    layout.Format = TPngFormat::Rgba64;
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
      layout.Format = TPngFormat::Rgbx64;
    }
    if (!(colourType & PNG_COLOR_MASK_COLOR))
      png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_expand(png);
    png_read_update_info(png, info);
    if (KLittle)
      png_set_swap(png);
  } else {
    png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    layout.Format = TPngFormat::Argb32;
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_filler(png, 0xFF, !KLittle ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
      layout.Format = TPngFormat::Rgb32;
    }
    if (!KLittle)
      png_set_swap_alpha(png);
    if (KLittle)
      png_set_bgr(png);
    png_read_update_info(png, info);
  }
  return true;
}

bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadEnd(png_structp png, png_infop end) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_read_end(png, end);
  return true;
}

}  // namespace

struct TPngRows::TState {
  TSource Source;
  TPngDecoder Decoder = TPngDecoder::Any;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  png_infop End = nullptr;
  bool Ok = false;
  bool Read = false;
  bool InMemory = false;

  ~TState() {
    if (Png)
      png_destroy_read_struct(&Png, &Info, &End);
    if (Source.File)
      std::fclose(Source.File);
  }
};

TPngRows::TPngRows(const std::string& path, TPngDecoder decoder) : F(std::make_unique<TState>()) {
  F->Decoder = decoder;
  F->Source.File = std::fopen(path.c_str(), "rbe");
  if (!F->Source.File)
    return;
  struct stat st {};
  if (fstat(fileno(F->Source.File), &st) == 0)
    F->Source.Size = st.st_size;
  F->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (!F->Png)
    return;
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
  // As Qt's reader: files with a wrongly declared zlib window still read.
  png_set_option(F->Png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  F->Info = png_create_info_struct(F->Png);
  F->End = png_create_info_struct(F->Png);
  if (!F->Info || !F->End)
    return;
  png_set_read_fn(F->Png, &F->Source, ReadData);
  F->Ok = ReadInfo(F->Png, F->Info);
}

TPngRows::~TPngRows() = default;

bool TPngRows::Ok() const { return F->Ok; }

bool TPngRows::DecodedInMemory() const { return F->InMemory; }

int TPngRows::Width() const { return F->Ok ? int(png_get_image_width(F->Png, F->Info)) : 0; }

int TPngRows::Height() const { return F->Ok ? int(png_get_image_height(F->Png, F->Info)) : 0; }

bool TPngRows::Wide() const { return F->Ok && png_get_bit_depth(F->Png, F->Info) == 16; }

bool TPngRows::HasIccProfile() const { return F->Ok && png_get_valid(F->Png, F->Info, PNG_INFO_iCCP); }

bool TPngRows::Interlaced() const { return F->Ok && png_get_interlace_type(F->Png, F->Info) != PNG_INTERLACE_NONE; }

std::int64_t TPngRows::WholePictureBytes() const {
  if (!F->Ok)
    return 0;
  const int bitDepth = png_get_bit_depth(F->Png, F->Info);
  const int colourType = png_get_color_type(F->Png, F->Info);
  const bool mask = png_get_valid(F->Png, F->Info, PNG_INFO_tRNS);
  int depth = 32;
  if (colourType == PNG_COLOR_TYPE_GRAY)
    depth = bitDepth == 1 ? 1 : bitDepth == 16 ? (mask ? 64 : 16) : 8;
  else if (colourType == PNG_COLOR_TYPE_PALETTE)
    depth = bitDepth == 1 ? 1 : 8;
  else if (bitDepth == 16)
    depth = 64;
  const std::int64_t width = png_get_image_width(F->Png, F->Info);
  const std::int64_t height = png_get_image_height(F->Png, F->Info);
  return (width * depth + 31) / 32 * 4 * height;
}

namespace {

int BitsPerPixel(TPngFormat format) {
  switch (format) {
  case TPngFormat::Mono: return 1;
  case TPngFormat::Grayscale8:
  case TPngFormat::Indexed8: return 8;
  case TPngFormat::Grayscale16: return 16;
  case TPngFormat::Rgba64:
  case TPngFormat::Rgbx64: return 64;
  case TPngFormat::Argb32:
  case TPngFormat::Rgb32: break;
  }
  return 32;
}

// Rows of the narrow formats as ARGB32, each pixel as Qt's conversion makes it.
void NarrowToArgb(const TPngBand& band, const TLayout& layout, std::uint32_t* out) {
  for (int i = 0; i < band.Count; ++i) {
    const std::uint8_t* p = band.Rows + std::size_t(i) * band.Stride;
    std::uint32_t* o = out + std::size_t(i) * band.Width;
    for (int x = 0; x < band.Width; ++x) {
      if (band.Format == TPngFormat::Mono)
        o[x] = layout.Colours[p[x >> 3] >> (7 - (x & 7)) & 1];
      else if (band.Format == TPngFormat::Indexed8)
        o[x] = layout.Colours[p[x]];
      else
        o[x] = Rgb(p[x], p[x], p[x]);
    }
  }
}

}  // namespace

namespace {

// Pictures whose decoded rows exceed this are decoded beside their use.
constexpr std::int64_t KOverlapBytes = std::int64_t(4) << 20;

// decode(buffer, count) fills a band on the decoding thread, deliver(y,
// count, buffer) uses it on the calling thread, finish() ends the file on
// the decoding thread. Three bands circulate between the two.
template <typename TDecode, typename TDeliver, typename TFinish>
bool ReadOverlapped(int height, int bandRows, std::size_t bandBytes, const TDecode& decode, const TDeliver& deliver,
                    const TFinish& finish) {
  constexpr int KBands = 3;
  std::vector<std::vector<std::uint8_t>> bands(KBands, std::vector<std::uint8_t>(bandBytes));
  std::mutex lock;
  std::condition_variable changed;
  std::vector<int> free = {0, 1, 2};
  std::deque<int> filled;
  bool failed = false, finished = false, cancelled = false;
  std::thread decoder([&] {
    bool ok = true;
    for (int y = 0; ok && y < height; y += bandRows) {
      int b;
      {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return !free.empty() || cancelled; });
        if (cancelled)
          return;
        b = free.back();
        free.pop_back();
      }
      ok = decode(bands[b].data(), std::min(bandRows, height - y));
      const std::lock_guard held(lock);
      if (ok)
        filled.push_back(b);
      changed.notify_all();
    }
    ok = ok && finish();
    const std::lock_guard held(lock);
    failed = !ok;
    finished = true;
    changed.notify_all();
  });
  const auto stop = [&] {
    {
      const std::lock_guard held(lock);
      cancelled = true;
      changed.notify_all();
    }
    decoder.join();
  };
  try {
    for (int y = 0; y < height; y += bandRows) {
      int b;
      {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return !filled.empty() || finished; });
        if (filled.empty())
          break;  // the decoder failed
        b = filled.front();
        filled.pop_front();
      }
      deliver(y, std::min(bandRows, height - y), bands[b].data());
      const std::lock_guard held(lock);
      free.push_back(b);
      changed.notify_all();
    }
  } catch (...) {
    stop();
    throw;
  }
  {
    std::unique_lock held(lock);
    changed.wait(held, [&] { return finished; });
  }
  decoder.join();
  return !failed;
}

}  // namespace

namespace {

// Bytes a pixel of the file's 8-bit colour types; 0 for any other layout.
// Only layouts whose rows libpng merely reorders qualify, each with the
// picture format Qt's reader gives it.
int InMemoryChannels(int colourType, int bitDepth, TPngFormat format) {
  if (!KLittle || bitDepth != 8)
    return 0;
  switch (colourType) {
  case PNG_COLOR_TYPE_GRAY: return format == TPngFormat::Grayscale8 || format == TPngFormat::Indexed8 ? 1 : 0;
  case PNG_COLOR_TYPE_PALETTE: return format == TPngFormat::Indexed8 ? 1 : 0;
  case PNG_COLOR_TYPE_GRAY_ALPHA: return format == TPngFormat::Argb32 ? 2 : 0;
  case PNG_COLOR_TYPE_RGB: return format == TPngFormat::Rgb32 ? 3 : 0;
  case PNG_COLOR_TYPE_RGB_ALPHA: return format == TPngFormat::Argb32 ? 4 : 0;
  default: return 0;
  }
}

// The image data after the header libpng has read, decoded in memory;
// nothing when libpng must read it. libpng stopped just after the first
// IDAT chunk's length and type.
std::optional<TPngWhole> DecodeInMemory(const TSource& source, int width, int height, int channels) {
  const std::int64_t start = source.Position - 8, rest = source.Size - start;
  const std::int64_t rowsBytes = std::int64_t(height) * (std::int64_t(width) * channels + 1);
  // Stored blocks add a few bytes for each 64 KB: more is something else.
  if (start < 8 || rest <= 0 || rest > 2 * rowsBytes + (1 << 16))
    return std::nullopt;
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(rest));
  if (::pread(fileno(source.File), bytes.get(), std::size_t(rest), start) != rest)
    return std::nullopt;
  return TPngWhole::Decode({bytes.get(), std::size_t(rest)}, width, height, channels);
}

void GreyAlphaToBgra(const std::uint8_t* s, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, s += 2, out += 4) {
    out[0] = out[1] = out[2] = s[0];
    out[3] = s[1];
  }
}

// From offset x on; alpha: s has an alpha byte, else 255 is filled in.
void RgbToBgra(const std::uint8_t* s, int x, int width, bool alpha, std::uint8_t* out) {
  const int step = alpha ? 4 : 3;
  for (s += x * step, out += x * 4; x < width; ++x, s += step, out += 4) {
    out[0] = s[2];
    out[1] = s[1];
    out[2] = s[0];
    out[3] = alpha ? s[3] : 0xFF;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step: one byte shuffle each.
__attribute__((target("ssse3"))) void RgbToBgraSsse3(const std::uint8_t* s, int width, bool alpha, std::uint8_t* out) {
  const int step = alpha ? 4 : 3;
  const __m128i order = alpha ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                              : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = alpha ? _mm_setzero_si128() : _mm_set1_epi32(int(0xFF000000u));
  int x = 0;
  // Each step reads 16 bytes, of which a step of three uses 12.
  for (; (x + 4) * step + (16 - 4 * step) <= width * step; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * step));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
  }
  RgbToBgra(s, x, width, alpha, out);
}
// Asked before other constructors may have run the detection.
const bool KHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
#endif

// A row of 8-bit samples as libpng's transforms leave it for the format:
// grey and indexes as they are, the rest as BGRA with an opaque filler.
void SamplesToLayout(const std::uint8_t* s, int channels, int width, std::uint8_t* out) {
  if (channels == 1)
    return void(std::memcpy(out, s, std::size_t(width)));
  if (channels == 2)
    return GreyAlphaToBgra(s, width, out);
#if defined(__x86_64__) || defined(__i386__)
  if (KHasSsse3)
    return RgbToBgraSsse3(s, width, channels == 4, out);
#endif
  RgbToBgra(s, 0, width, channels == 4, out);
}

}  // namespace

bool TPngRows::Read(const TRows& rows, const TWideRows& wide) {
  if (!F->Ok || F->Read)
    return false;
  F->Read = true;
  // As the file declares it: SetUp changes the info to the rows' layout.
  const int colourType = png_get_color_type(F->Png, F->Info), bitDepth = png_get_bit_depth(F->Png, F->Info);
  const bool plain = png_get_interlace_type(F->Png, F->Info) == PNG_INTERLACE_NONE &&
                     png_get_filter_type(F->Png, F->Info) == PNG_FILTER_TYPE_BASE &&
                     png_get_compression_type(F->Png, F->Info) == PNG_COMPRESSION_TYPE_BASE;
  TLayout layout;
  if (!SetUp(F->Png, F->Info, layout))
    return false;
  const bool direct = layout.Format == TPngFormat::Argb32 || layout.Format == TPngFormat::Rgb32;
  const bool isWide = layout.Format == TPngFormat::Grayscale16 || layout.Format == TPngFormat::Rgba64 ||
                      layout.Format == TPngFormat::Rgbx64;
  if (isWide && !wide)
    return false;
  const int width = Width(), height = Height();
  // About a megabyte a band, in rows of whole 32-bit words.
  const std::size_t stride = (std::size_t(width) * BitsPerPixel(layout.Format) + 31) / 32 * 4;
  const int bandRows = int(std::clamp<std::int64_t>((1 << 20) / std::max<std::int64_t>(stride, 1), 1, height));
  std::vector<std::uint32_t> argb(direct || isWide ? 0 : std::size_t(width) * bandRows);
  // libpng has checked everything before the image data; a small plain
  // file is decoded from there in memory. libpng's state is untouched, so
  // that any doubt leaves the file to it as if nothing had happened.
  const int channels = plain ? InMemoryChannels(colourType, bitDepth, layout.Format) : 0;
  std::optional<TPngWhole> whole;
  if (F->Decoder == TPngDecoder::Any && channels > 0 && std::int64_t(stride) * height <= KOverlapBytes)
    whole = DecodeInMemory(F->Source, width, height, channels);
  F->InMemory = whole.has_value();
  const auto decode = [&](std::uint8_t* raw, int count) {
    for (int i = 0; i < count; ++i) {
      if (whole)
        SamplesToLayout(whole->NextRow(), channels, width, raw + std::size_t(i) * stride);
      else if (!ReadRow(F->Png, raw + std::size_t(i) * stride))
        return false;
    }
    if (layout.CheckIndexes) {
      for (int i = 0; i < count; ++i) {
        std::uint8_t* p = raw + std::size_t(i) * stride;
        for (std::uint8_t* end = p + width; p < end; ++p)
          if (*p >= layout.ColourCount)
            *p = 0;
      }
    }
    return true;
  };
  const auto deliver = [&](int y, int count, std::uint8_t* raw) {
    const TPngBand band{layout.Format, width, count, raw, stride};
    // RGB32 rows carry an alpha byte of 255 (the filler): they already are
    // ARGB32 pixels.
    if (direct) {
      rows(y, raw, stride, count);
    } else if (isWide) {
      wide(y, band);
    } else {
      NarrowToArgb(band, layout, argb.data());
      rows(y, reinterpret_cast<const std::uint8_t*>(argb.data()), std::size_t(width) * 4, count);
    }
  };
  const auto finish = [&] {
    if (whole)
      return true;  // the chunks that end the file are checked already
    F->Source.ReadingEnd = true;
    return ReadEnd(F->Png, F->End);
  };
  // A large picture is decoded on a thread of its own while the caller
  // takes the bands already decoded: the same bands in the same order.
  if (std::int64_t(stride) * height > KOverlapBytes && std::thread::hardware_concurrency() > 1)
    return ReadOverlapped(height, bandRows, stride * bandRows, decode, deliver, finish);
  std::vector<std::uint8_t> raw(stride * bandRows);
  for (int y = 0; y < height; y += bandRows) {
    const int count = std::min(bandRows, height - y);
    if (!decode(raw.data(), count))
      return false;
    deliver(y, count, raw.data());
  }
  return finish();
}
