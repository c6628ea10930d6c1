/*
 * Reads a PNG file with libpng, row by row, set up as Qt's own PNG reader sets it up, and hands
 * each band of rows on as ARGB32. The constructor opens the file, creates the libpng structures
 * and reads the header. Size, Interlaced, HasIccProfile and WholePictureBytes only query that
 * header. Read then chooses the transforms and pixel format once, decodes the rows into one reused
 * band and ends by reading the file's end chunk. Every libpng call that can fail runs inside a
 * small wrapper with its own setjmp. TState owns the libpng structures and the open file, and its
 * destructor frees them.
 */
#include "picture/png_rows.h"

#include <QFile>
#include <QList>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

// The file as libpng reads it. A file that lacks only the last four bytes,
// the end chunk's checksum, still reads, as it does in Qt's reader.
struct TSource {
  // Owned by TState and closed in its destructor.
  std::FILE* File = nullptr;
  // Taken from fstat. It stays 0 when fstat fails, and then the end-of-file substitution in
  // ReadData never applies.
  qint64 Size = 0;
  qint64 Position = 0;
  // Set by Read only after the last row, just before png_read_end.
  bool ReadingEnd = false;
};

// libpng's read callback. Once the rows are done, a request for exactly four bytes when fewer than
// four remain is answered with the fixed bytes below, and the position moves to the end. For
// example, with Size 1000 and Position 997, a 4-byte request gets the constant. Any other short
// read calls png_error, which jumps back to the active wrapper.
void ReadData(png_structp png, png_bytep data, std::size_t length) {
  auto* source = static_cast<TSource*>(png_get_io_ptr(png));
  if (source->ReadingEnd && source->Size > 0 && source->Size - source->Position < 4 && length == 4) {
    static const png_byte endChecksum[4] = {0xAE, 0x42, 0x60, 0x82};
    std::memcpy(data, endChecksum, 4);
    source->Position = source->Size;
    return;
  }
  const std::size_t read = std::fread(data, 1, length, source->File);
  source->Position += qint64(read);
  if (read < length)
    png_error(png, "Read Error");
}

// libpng reports a damaged file by a long jump; nothing is printed.
[[noreturn]] void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped, so libpng prints nothing.
void Warning(png_structp, png_const_charp) {}

// What Qt's reader makes of the file's pixel layout.
struct TLayout {
  // Stays Format_Invalid until SetUp picks a format.
  QImage::Format Format = QImage::Format_Invalid;
  // Only the first ColourCount entries become the band's colour table.
  QRgb Colours[256] = {};
  int ColourCount = 0;
  bool CheckIndexes = false;  // indexes beyond the colour table become 0
};

// The calls that may jump back on a damaged file hold no C++ objects with
// destructors of their own, so that the jump skips none.

