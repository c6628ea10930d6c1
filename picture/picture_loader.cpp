#include "picture/picture_loader.h"

#include "colour/common.h"
#include "picture/picture_headers.h"
#include "picture/png_rows.h"
#include "picture/qt_picture.h"
#include "screen/zxconvert.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <numbers>
#include <optional>
#include <system_error>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int KScreenWidth = TWorkImage::ScreenWidth;
constexpr int KScreenHeight = TWorkImage::ScreenHeight;

// Decoded pictures above this are refused before anything is allocated;
// Qt's own limit is raised to the same figure for what its decoders allocate.
constexpr int KDecodeLimitMB = 256;
constexpr qint64 KDecodeLimitBytes = qint64(KDecodeLimitMB) << 20;

// ---- Lanczos-3 resampling ---------------------------------------------------

constexpr double KLobes = 3.0;

double Sinc(double x) {
  if (x == 0.0)
    return 1.0;
  // Exact zeros at the integers keep a 1:1 scale an exact copy.
  if (x == std::floor(x))
    return 0.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) { return std::abs(x) < KLobes ? Sinc(x) * Sinc(x / KLobes) : 0.0; }

// Where one axis of the screen comes from: scaled sample x lies at decoded
// position (x + 0.5) * Step - 0.5 - Shift. A picture read at full size has
// Step = source / scaled and Shift 0; a JPEG decoded at 1/d has Step d times
// smaller and Shift = (source pixels cut at its start) / d.
struct TAxis {
  int Size;     // decoded samples
  double Step;  // decoded samples per scaled sample
  double Shift;
};

// Weights for the outputs first .. first + count - 1 of a scaled axis.
// Samples beyond either end repeat the edge sample, so the taps of each
// output lie inside the decoded picture.
struct TTaps {
  int Stride = 0;
  std::vector<int> First;      // first decoded sample of each output
  std::vector<int> Count;      // taps used by each output
  std::vector<float> Weights;  // Stride per output, summing to 1
};

TTaps MakeTaps(const TAxis& axis, int first, int count) {
  // When shrinking the kernel widens with the footprint of an output sample,
  // so every source sample contributes instead of aliasing.
  const double stretch = std::max(axis.Step, 1.0);
  const double support = KLobes * stretch;
  const int last = axis.Size - 1;
  TTaps taps;
  taps.Stride = std::min(int(std::floor(2.0 * support)) + 1, axis.Size);
  taps.First.resize(count);
  taps.Count.resize(count);
  taps.Weights.assign(std::size_t(count) * taps.Stride, 0.0f);
  std::vector<double> w(taps.Stride);
  for (int i = 0; i < count; ++i) {
    const double centre = (first + i + 0.5) * axis.Step - 0.5 - axis.Shift;
    const int lo = int(std::ceil(centre - support));
    const int hi = int(std::floor(centre + support));
    const int start = std::clamp(lo, 0, last);
    const int end = std::clamp(hi, 0, last);
    std::fill(w.begin(), w.end(), 0.0);
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) {
      const double k = Lanczos3((j - centre) / stretch);
      w[std::clamp(j, 0, last) - start] += k;
      sum += k;
    }
    if (sum == 0.0) {  // cannot happen for a window of three lobes; stay safe
      w[0] = 1.0;
      sum = 1.0;
    }
    // Zero taps at either end cost time only; at 1:1 a single tap is left.
    int from = 0, to = end - start;
    while (from < to && w[from] == 0.0)
      ++from;
    while (to > from && w[to] == 0.0)
      --to;
    taps.First[i] = start + from;
    taps.Count[i] = to - from + 1;
    for (int k = 0; k < taps.Count[i]; ++k)
      taps.Weights[std::size_t(i) * taps.Stride + k] = float(w[from + k] / sum);
  }
  return taps;
}

// The four bytes of a pixel are resampled alike; only the composite over
// black needs to know which one is alpha.
constexpr int KAlphaByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

// The four channels of a pixel in one register (SSE, NEON) through the
// compilers' vector extension.
using TPixel = float __attribute__((vector_size(16)));
struct TFloats {
  TPixel V{};
};

