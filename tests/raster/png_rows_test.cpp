// Small plain PNG files decoded in memory must give libpng's rows exactly,
// and any file that is not plain must be left to libpng, with its outcome.
#include "raster/png_rows.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

// One colour type to write: libpng's colour type, bytes per pixel at 8 bits a channel, how many
// palette entries to set, and whether to add a tRNS level.
struct TKind {
  const char* Name;
  int ColourType;
  int Channels;
  int PaletteSize = 0;  // indexes past it occur too
  bool Trans = false;   // grey: a transparent level
};

constexpr TKind KKinds[] = {
    {"grey", PNG_COLOR_TYPE_GRAY, 1},
    {"grey with a transparent level", PNG_COLOR_TYPE_GRAY, 1, 0, true},
    {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2},
    {"RGB", PNG_COLOR_TYPE_RGB, 3},
    {"RGBA", PNG_COLOR_TYPE_RGBA, 4},
    {"palette of 200 colours", PNG_COLOR_TYPE_PALETTE, 1, 200},
};

// Each libpng filter mask on its own, then all of them together, which lets libpng pick a filter
// for each row.
constexpr struct {
  const char* Name;
  int Filters;
} KFilters[] = {
    {"None", PNG_FILTER_NONE},   {"Sub", PNG_FILTER_SUB},     {"Up", PNG_FILTER_UP},
    {"Average", PNG_FILTER_AVG}, {"Paeth", PNG_FILTER_PAETH}, {"any", PNG_ALL_FILTERS},
};

