// PNG files read a band of rows at a time, decoded as Qt's own reader
// decodes them (the same libpng transforms, pixel layout and colour table)
// and handed on as ARGB32, so a picture of any size passes through a few
// rows of memory. A small picture of 8 bits a channel whose image data is
// IDAT chunks that end the file is decoded in memory at once instead
// (raster/png_whole.h), into the same rows; any other file, or any doubt
// about one, is read by libpng alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The pixel layouts of Qt's PNG reader.
enum class TPngFormat { Mono, Grayscale8, Grayscale16, Indexed8, Rgba64, Rgbx64, Argb32, Rgb32 };

// Rows as decoded: Count rows of Width pixels, Stride bytes apart.
struct TPngBand {
  TPngFormat Format;
  int Width;
  int Count;
  std::uint8_t* Rows;
  std::size_t Stride;
};

// How the image data of a small picture may be read.
enum class TPngDecoder {
  Any,     // in memory when the file is plain enough, else libpng
  Libpng,  // libpng alone
};

class TPngRows {
public:
  // Opens the file and reads its header; Ok() tells whether that worked.
  explicit TPngRows(const std::string& path, TPngDecoder decoder = TPngDecoder::Any);
  ~TPngRows();
  TPngRows(const TPngRows&) = delete;
  TPngRows& operator=(const TPngRows&) = delete;

  bool Ok() const;
  int Width() const;
  int Height() const;
  // Interlaced files come in seven passes: they are not read in rows here.
  bool Interlaced() const;
  // The file embeds a colour profile (an iCCP chunk).
  bool HasIccProfile() const;
  // 16 bits a channel: rows in the 64-bit (or 16-bit grey) layouts, which
  // only the caller's wide-row conversion turns into ARGB32.
  bool Wide() const;
  // The bytes of the picture Qt's reader would allocate for the whole file
  // (four or eight a pixel, or fewer for grey and indexed pictures).
  std::int64_t WholePictureBytes() const;

  // rows(y, pixels, stride, count): rows y to y + count - 1 in ARGB32.
  using TRows = std::function<void(int y, const std::uint8_t* pixels, std::size_t stride, int count)>;
  // wide(y, band): rows y on of a Wide() file as decoded.
  using TWideRows = std::function<void(int y, const TPngBand& band)>;

  // Decodes every row, top to bottom, in successive bands. False when the
  // file breaks off or is damaged, or is Wide() and wide is empty. Once
  // only; exceptions from the callbacks pass through.
  bool Read(const TRows& rows, const TWideRows& wide = {});
  // Read() took its rows from a decode in memory rather than from libpng.
  bool DecodedInMemory() const;

private:
  struct TState;
  std::unique_ptr<TState> F;
};