inline TPixel LoadPixel(const uchar* p) {
#if defined(__SSE2__)
  // Widening through SSE2's unpacks: the generic conversion goes channel by channel.
  std::int32_t packed;
  std::memcpy(&packed, p, sizeof packed);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(packed);
  return TPixel(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero)));
#else
  using TPixelBytes = std::uint8_t __attribute__((vector_size(4)));
  TPixelBytes bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return __builtin_convertvector(bytes, TPixel);
#endif
}

inline int ToByte(float v) {
  // NaN cannot arise from finite weights and bytes.
  return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v + 0.5f);
}

// Scales a picture to scaledWidth x scaledHeight along the axes and draws
// it with its top-left corner at (-ox, -oy) on a black 256 x 192 screen.
// Only the visible window is computed: a very tall or wide picture scales to
// a huge size of which the screen shows a sliver. Rows arrive one at a time,
// top to bottom, so a decoder need never hold the whole picture; each
// screen row sums its source rows in the order of its taps, as a pass over a
// whole picture would.
class TScreenScaler {
public:
  TScreenScaler(const TAxis& across, const TAxis& down, int scaledWidth, int scaledHeight, int ox, int oy)
      : FScreen(KScreenWidth, KScreenHeight, QImage::Format_ARGB32), FOx(ox), FOy(oy) {
    if (FScreen.isNull())
      throw std::bad_alloc();
    FScreen.fill(0xFF000000u);
    FX0 = std::clamp(ox, 0, scaledWidth);
    FY0 = std::clamp(oy, 0, scaledHeight);
    FWidth = std::clamp(ox + KScreenWidth, 0, scaledWidth) - FX0;
    FHeight = std::clamp(oy + KScreenHeight, 0, scaledHeight) - FY0;
    if (FWidth <= 0 || FHeight <= 0) {
      FWidth = FHeight = 0;
      return;
    }
    FColumns = MakeTaps(across, FX0, FWidth);
    FRows = MakeTaps(down, FY0, FHeight);
    FRowFirst = FRows.First.front();
    FLastNeeded = FRowFirst;
    for (int i = 0; i < FHeight; ++i)
      FLastNeeded = std::max(FLastNeeded, FRows.First[i] + FRows.Count[i] - 1);
    FLines.assign(std::size_t(FWidth) * FHeight, TFloats{});
    FRow.resize(std::size_t(FWidth));
  }

  // The source rows the screen reads: the others need not be passed.
  int FirstRow() const { return FRowFirst; }
  int LastRow() const { return FHeight > 0 ? FLastNeeded : -1; }

  // Source row r (ARGB32), in increasing r.
  void AddRow(int r, const uchar* src) {
    if (FHeight == 0 || r < FRowFirst || r > FLastNeeded)
      return;
    // Across: the row reduced to the window's width.
    for (int x = 0; x < FWidth; ++x) {
      const float* w = FColumns.Weights.data() + std::size_t(x) * FColumns.Stride;
      const uchar* p = src + std::size_t(FColumns.First[x]) * 4;
      const int n = FColumns.Count[x];
      // Two sums halve the wait on each addition.
      TPixel even{}, odd{};
      int k = 0;
      for (; k + 1 < n; k += 2) {
        even += w[k] * LoadPixel(p + 4 * k);
        odd += w[k + 1] * LoadPixel(p + 4 * k + 4);
      }
      if (k < n)
        even += w[k] * LoadPixel(p + 4 * k);
      FRow[x].V = even + odd;
    }
    // Down: into every screen row whose taps reach it.
    while (FDone < FHeight && FRows.First[FDone] + FRows.Count[FDone] - 1 < r)
      ++FDone;
    for (int y = FDone; y < FHeight; ++y) {
      const int k = r - FRows.First[y];
      if (k < 0 || k >= FRows.Count[y])
        continue;
      const float wk = FRows.Weights[std::size_t(y) * FRows.Stride + k];
      TFloats* line = FLines.data() + std::size_t(y) * FWidth;
      for (int i = 0; i < FWidth; ++i)
        line[i].V += wk * FRow[i].V;
    }
  }