// An 8-bit picture written by libpng with the given row filters. Half the
// rows draw from four values only, so that Paeth's distances tie.
TBytes WritePng(const TKind& kind, int width, int height, int filters, unsigned seed) {
  std::mt19937 random(seed);
  const std::size_t rowBytes = std::size_t(width) * std::size_t(kind.Channels);
  std::vector<png_byte> pixels(rowBytes * std::size_t(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    static constexpr png_byte KFew[] = {0, 1, 2, 255};
    // i / rowBytes is the row: for RGB 37 wide, rowBytes is 111, so byte 150 lies in row 1, which
    // is odd and takes one of KFew.
    pixels[i] = (i / rowBytes) % 2 ? KFew[random() % 4] : png_byte(random());
  }
  // Kept non-empty for every kind; only PaletteSize entries reach libpng, and only when there is a
  // palette.
  std::vector<png_color> palette(std::size_t(std::max(kind.PaletteSize, 1)));
  for (auto& c : palette)
    c = {png_byte(random()), png_byte(random()), png_byte(random())};
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y)
    rows.push_back(pixels.data() + std::size_t(y) * rowBytes);

  TBytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the caller then gets an empty file, which the
  // tests assert against.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // Appends each block libpng writes to the vector passed as the I/O pointer; the flush callback
  // is left null.
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, std::size_t size) {
        auto* out = static_cast<TBytes*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + size);
      },
      nullptr);
  // Zero switches off libpng's index check, so bytes 200 to 255 can be written as palette indexes.
  png_set_check_for_invalid_index(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, kind.ColourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (kind.PaletteSize > 0)
    png_set_PLTE(png, info, palette.data(), kind.PaletteSize);
  png_color_16 level{};
  // 2 is one of KFew's values, so the transparent level appears in the odd rows.
  level.gray = 2;
  if (kind.Trans)
    png_set_tRNS(png, info, nullptr, 0, &level);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Outcome of one decode; Pixels holds whatever rows reached the callback, even when Ok ends false.
struct TDecoded {
  bool Ok = false;
  bool InMemory = false;
  TBytes Pixels;  // ARGB32 rows as handed on
};

class PngRows : public testing::Test {
protected:
  void SetUp() override {
    // Named by process id and test name, so concurrent runs of the test program, and each test
    // within one, write separate files.
    FPath = fs::temp_directory_path() / ("tessellon-png-rows-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
  }
  void TearDown() override { fs::remove(FPath); }

  TDecoded Decode(const TBytes& file, TPngDecoder decoder) {
    {
      std::ofstream out(FPath, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    TDecoded decoded;
    TPngRows png(FPath.string(), decoder);
    // A file that fails to open leaves Ok false and Pixels empty, and the comparison with libpng
    // still checks both.
    if (!png.Ok())
      return decoded;
    const int width = png.Width();
    // Each call hands on count rows, stride bytes apart; only the first width * 4 bytes of each
    // are kept, so padding within the stride cannot make the two decoders differ.
    decoded.Ok = png.Read([&](int, const std::uint8_t* pixels, std::size_t stride, int count) {
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* row = pixels + std::size_t(i) * stride;
        decoded.Pixels.insert(decoded.Pixels.end(), row, row + std::size_t(width) * 4);
      }
    });
    decoded.InMemory = png.DecodedInMemory();
    return decoded;
  }

  fs::path FPath;
};

TEST_F(PngRows, InMemoryDecodeGivesLibpngsPixels) {
  struct TSize {
    int Width, Height;
  };
  // One pixel a row, rows with a tail past whole vectors, and wider ones.
  constexpr TSize KSizes[] = {{1, 3}, {37, 5}, {70, 9}};
  // 6 kinds, 6 filter choices and 3 sizes give 108 files, with seeds 1 to 108, so each holds
  // different pixels.
  unsigned seed = 1;
  for (const TKind& kind : KKinds) {
    for (const auto& filter : KFilters) {
      for (const TSize size : KSizes) {
        const std::string label = std::string(kind.Name) + ", filter " + filter.Name + ", " +
                                  std::to_string(size.Width) + " x " + std::to_string(size.Height);
        const TBytes file = WritePng(kind, size.Width, size.Height, filter.Filters, seed++);
        ASSERT_FALSE(file.empty()) << label;
        // Any may choose the in-memory decoder while Libpng forces libpng; every plain file must
        // take the in-memory path and give identical rows.
        const TDecoded fast = Decode(file, TPngDecoder::Any);
        const TDecoded libpng = Decode(file, TPngDecoder::Libpng);
        ASSERT_TRUE(libpng.Ok) << label;
        EXPECT_FALSE(libpng.InMemory) << label;
        EXPECT_TRUE(fast.Ok) << label;
        EXPECT_TRUE(fast.InMemory) << label;
        EXPECT_EQ(fast.Pixels, libpng.Pixels) << label;
      }
    }
  }
}

// ---- Files that are not plain -------------------------------------------------

struct TChunk {
  std::string Type;
  TBytes Data;
};

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void PutBigEndian(TBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(std::uint8_t(v >> shift));
}

// Skips the 8-byte signature; each chunk is length, type, data and checksum, so an IHDR of 13
// bytes moves at from 8 to 33. Checksums are not checked, and fewer than 12 bytes left ends the
// walk.
std::vector<TChunk> Chunks(const TBytes& file) {
  std::vector<TChunk> chunks;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = BigEndian(file.data() + at);
    chunks.push_back({std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
                      TBytes(file.begin() + long(at) + 8, file.begin() + long(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

// The chunks as a file, each with its right checksum.
TBytes Join(const std::vector<TChunk>& chunks) {
  TBytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const TChunk& chunk : chunks) {
    PutBigEndian(file, std::uint32_t(chunk.Data.size()));
    const std::size_t typeAt = file.size();
    file.insert(file.end(), chunk.Type.begin(), chunk.Type.end());
    file.insert(file.end(), chunk.Data.begin(), chunk.Data.end());
    // zlib's CRC-32 over type and data, leaving out the length, as PNG defines the chunk checksum.
    PutBigEndian(file, std::uint32_t(crc32(0, file.data() + typeAt, uInt(file.size() - typeAt))));
  }
  return file;
}

// The IDAT chunks' data as one, and the chunks with a single IDAT of data.
TBytes Stream(const std::vector<TChunk>& chunks) {
  TBytes stream;
  for (const TChunk& chunk : chunks)
    if (chunk.Type == "IDAT")
      stream.insert(stream.end(), chunk.Data.begin(), chunk.Data.end());
  return stream;
}
std::vector<TChunk> WithStream(const std::vector<TChunk>& chunks, const TBytes& stream) {
  std::vector<TChunk> result;
  for (const TChunk& chunk : chunks) {
    if (chunk.Type != "IDAT")
      result.push_back(chunk);
    else if (result.back().Type != "IDAT")
      result.push_back({"IDAT", stream});
  }
  return result;
}

// A stream that inflates past size fails the expectation; rows is returned at size either way.
TBytes Inflate(const TBytes& stream, std::size_t size) {
  TBytes rows(size);
  uLongf made = uLongf(size);
  EXPECT_EQ(uncompress(rows.data(), &made, stream.data(), uLong(stream.size())), Z_OK);
  return rows;
}
TBytes Deflate(const TBytes& rows) {
  TBytes stream(compressBound(uLong(rows.size())));
  uLongf made = uLongf(stream.size());
  EXPECT_EQ(compress2(stream.data(), &made, rows.data(), uLong(rows.size()), 9), Z_OK);
  stream.resize(made);
  return stream;
}

TEST_F(PngRows, FilesNotPlainGiveLibpngsOutcome) {
  // Each RGB row is a filter byte and 37 * 3 bytes, 112 in all, so the 5 rows inflate to 560
  // bytes.
  constexpr int KWidth = 37, KHeight = 5, KRowBytes = 1 + KWidth * 3;
  const TBytes good = WritePng(KKinds[3], KWidth, KHeight, PNG_ALL_FILTERS, 99);
  const std::vector<TChunk> chunks = Chunks(good);
  ASSERT_EQ(chunks.size(), 3u);  // IHDR, IDAT, IEND
  const TBytes stream = Stream(chunks);
  const TBytes rows = Inflate(stream, KHeight * KRowBytes);
  // Recompresses the changed raw rows into a single IDAT, so only the row data differs from the
  // good file.
  const auto restream = [&](const std::function<void(TBytes&)>& change) {
    TBytes changed = rows;
    change(changed);
    return Join(WithStream(chunks, Deflate(changed)));
  };
  const auto cut = [&](std::size_t size) { return TBytes(good.begin(), good.begin() + long(size)); };
  const auto flip = [&](std::size_t at) {
    TBytes file = good;
    file[at] ^= 0x40;
    return file;
  };
  // The file ends with IEND's 12 bytes of length, type and checksum; IDAT's checksum is the 4
  // bytes before them.
  const std::size_t idatCrc = good.size() - 12 - 4, iendCrc = good.size() - 4;
  std::vector<TChunk> split = {chunks[0]};
  // The stream split into IDATs of 7 bytes, the last possibly shorter, followed by an IDAT with no
  // data before IEND.
  for (std::size_t at = 0; at < stream.size(); at += 7)
    split.push_back(
        {"IDAT", TBytes(stream.begin() + long(at), stream.begin() + long(std::min(at + 7, stream.size())))});
  split.push_back({"IDAT", {}});
  split.push_back(chunks[2]);
  // The rows with the last a copy of the first, 448 bytes back, in a stream
  // that declares a window of 2^bits bytes.
  const auto windowed = [&](int bits) {
    TBytes changed = rows;
    // With 560 bytes of rows at 112 a row, the last row starts 448 bytes after the first, the
    // distance its matches reach back.
    std::copy_n(rows.begin(), KRowBytes, changed.end() - KRowBytes);
    TBytes deflated = Deflate(changed);
    // CMF: compression method 8 with window bits minus 8 in the high nibble, so 8 gives 0x08 and
    // 10 gives 0x28.
    deflated[0] = std::uint8_t((bits - 8) << 4 | 8);
    // Keeps FLG's dictionary and level bits and clears FCHECK, which the next line sets so that
    // CMF * 256 + FLG is a multiple of 31; the outer % 31 adds 0 when it already is.
    deflated[1] &= 0xE0;
    deflated[1] = std::uint8_t(deflated[1] + (31 - (deflated[0] * 256 + deflated[1]) % 31) % 31);
    return Join(WithStream(chunks, deflated));
  };
  // Three bytes after IEND; two zero bytes after the zlib stream; and the low bit of the stream's
  // last byte flipped, which lies in its Adler-32.
  TBytes garbage = good, padded = stream, badAdler = stream;
  garbage.insert(garbage.end(), {1, 2, 3});
  padded.insert(padded.end(), {0, 0});
  badAdler.back() ^= 1;

  // InMemory is the path the fast decoder must take; whichever it takes, its success and rows must
  // match libpng's.
  const struct {
    const char* Name;
    TBytes File;
    bool InMemory;
  } cases[] = {
      {"as written", good, true},
      {"image data in chunks of 7 bytes and an empty one", Join(split), true},
      {"a bad checksum in IDAT", flip(idatCrc), false},
      {"a bad checksum in IEND", flip(iendCrc), false},
      {"cut in the image data", cut(good.size() / 2), false},
      {"cut after the image data", cut(good.size() - 12), false},
      {"without IEND's checksum", cut(good.size() - 4), false},
      {"bytes after IEND", garbage, false},
      {"a row short", restream([](TBytes& r) { r.resize(r.size() - KRowBytes); }), false},
      {"a byte short", restream([](TBytes& r) { r.pop_back(); }), false},
      {"a row too many", restream([&](TBytes& r) { r.insert(r.end(), r.begin(), r.begin() + KRowBytes); }), false},
      {"bytes after the zlib stream", Join(WithStream(chunks, padded)), false},
      {"a bad zlib checksum", Join(WithStream(chunks, badAdler)), false},
      {"a row of filter 5", restream([](TBytes& r) { r[2 * KRowBytes] = 5; }), false},
      {"a window of 256 bytes and a copy from further back", windowed(8), false},
      {"a window of 1 KB, holding every row", windowed(10), true},
      {"a text chunk after the image data", Join({chunks[0], chunks[1], {"tEXt", {'a', 0, 'b'}}, chunks[2]}), false},
      {"an unknown critical chunk after the image data", Join({chunks[0], chunks[1], {"CRIT", {1}}, chunks[2]}), false},
  };
  for (const auto& c : cases) {
    const TDecoded fast = Decode(c.File, TPngDecoder::Any);
    const TDecoded libpng = Decode(c.File, TPngDecoder::Libpng);
    EXPECT_EQ(fast.InMemory, c.InMemory) << c.Name;
    EXPECT_EQ(fast.Ok, libpng.Ok) << c.Name;
    EXPECT_EQ(fast.Pixels, libpng.Pixels) << c.Name;
  }
}

}  // namespace
