// PNG files read in rows both ways, in memory where the file allows it and
// by libpng alone: the outcome and every pixel must be the same. Most
// inputs become valid files, so that the in-memory decoder sees them.
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"

#include "raster/png_rows.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using TBytes = std::vector<std::uint8_t>;

void PutBigEndian(TBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(std::uint8_t(v >> shift));
}

void PutChunk(TBytes& file, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBigEndian(file, std::uint32_t(size));
  const std::size_t typeAt = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data, data + size);
  PutBigEndian(file, std::uint32_t(crc32(0, file.data() + typeAt, uInt(file.size() - typeAt))));
}

constexpr std::uint8_t KSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A file of 8-bit rows whose filtered bytes (filter bytes included) are the
// input's, compressed by zlib and cut into IDAT chunks of the size given.
// Header bytes: width, height, colour type, chunk size, zlib level, palette
// entries.
TBytes RowsFile(const std::uint8_t* data, std::size_t size) {
  static constexpr int KColourTypes[] = {0, 2, 3, 4, 6};
  static constexpr int KChannels[] = {1, 3, 1, 2, 4};
  if (size < 6)
    return {};
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 16, kind = data[2] % 5;
  const std::size_t chunkSize = 1 + data[3], rowBytes = 1 + std::size_t(width) * KChannels[kind];
  const int level = data[4] % 10, entries = 1 + data[5];
  data += 6;
  size -= 6;
  TBytes rows(rowBytes * std::size_t(height));
  for (std::size_t i = 0; i < rows.size() && size > 0; ++i)
    rows[i] = data[i % size];
  // Filter bytes past 4 are kept now and then: libpng refuses them.
  for (std::size_t at = 0; at < rows.size(); at += rowBytes)
    if (rows[at] > 4 && rows[at] != 0xFF)
      rows[at] %= 5;

  TBytes file(std::begin(KSignature), std::end(KSignature));
  TBytes header;
  PutBigEndian(header, std::uint32_t(width));
  PutBigEndian(header, std::uint32_t(height));
  header.insert(header.end(), {8, std::uint8_t(KColourTypes[kind]), 0, 0, 0});
  PutChunk(file, "IHDR", header.data(), header.size());
  if (KColourTypes[kind] == 3) {
    TBytes palette;
    for (int i = 0; i < entries; ++i)
      palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    PutChunk(file, "PLTE", palette.data(), palette.size());
  }
  TBytes stream(compressBound(uLong(rows.size())));
  uLongf made = uLongf(stream.size());
  FUZZ_CHECK(compress2(stream.data(), &made, rows.data(), uLong(rows.size()), level) == Z_OK);
  for (std::size_t at = 0; at < made; at += chunkSize)
    PutChunk(file, "IDAT", stream.data() + at, std::min<std::size_t>(chunkSize, made - at));
  PutChunk(file, "IEND", nullptr, 0);
  return file;
}

// The input as a file whose whole chunks get their right checksums, so
// that what lies in them is what gets read.
TBytes ChecksummedFile(const std::uint8_t* data, std::size_t size) {
  TBytes file(std::begin(KSignature), std::end(KSignature));
  std::size_t at = 0;
  while (at + 12 <= size) {
    const std::uint32_t length = std::uint32_t(data[at]) << 24 | std::uint32_t(data[at + 1]) << 16 |
                                 std::uint32_t(data[at + 2]) << 8 | data[at + 3];
    if (length > size - at - 12)
      break;
    PutChunk(file, reinterpret_cast<const char*>(data + at + 4), data + at + 8, length);
    at += 12 + length;
  }
  file.insert(file.end(), data + at, data + size);
  return file;
}

struct TOutcome {
  bool Ok = false;
  bool InMemory = false;
  TBytes Pixels;
};

TOutcome Decode(const std::string& path, TPngDecoder decoder) {
  TOutcome outcome;
  TPngRows png(path, decoder);
  if (!png.Ok() || png.Interlaced() || png.Wide() || png.Width() > 4096 || png.Height() > 4096)
    return outcome;
  const std::size_t width = std::size_t(png.Width());
  outcome.Ok = png.Read([&](int, const std::uint8_t* pixels, std::size_t stride, int count) {
    for (int i = 0; i < count; ++i)
      outcome.Pixels.insert(outcome.Pixels.end(), pixels + std::size_t(i) * stride,
                            pixels + std::size_t(i) * stride + width * 4);
  });
  outcome.InMemory = png.DecodedInMemory();
  return outcome;
}

}  // namespace

bool FuzzPngRows(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return false;
  // The first byte picks how the rest becomes a file.
  TBytes file;
  switch (data[0] % 3) {
  case 0: file = RowsFile(data + 1, size - 1); break;
  case 1: file = ChecksummedFile(data + 1, size - 1); break;
  default: file.assign(data + 1, data + size); break;
  }
  const std::filesystem::path path = fuzz::ScratchFolder() / "rows.png";
  fuzz::WriteBytes(path, file.data(), file.size());
  const TOutcome fast = Decode(path.string(), TPngDecoder::Any);
  const TOutcome libpng = Decode(path.string(), TPngDecoder::Libpng);
  std::remove(path.c_str());
  FUZZ_CHECK(!libpng.InMemory);
  FUZZ_CHECK(fast.Ok == libpng.Ok);
  FUZZ_CHECK(fast.Pixels == libpng.Pixels);
  return fast.InMemory;
}

#ifdef TESSELLON_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzPngRows(data, size);
  return 0;
}
#endif