  // The screen, each finished pixel composited over black.
  QImage Finish() {
    for (int y = 0; y < FHeight; ++y) {
      const TFloats* line = FLines.data() + std::size_t(y) * FWidth;
      uchar* dst = FScreen.scanLine(FY0 - FOy + y) + std::size_t(FX0 - FOx) * 4;
      for (int x = 0; x < FWidth; ++x) {
        const TPixel v = line[x].V;
        const int alpha = ToByte(v[KAlphaByte]);
        for (int c = 0; c < 4; ++c) {
          const int value = ToByte(v[c]);
          dst[4 * x + c] = c == KAlphaByte ? 255 : alpha == 255 ? uchar(value) : uchar((value * alpha + 127) / 255);
        }
      }
    }
    return std::move(FScreen);
  }

private:
  QImage FScreen;
  int FOx, FOy;
  int FX0 = 0, FY0 = 0, FWidth = 0, FHeight = 0;
  TTaps FColumns, FRows;
  int FRowFirst = 0, FLastNeeded = -1;
  int FDone = 0;                // screen rows before it have all their taps
  std::vector<TFloats> FLines;  // FHeight rows of FWidth sums
  std::vector<TFloats> FRow;
};

// How a decoded picture sits in the picture the file declares: a JPEG read
// at 1/Reduction whose cut-off edge samples (at most Reduction - 1 of them)
// lie, after the orientation tag is applied, CutLeft and CutTop source
// pixels before the decoded ones.
struct TDecodedPart {
  QSize Original;  // as displayed
  QSize Decoded;   // as displayed, when reduced
  int Reduction = 1;
  int CutLeft = 0;
  int CutTop = 0;
};

// Where the picture lands on the screen: scaled to ScaledWidth x
// ScaledHeight (the whole picture, of which the screen may show a part),
// the screen's left edge at scaled x = Ox + FracX. The default framing keeps
// the sizes FitSize gives and whole offsets; a crop places by its own scale.
struct TPlacement {
  int ScaledWidth = 0, ScaledHeight = 0;
  int Ox = 0, Oy = 0;
  double Scale = 0.0;  // scaled samples per picture pixel; 0: the sizes' own ratio
  double FracX = 0.0, FracY = 0.0;
};

int ScaledSide(double side) { return int(std::clamp(std::nearbyint(side), 1.0, double(1 << 30))); }

TPlacement Place(QSize original, const TFraming& framing) {
  TPlacement p;
  const QRectF crop = framing.Crop.intersected(QRectF(QPointF(0, 0), QSizeF(original)));
  if (crop.isEmpty()) {
    FitSize(original.width(), original.height(), KScreenWidth, KScreenHeight, !framing.Contain, p.ScaledWidth,
            p.ScaledHeight);
    // Bars split with the odd row or column at the bottom or right.
    p.Ox = (p.ScaledWidth - KScreenWidth) / 2;
    p.Oy = (p.ScaledHeight - KScreenHeight) / 2;
    return p;
  }
  // The scaled picture stays below 2^30 samples a side: a crop that small
  // is widened about its centre.
  const double least = std::max(original.width(), original.height()) / double(1 << 22);
  const QPointF centre = crop.center();
  const double w = std::max(crop.width(), least), h = std::max(crop.height(), least);
  const double fx = KScreenWidth / w, fy = KScreenHeight / h;
  p.Scale = framing.Contain ? std::min(fx, fy) : std::max(fx, fy);
  p.ScaledWidth = ScaledSide(original.width() * p.Scale);
  p.ScaledHeight = ScaledSide(original.height() * p.Scale);
  const double left = (centre.x() - w / 2) * p.Scale - (KScreenWidth - w * p.Scale) / 2;
  const double top = (centre.y() - h / 2) * p.Scale - (KScreenHeight - h * p.Scale) / 2;
  p.Ox = int(std::floor(left));
  p.Oy = int(std::floor(top));
  p.FracX = left - p.Ox;
  p.FracY = top - p.Oy;
  return p;
}