bool ReadInfo(png_structp png, png_infop info) {
  // setjmp returns nonzero when Error jumps back here, and the wrapper then reports false.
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
  const auto colour = [&layout](int i, QRgb value) { layout.Colours[i] = value; };

  if (colourType == PNG_COLOR_TYPE_GRAY) {
    // The 1-bit grey samples are inverted, so a file value of 0 becomes index 1, which is black in
    // the Mono table. A tRNS grey of 0 therefore makes index 1 transparent.
    if (bitDepth == 1 && png_get_channels(png, info) == 1) {
      png_set_invert_mono(png);
      png_read_update_info(png, info);
      layout.Format = QImage::Format_Mono;
      layout.ColourCount = 2;
      colour(1, qRgb(0, 0, 0));
      colour(0, qRgb(255, 255, 255));
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transColour) {
        const int g = transColour->gray;
        if (g == 0)
          colour(1, qRgba(0, 0, 0, 0));
        else if (g == 1)
          colour(0, qRgba(255, 255, 255, 0));
      }
    } else if (bitDepth == 16 && png_get_channels(png, info) == 1 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      // PNG samples are big-endian, so on a little-endian machine they are swapped to give native
      // 16-bit values.
      layout.Format = QImage::Format_Grayscale16;
      png_read_update_info(png, info);
      if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    } else if (bitDepth == 16) {
      // 16-bit grey with tRNS becomes RGBA64, with alpha expanded from tRNS. Without tRNS the
      // filler adds an opaque fourth channel, giving RGBX64.
      const bool mask = png_get_valid(png, info, PNG_INFO_tRNS);
      if (!mask)
        png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
      else
        png_set_expand(png);
      png_set_gray_to_rgb(png);
      layout.Format = mask ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
      png_read_update_info(png, info);
      if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_swap(png);
    } else if (bitDepth == 8 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_expand(png);
      layout.Format = QImage::Format_Grayscale8;
      png_read_update_info(png, info);
    } else {
      if (bitDepth < 8)
        png_set_packing(png);
      // Grey below 8 bits, or 8-bit grey with tRNS, becomes Indexed8 with a grey ramp. For
      // example, at bit depth 2 the count is 4, and i * 255 / 3 gives the entries 0, 85, 170 and
      // 255.
      const int count = bitDepth < 8 ? 1 << bitDepth : 256;
      png_read_update_info(png, info);
      layout.Format = QImage::Format_Indexed8;
      layout.ColourCount = count;
      for (int i = 0; i < count; ++i) {
        const int c = i * 255 / (count - 1);
        colour(i, qRgba(c, c, c, 0xFF));
      }
      if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transColour) {
        // The tRNS grey value names the one entry made fully transparent. A value of count or
        // above changes nothing.
        const int g = transColour->gray;
        if (g < count)
          colour(g, 0);
      }
    }
  } else if (colourType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &paletteCount) &&
             paletteCount <= 256) {
    // 1-bit palettes stay packed as Mono. Deeper ones are unpacked to one byte per index.
    if (bitDepth != 1)
      png_set_packing(png);
    png_read_update_info(png, info);
    // The header is read again, because the depth after png_read_update_info chooses between Mono
    // and Indexed8.
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    layout.Format = bitDepth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8;
    // A Mono picture starts with Qt's own black and white entries, which a
    // palette of one colour leaves in place.
    colour(0, qRgb(0, 0, 0));
    colour(1, qRgb(255, 255, 255));
    png_get_PLTE(png, info, &palette, &paletteCount);
    // A Mono table always has two entries; Indexed8 uses the palette's length.
    layout.ColourCount = layout.Format == QImage::Format_Mono ? 2 : paletteCount;
    int i = 0;
    // tRNS gives alpha for the first transCount entries, and the loop below makes the rest opaque.
    if (png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) && transAlpha) {
      for (; i < transCount; ++i)
        colour(i, qRgba(palette[i].red, palette[i].green, palette[i].blue, transAlpha[i]));
    }
    for (; i < paletteCount; ++i)
      colour(i, qRgba(palette[i].red, palette[i].green, palette[i].blue, 0xFF));
    // Indexes in the file may exceed the palette, so Read clears them to 0. A Mono index is only
    // ever 0 or 1.
    layout.CheckIndexes = layout.Format == QImage::Format_Indexed8;
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
      png_set_bgr(png);
  } else if (bitDepth == 16 && !(colourType & PNG_COLOR_MASK_PALETTE)) {
    // 16-bit colour becomes RGBA64 when there is alpha or tRNS. Otherwise the 0xFFFF filler makes
    // it RGBX64.
    layout.Format = QImage::Format_RGBA64;
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
      layout.Format = QImage::Format_RGBX64;
    }
    if (!(colourType & PNG_COLOR_MASK_COLOR))
      png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_expand(png);
    png_read_update_info(png, info);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
      png_set_swap(png);
  } else {
    // Everything else lands here: 8-bit-or-less colour, grey with alpha, and a palette that
    // png_get_PLTE rejects or that exceeds 256 entries. It is all expanded to 8-bit channels.
    png_set_expand(png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    layout.Format = QImage::Format_ARGB32;
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
      // The filler goes on the side that puts alpha in the high byte of the native value. On
      // little-endian with BGR the bytes are B, G, R, 0xFF, which reads as 0xFFRRGGBB.
      png_set_filler(png, 0xFF, QSysInfo::ByteOrder == QSysInfo::BigEndian ? PNG_FILLER_BEFORE : PNG_FILLER_AFTER);
      layout.Format = QImage::Format_RGB32;
    }
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
      png_set_swap_alpha(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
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

// Shared by every method. Ok is true only after the header has been read, and Read stops a second
// decode.
struct TPngRows::TState {
  TSource Source;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  png_infop End = nullptr;
  bool Ok = false;
  bool Read = false;

  ~TState() {
    // Frees the read struct and both info structs together.
    if (Png)
      png_destroy_read_struct(&Png, &Info, &End);
    if (Source.File)
      std::fclose(Source.File);
  }
};

TPngRows::TPngRows(const QString& path) : F(std::make_unique<TState>()) {
  // The e in the mode opens the file close-on-exec on glibc.
  F->Source.File = std::fopen(QFile::encodeName(path).constData(), "rbe");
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
  // Each early return leaves Ok false, and the destructor frees whatever was created.
  if (!F->Info || !F->End)
    return;
  png_set_read_fn(F->Png, &F->Source, ReadData);
  F->Ok = ReadInfo(F->Png, F->Info);
}

TPngRows::~TPngRows() = default;

bool TPngRows::Ok() const { return F->Ok; }

QSize TPngRows::Size() const {
  // An empty size when the header could not be read.
  return F->Ok ? QSize(int(png_get_image_width(F->Png, F->Info)), int(png_get_image_height(F->Png, F->Info))) : QSize();
}

bool TPngRows::HasIccProfile() const { return F->Ok && png_get_valid(F->Png, F->Info, PNG_INFO_iCCP); }

bool TPngRows::Interlaced() const { return F->Ok && png_get_interlace_type(F->Png, F->Info) != PNG_INTERLACE_NONE; }

// Mirrors the bit depths SetUp chooses, with each row padded to 32 bits. For example, 8-bit RGB at
// 1000 x 500 gives depth 32, so (32000 + 31) / 32 * 4 = 4000 bytes a row and 2,000,000 bytes in
// all. 1-bit grey 100 pixels wide gives (100 + 31) / 32 * 4 = 16 bytes a row.
qint64 TPngRows::WholePictureBytes() const {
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
  const qint64 width = png_get_image_width(F->Png, F->Info);
  const qint64 height = png_get_image_height(F->Png, F->Info);
  return (width * depth + 31) / 32 * 4 * height;
}

bool TPngRows::Read(const std::function<void(int y, const QImage& band, int count)>& rows) {
  if (!F->Ok || F->Read)
    return false;
  // Set before SetUp, so even a call whose setup failed blocks any later call.
  F->Read = true;
  TLayout layout;
  if (!SetUp(F->Png, F->Info, layout))
    return false;
  const QSize size = Size();
  // About a megabyte a band.
  const qint64 lineBytes = (qint64(size.width()) * QImage::toPixelFormat(layout.Format).bitsPerPixel() + 31) / 32 * 4;
  // For example, a width of 4000 in ARGB32 gives 16000 bytes a line, so 1048576 / 16000 = 65 rows
  // a band. The band is never taller than the picture.
  const int bandRows = int(std::clamp<qint64>((1 << 20) / std::max<qint64>(lineBytes, 1), 1, size.height()));
  QImage band(size.width(), bandRows, layout.Format);
  // A null QImage is how an allocation failure shows, so it is turned into bad_alloc.
  if (band.isNull())
    throw std::bad_alloc();
  band.fill(0);
  if (layout.ColourCount > 0) {
    QList<QRgb> table(layout.Colours, layout.Colours + layout.ColourCount);
    band.setColorTable(table);
  }
  // The same band is reused for every pass, and each pass overwrites its first count lines.
  for (int y = 0; y < size.height();) {
    const int count = std::min(bandRows, size.height() - y);
    for (int i = 0; i < count; ++i)
      if (!ReadRow(F->Png, band.scanLine(i)))
        return false;
    // For example, with a 16-entry palette, an index of 20 becomes 0.
    if (layout.CheckIndexes) {
      for (int i = 0; i < count; ++i) {
        uchar* p = band.scanLine(i);
        for (uchar* end = p + size.width(); p < end; ++p)
          if (*p >= layout.ColourCount)
            *p = 0;
      }
    }
    // RGB32 rows carry an alpha byte of 255 (the filler): they already are
    // ARGB32 pixels.
    if (layout.Format == QImage::Format_ARGB32 || layout.Format == QImage::Format_RGB32) {
      rows(y, band, count);
    } else {
      // Conversion happens one band at a time, so only one band-sized ARGB32 copy exists at any
      // moment.
      const QImage argb = band.convertToFormat(QImage::Format_ARGB32);
      if (argb.isNull())
        throw std::bad_alloc();
      rows(y, argb, count);
    }
    y += count;
  }
  F->Source.ReadingEnd = true;
  // Can return false after every row has already been delivered, when the end chunk is damaged.
  return ReadEnd(F->Png, F->End);
}