// The scaler that puts a picture decoded at decodedSize on the screen. The
// placement comes from the picture the file declares, not from the decoded one.
TScreenScaler ScalerFor(QSize decodedSize, const TDecodedPart& part, const TFraming& framing) {
  const TPlacement p = Place(part.Original, framing);
  const double d = part.Reduction;
  const auto axis = [&](int decoded, int original, int scaled, int cut, double frac) {
    if (p.Scale > 0.0)
      return TAxis{decoded, 1.0 / (d * p.Scale), cut / d - frac / (d * p.Scale)};
    return TAxis{decoded, d > 1 ? original / (d * scaled) : double(decoded) / scaled, cut / d};
  };
  return TScreenScaler(axis(decodedSize.width(), part.Original.width(), p.ScaledWidth, part.CutLeft, p.FracX),
                       axis(decodedSize.height(), part.Original.height(), p.ScaledHeight, part.CutTop, p.FracY),
                       p.ScaledWidth, p.ScaledHeight, p.Ox, p.Oy);
}

// Covers the screen with a decoded picture. Rows of another format are
// converted to ARGB32 a band at a time, and only those the screen reads.
QImage CoverScreen(const QImage& decoded, const TDecodedPart& part, const TFraming& framing) {
  TScreenScaler scaler = ScalerFor(decoded.size(), part, framing);
  const bool argb = decoded.format() == QImage::Format_ARGB32;
  const int bandRows = std::max(1, int((1 << 20) / std::max<qsizetype>(decoded.bytesPerLine(), 1)));
  for (int r = scaler.FirstRow(); r <= scaler.LastRow();) {
    const int count = argb ? scaler.LastRow() - r + 1 : std::min(bandRows, scaler.LastRow() - r + 1);
    const QImage band =
        argb ? decoded : decoded.copy(0, r, decoded.width(), count).convertToFormat(QImage::Format_ARGB32);
    if (band.isNull())
      throw std::bad_alloc();
    for (int i = 0; i < count; ++i)
      scaler.AddRow(r + i, band.constScanLine(argb ? r + i : i));
    r += count;
  }
  return scaler.Finish();
}

// ---- Reading ----------------------------------------------------------------

// Qt's readers often fail without saying why.
QString ReadError(const QImageReader* reader, TPictureFamily family) {
  if (reader && reader->error() != QImageReader::UnknownError)
    return QStringLiteral("Cannot read picture: %1").arg(reader->errorString());
  const QByteArray format = QtFormat(family);
  const QString name = format == "ppm" ? QStringLiteral("PNM") : QString::fromLatin1(format).toUpper();
  return QStringLiteral("Cannot read picture: damaged, or not a %1 file").arg(name);
}

// What Qt's reader says of a file it could not decode.
const QString KUnreadableData = QStringLiteral("Cannot read picture: Unable to read image data");

TPictureLoad Fail(TPictureFault fault, const QString& message) {
  TPictureLoad result;
  result.Fault = fault;
  result.Message = message;
  return result;
}

QString TooLargeMessage(QSize stored) {
  return QStringLiteral("Picture too large (%1 x %2)").arg(stored.width()).arg(stored.height());
}

// In doubles: sides up to 2^31 - 1 would overflow a 64-bit product of four.
bool TooLarge(QSize decode) { return double(decode.width()) * decode.height() * 4 > double(KDecodeLimitBytes); }

// PNG files without interlacing are read in rows straight into the scaler.
TPictureLoad ReadPngRows(TPngRows& png, const TFraming& framing) {
  const QSize stored = png.Size();
  if (TooLarge(stored))
    return Fail(TPictureFault::TooLarge, TooLargeMessage(stored));
  // Qt's reader refuses to allocate more than its limit for the whole
  // picture; the same files stay refused.
  if (png.WholePictureBytes() > KDecodeLimitBytes)
    return Fail(TPictureFault::Unreadable, KUnreadableData);
  TScreenScaler scaler = ScalerFor(stored, TDecodedPart{stored, {}}, framing);
  // Every row is decoded, those past the screen's too: a file cut off
  // after them is refused as it always was.
  const bool read = png.Read([&scaler](int y, const QImage& band, int count) {
    for (int i = 0; i < count; ++i)
      scaler.AddRow(y + i, band.constScanLine(i));
  });
  if (!read)
    return Fail(TPictureFault::Unreadable, KUnreadableData);
  TPictureLoad result;
  result.Picture = scaler.Finish();
  return result;
}

// A .scr is screen memory, not a picture: any size but 6912 bytes is
// refused by name, as it may be some other program's file of that suffix.
TPictureLoad ReadScreenFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Fail(TPictureFault::Unreadable, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = file.read(qint64(ScreenMemorySize) + 1);
  if (std::size_t(bytes.size()) != ScreenMemorySize)
    return Fail(
        TPictureFault::Unreadable,
        QStringLiteral("Not a Spectrum screen: a .scr file holds exactly 6912 bytes, this one %1").arg(file.size()));
  TPictureLoad load;
  load.Screen = TBytesEx(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), ScreenMemorySize));
  load.Picture = ToQImage(DecodeScreen(load.Screen.Bytes)).convertToFormat(QImage::Format_ARGB32);
  return load;
}

// A colour profile embedded in the file, other than sRGB, is converted to
// sRGB; pictures without one stay as decoded. PNG files count as tagged
// only with an iCCP chunk: Qt also makes a colour space of a bare gAMA.
void ToSRgb(QImage& picture, bool mayBeTagged) {
  const QColorSpace space = picture.colorSpace();
  if (!mayBeTagged || !space.isValid() ||
      (space.primaries() == QColorSpace::Primaries::SRgb &&
       space.transferFunction() == QColorSpace::TransferFunction::SRgb))
    return;
  // Qt converts 8-bit RGB formats; others go through ARGB32 first.
  if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32)
    picture = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  picture.convertToColorSpace(QColorSpace::SRgb);
  if (picture.isNull())
    throw std::bad_alloc();
}

// workingSide 0 puts the picture on the screen with framing; above 0 the
// decoded picture itself is the result, reduced while both sides stay at
// least workingSide.
TPictureLoad ReadAndScale(const QString& path, const TFraming& framing, int workingSide, QSize* original) {
  // Regular files only: a folder or a pipe must not reach a decoder, where a
  // FIFO would block the window.
  std::error_code error;
  const auto status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
  if (path.isEmpty() || error || !std::filesystem::exists(status))
    return Fail(TPictureFault::NotFound, QStringLiteral("No such file"));
  if (!std::filesystem::is_regular_file(status))
    return Fail(TPictureFault::NotAFile, QStringLiteral("Not a file"));

  // The name's extension picks the family (the content when there is none);
  // the leading bytes must then belong to it, so that no decoder is handed a
  // file of another kind.
  if (QFileInfo(path).suffix().compare(QLatin1String("scr"), Qt::CaseInsensitive) == 0) {
    TPictureLoad screen = ReadScreenFile(path);
    if (screen.Ok() && workingSide == 0 && !(framing == TFraming{}))
      screen.Picture = ScaleToScreen(screen.Picture, framing);
    return screen;
  }
  QFile file(path);
  const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
  file.close();
  const QString suffix = QFileInfo(path).suffix();
  const TPictureFamily content = FamilyOfContent(head);
  const TPictureFamily family = suffix.isEmpty() ? content : FamilyOfSuffix(suffix);
  if (family == TPictureFamily::None)
    return Fail(TPictureFault::UnknownFormat, QStringLiteral("Unknown picture format"));
  if (content != family)
    return Fail(TPictureFault::Unreadable, ReadError(nullptr, family));

  bool pngProfile = false;
  if (family == TPictureFamily::Png) {
    TPngRows png(path);
    if (!png.Ok())
      return Fail(TPictureFault::Unreadable, KUnreadableData);
    pngProfile = png.HasIccProfile();
    if (!png.Interlaced() && !pngProfile && workingSide == 0)
      return ReadPngRows(png, framing);
  }

  const QByteArray format = QtFormat(family);
  // Qt keeps the limit in one unguarded global: set it once, not on every
  // read, so readers on several threads never write it concurrently.
  static const bool limited = (QImageReader::setAllocationLimit(KDecodeLimitMB), true);
  (void)limited;
  // The format is given, so Qt loads no plugin but the one for it (none for
  // the formats QtGui reads itself).
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  // Phone photos are stored sideways with an orientation tag; show them upright.
  reader.setAutoTransform(true);

  // Sizes as stored; the orientation tag may turn the picture a quarter.
  const QSize stored = reader.size();
  // A build without the family's plugin.
  if (reader.error() == QImageReader::UnsupportedFormatError)
    return Fail(TPictureFault::UnknownFormat, QStringLiteral("Unknown picture format"));
  if (!stored.isValid() && !reader.canRead())
    return Fail(TPictureFault::Unreadable, ReadError(&reader, family));
  QSize decode = stored;
  TDecodedPart part;
  if (stored.isValid()) {
    if (stored.isEmpty())
      return Fail(TPictureFault::Empty, QStringLiteral("Empty picture"));
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool quarter = turn & QImageIOHandler::TransformationRotate90;
    part.Original = quarter ? stored.transposed() : stored;
    const TPlacement placed = Place(part.Original, framing);
    const QSize scaled = workingSide > 0
                             ? part.Original.scaled(workingSide, workingSide, Qt::KeepAspectRatioByExpanding)
                             : QSize(placed.ScaledWidth, placed.ScaledHeight);
    const QSize needed = quarter ? scaled.transposed() : scaled;
    // libjpeg decodes at 1/2, 1/4 or 1/8 for a fraction of the work; keeping
    // twice the scaled size loses nothing the Lanczos filter would keep. Qt
    // reads an exact fraction only of a clip whose sides it divides (else it
    // smooths the result to the size asked for), so up to d - 1 columns and
    // rows are cut at the right and bottom as stored.
    if (family == TPictureFamily::Jpeg) {
      for (const int d : {8, 4, 2}) {
        const QSize reduced(stored.width() / d, stored.height() / d);
        const int keep = workingSide > 0 ? 1 : 2;
        if (reduced.width() >= keep * needed.width() && reduced.height() >= keep * needed.height()) {
          reader.setClipRect(QRect(QPoint(0, 0), reduced * d));
          reader.setScaledSize(reduced);
          decode = reduced;
          // Where the cut edges land once the tag is applied: Qt mirrors
          // and flips first, then turns a quarter clockwise.
          const int cutRight = stored.width() % d, cutBottom = stored.height() % d;
          const int startX = turn & QImageIOHandler::TransformationMirror ? cutRight : 0;
          const int startY = turn & QImageIOHandler::TransformationFlip ? cutBottom : 0;
          part.Reduction = d;
          part.Decoded = quarter ? reduced.transposed() : reduced;
          part.CutLeft = quarter ? cutBottom - startY : startX;
          part.CutTop = quarter ? startX : startY;
          break;
        }
      }
    }
    const QString tooShort = QStringLiteral("Cannot read picture: the file is too short for %1 x %2 pixels")
                                 .arg(stored.width())
                                 .arg(stored.height());
    if (TooLarge(decode))
      return Fail(TPictureFault::TooLarge, TooLargeMessage(stored));
    if (family == TPictureFamily::Jpeg) {
      if (const auto layout = JpegLayout(path)) {
        // libjpeg keeps every coefficient of a file of several scans (two
        // bytes each, at full size whatever the reduction): a header of a
        // few bytes may ask for gigabytes.
        if (layout->WholeBuffer && layout->Blocks * 128 > KDecodeLimitBytes)
          return Fail(TPictureFault::TooLarge, TooLargeMessage(stored));
        // Every block codes its first coefficient in at least one bit; a
        // file too short for that is cut off, and libjpeg would pad it with
        // grey at the cost of decoding the whole declared picture.
        if (layout->Huffman && QFileInfo(path).size() * 8 < layout->Blocks)
          return Fail(TPictureFault::Unreadable, tooShort);
      }
    }
    // Qt's BMP reader shows a cut-off file with its missing rows unread.
    if (family == TPictureFamily::Bmp) {
      const qint64 end = BmpPixelEnd(path);
      if (end > 0 && QFileInfo(path).size() < end)
        return Fail(TPictureFault::Unreadable, tooShort);
    }
  }

  QImage decoded;
  // Qt's BMP reader leaves the pixels that a run-length file skips, or never
  // reaches, as it found them in the buffer: hand it a cleared one, which it
  // reuses when size and format match.
  if (family == TPictureFamily::Bmp && stored.isValid()) {
    decoded = QImage(stored, reader.imageFormat());
    decoded.fill(0);
  }
  // Only the first frame of an animation is read.
  if (!reader.read(&decoded) || decoded.isNull())
    return Fail(TPictureFault::Unreadable, ReadError(&reader, family));
  if (decoded.width() == 0 || decoded.height() == 0)
    return Fail(TPictureFault::Empty, QStringLiteral("Empty picture"));
  if (!part.Original.isValid())
    part.Original = decoded.size();
  // A reader that ignored the clip or the reduction still shows the whole
  // picture, only at another size.
  if (part.Reduction > 1 && decoded.size() != part.Decoded)
    part = TDecodedPart{part.Original, {}};

  ToSRgb(decoded, family != TPictureFamily::Png || pngProfile);
  if (original)
    *original = part.Original;

  TPictureLoad result;
  if (workingSide > 0) {
    result.Picture = decoded.convertToFormat(QImage::Format_ARGB32);
    // An unreduced picture far above the working size is halved with Qt's
    // smooth filter; the window reframes from it.
    const QSize limit = QSize(workingSide, workingSide) * 2;
    if (result.Picture.width() > limit.width() && result.Picture.height() > limit.height())
      result.Picture = result.Picture.scaled(limit, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  } else {
    result.Picture = CoverScreen(decoded, part, framing);
  }
  if (result.Picture.isNull())
    throw std::bad_alloc();
  // JPEG and GIF decoders show what arrived of a cut-off file.
  result.Damaged = EndsEarly(family, path);
  return result;
}

}  // namespace

void FitSize(int sourceWidth, int sourceHeight, int boxWidth, int boxHeight, bool cover, int& outWidth,
             int& outHeight) {
  const double fx = double(boxWidth) / sourceWidth;
  const double fy = double(boxHeight) / sourceHeight;
  const double scale = cover ? (fx > fy ? fx : fy) : (fx < fy ? fx : fy);
  // Halves go to the even neighbour (the default rounding mode); sizes that
  // are not numbers or exceed the type are pinned rather than converted.
  const auto side = [scale](int source) {
    const double v = std::nearbyint(source * scale);
    if (!(v >= 1.0))
      return 1;
    return v >= double(INT_MAX) ? INT_MAX : int(v);
  };
  outWidth = side(sourceWidth);
  outHeight = side(sourceHeight);
}

namespace {

TPictureLoad ReadGuarded(const QString& path, const TFraming& framing, int workingSide, QSize* original) {
  try {
    return ReadAndScale(path, framing, workingSide, original);
  } catch (const std::bad_alloc&) {
    return Fail(TPictureFault::TooLarge, QStringLiteral("Not enough memory for the picture"));
  } catch (const std::exception& e) {
    return Fail(TPictureFault::Unreadable, QStringLiteral("Cannot read picture: %1").arg(QString::fromUtf8(e.what())));
  }
}

}  // namespace

TPictureLoad ReadScaledPicture(const QString& path, const TFraming& framing) {
  return ReadGuarded(path, framing, 0, nullptr);
}

TPictureLoad ReadWorkingPicture(const QString& path, int minSide, QSize& original) {
  return ReadGuarded(path, {}, std::max(minSide, 1), &original);
}

void LoadScaledPicture(const QString& path, QImage& target) {
  try {
    TPictureLoad loaded = ReadScaledPicture(path);
    if (loaded.Ok())
      target = std::move(loaded.Picture);
  } catch (...) {
    // Loading a picture never reports; the previous picture stays.
  }
}

QImage ScaleToScreen(const QImage& picture, const TFraming& framing) {
  if (picture.isNull())
    return {};
  return CoverScreen(picture, TDecodedPart{picture.size(), {}}, framing);
}

QString PictureFileFilter() {
  // Asking Qt which formats it reads loads every image plugin: the window
  // asks once, for its open dialog.
  static const QList<QByteArray> supported = QImageReader::supportedImageFormats();
  QStringList patterns;
  for (const auto& family : PictureFamilies())
    if (supported.contains(family.Format))
      for (const QString& suffix : family.Suffixes)
        patterns << QStringLiteral("*.") + suffix;
  patterns << QStringLiteral("*.scr");
  return QStringLiteral("Pictures (%1)").arg(patterns.join(' '));
}
