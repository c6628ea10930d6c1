#include "picture/picture_loader.h"

#include "colour/common.h"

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

// Scales picture (ARGB32) to scaledWidth x scaledHeight along the axes and
// draws it with its top-left corner at (-ox, -oy) on a black 256 x 192
// screen. Only the visible window is computed: a very tall or wide picture
// scales to a huge size of which the screen shows a sliver.
QImage ResampleOntoScreen(const QImage& picture, const TAxis& across, const TAxis& down, int scaledWidth,
                          int scaledHeight, int ox, int oy) {
  QImage screen(KScreenWidth, KScreenHeight, QImage::Format_ARGB32);
  if (screen.isNull())
    throw std::bad_alloc();
  screen.fill(0xFF000000u);

  const int x0 = std::clamp(ox, 0, scaledWidth), x1 = std::clamp(ox + KScreenWidth, 0, scaledWidth);
  const int y0 = std::clamp(oy, 0, scaledHeight), y1 = std::clamp(oy + KScreenHeight, 0, scaledHeight);
  const int outWidth = x1 - x0, outHeight = y1 - y0;
  if (outWidth <= 0 || outHeight <= 0)
    return screen;

  const TTaps columns = MakeTaps(across, x0, outWidth);
  const TTaps rows = MakeTaps(down, y0, outHeight);
  const int rowFirst = rows.First.front();
  int rowLast = rowFirst;
  for (int i = 0; i < outHeight; ++i)
    rowLast = std::max(rowLast, rows.First[i] + rows.Count[i] - 1);

  // Rows first: every source row the column pass needs, reduced to the window's width.
  const std::size_t lineSize = std::size_t(outWidth);
  std::vector<TFloats> between(std::size_t(rowLast - rowFirst + 1) * lineSize);
  for (int r = rowFirst; r <= rowLast; ++r) {
    const uchar* src = picture.constScanLine(r);
    TFloats* dst = between.data() + std::size_t(r - rowFirst) * lineSize;
    for (int x = 0; x < outWidth; ++x) {
      const float* w = columns.Weights.data() + std::size_t(x) * columns.Stride;
      const uchar* p = src + std::size_t(columns.First[x]) * 4;
      const int n = columns.Count[x];
      // Two sums halve the wait on each addition.
      TPixel even{}, odd{};
      int k = 0;
      for (; k + 1 < n; k += 2) {
        even += w[k] * LoadPixel(p + 4 * k);
        odd += w[k + 1] * LoadPixel(p + 4 * k + 4);
      }
      if (k < n)
        even += w[k] * LoadPixel(p + 4 * k);
      dst[x].V = even + odd;
    }
  }

  // Then columns, and each finished pixel composited over the black screen.
  std::vector<TFloats> line(lineSize);
  for (int y = 0; y < outHeight; ++y) {
    std::fill(line.begin(), line.end(), TFloats{});
    const float* w = rows.Weights.data() + std::size_t(y) * rows.Stride;
    for (int k = 0; k < rows.Count[y]; ++k) {
      const TFloats* src = between.data() + std::size_t(rows.First[y] + k - rowFirst) * lineSize;
      const float wk = w[k];
      for (std::size_t i = 0; i < lineSize; ++i)
        line[i].V += wk * src[i].V;
    }
    uchar* dst = screen.scanLine(y0 - oy + y) + std::size_t(x0 - ox) * 4;
    for (int x = 0; x < outWidth; ++x) {
      const TPixel v = line[x].V;
      const int alpha = ToByte(v[KAlphaByte]);
      for (int c = 0; c < 4; ++c) {
        const int value = ToByte(v[c]);
        dst[4 * x + c] = c == KAlphaByte ? 255 : alpha == 255 ? uchar(value) : uchar((value * alpha + 127) / 255);
      }
    }
  }
  return screen;
}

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

// Covers the screen with a decoded picture. The cover size and the crop come
// from the picture the file declares, not from the decoded one.
QImage CoverScreen(const QImage& decoded, const TDecodedPart& part) {
  int scaledWidth = 0, scaledHeight = 0;
  FitSize(part.Original.width(), part.Original.height(), KScreenWidth, KScreenHeight, true, scaledWidth, scaledHeight);
  const int ox = (scaledWidth - KScreenWidth) / 2;
  const int oy = (scaledHeight - KScreenHeight) / 2;
  const QImage argb =
      decoded.format() == QImage::Format_ARGB32 ? decoded : decoded.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull())
    throw std::bad_alloc();
  const double d = part.Reduction;
  const TAxis across{argb.width(),
                     d > 1 ? part.Original.width() / (d * scaledWidth) : double(argb.width()) / scaledWidth,
                     part.CutLeft / d};
  const TAxis down{argb.height(),
                   d > 1 ? part.Original.height() / (d * scaledHeight) : double(argb.height()) / scaledHeight,
                   part.CutTop / d};
  return ResampleOntoScreen(argb, across, down, scaledWidth, scaledHeight, ox, oy);
}

// ---- Reading ----------------------------------------------------------------

struct TFormatFamily {
  const char* Format;  // Qt's reader for the family
  QStringList Suffixes;
};

// The readable families, in the order the open dialog lists them. Qt's PPM
// reader reads every PNM variant whatever its name.
const std::vector<TFormatFamily>& Families() {
  static const std::vector<TFormatFamily> families = {
      {"png", {"png"}}, {"jpeg", {"jpg", "jpeg"}}, {"bmp", {"bmp"}},
      {"gif", {"gif"}}, {"tiff", {"tif", "tiff"}}, {"ppm", {"pbm", "pgm", "ppm", "pnm"}},
  };
  return families;
}

// Asking Qt loads every image plugin: once per process is enough.
bool Readable(const QByteArray& format) {
  static const QList<QByteArray> supported = QImageReader::supportedImageFormats();
  return supported.contains(format);
}

QByteArray FormatOfSuffix(const QString& suffix) {
  const QString lower = suffix.toLower();
  for (const auto& family : Families())
    if (family.Suffixes.contains(lower))
      return family.Format;
  return {};
}

// Qt's names for what content detection finds, folded onto the families.
QByteArray FormatOfContent(const QString& path) {
  const QByteArray found = QImageReader::imageFormat(path).toLower();
  if (found == "jpg")
    return "jpeg";
  if (found == "tif")
    return "tiff";
  if (found == "pbm" || found == "pgm")
    return "ppm";
  for (const auto& family : Families())
    if (found == family.Format)
      return found;
  return {};
}

// What the markers before the first scan of a JPEG tell about its cost.
struct TJpegLayout {
  qint64 Blocks = 0;         // 8 x 8 blocks of every component
  bool WholeBuffer = false;  // more than one scan
  bool Huffman = true;       // else arithmetic coding
};

// Walks the markers up to the first scan; nothing when the header is unclear
// or of a kind libjpeg refuses anyway (the decoder then judges the file).
std::optional<TJpegLayout> JpegLayout(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  const auto byte = [&file]() -> int {
    char c;
    return file.getChar(&c) ? uchar(c) : -1;
  };
  const auto word = [&byte]() {
    const int high = byte(), low = byte();
    return high < 0 || low < 0 ? -1 : high << 8 | low;
  };
  if (byte() != 0xFF || byte() != 0xD8)
    return {};
  struct TComponent {
    int H, V;
  };
  std::vector<TComponent> components;
  int width = 0, height = 0;
  TJpegLayout layout;
  for (;;) {
    int marker = byte();
    if (marker != 0xFF)
      return {};
    while (marker == 0xFF)  // fill bytes
      marker = byte();
    if (marker < 0 || marker == 0xD9)
      return {};
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
      continue;  // markers without a segment
    const int length = word();
    if (length < 2)
      return {};
    const qint64 next = file.pos() + length - 2;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Sequential and progressive frames only; libjpeg reads no others.
      if (!components.empty() ||
          (marker != 0xC0 && marker != 0xC1 && marker != 0xC2 && marker != 0xC9 && marker != 0xCA))
        return {};
      layout.WholeBuffer = marker == 0xC2 || marker == 0xCA;
      layout.Huffman = marker <= 0xC2;
      byte();  // precision
      height = word();
      width = word();
      const int count = byte();
      if (height <= 0 || width <= 0 || count <= 0)
        return {};
      for (int i = 0; i < count; ++i) {
        byte();  // component id
        const int sampling = byte();
        byte();  // quantisation table
        const TComponent c{sampling >> 4, sampling & 15};
        if (sampling < 0 || c.H < 1 || c.H > 4 || c.V < 1 || c.V > 4)
          return {};
        components.push_back(c);
      }
    } else if (marker == 0xDA) {
      const int inScan = byte();
      if (components.empty() || inScan <= 0)
        return {};
      layout.WholeBuffer = layout.WholeBuffer || inScan < int(components.size());
      int maxH = 1, maxV = 1;
      for (const auto& c : components) {
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
      }
      // Each component's rows and columns of blocks, rounded up to whole
      // sampling units as libjpeg stores them.
      for (const auto& c : components) {
        const qint64 across = (qint64(width) * c.H + 8 * maxH - 1) / (8 * maxH);
        const qint64 down = (qint64(height) * c.V + 8 * maxV - 1) / (8 * maxV);
        layout.Blocks += (across + c.H - 1) / c.H * c.H * ((down + c.V - 1) / c.V * c.V);
      }
      return layout;
    }
    if (!file.seek(next))
      return {};
  }
}

// The bytes an uncompressed BMP needs for its rows of pixels, counted from
// the start of the file; 0 for run-length and other files, or when the
// header is unclear.
qint64 BmpPixelEnd(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray header = file.read(30);
  if (header.size() < 30 || !header.startsWith("BM"))
    return 0;
  const auto number = [](const QByteArray& bytes, int at, int size) {
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i)
      v = v << 8 | uchar(bytes[at + i]);
    return v;
  };
  const qint64 offset = number(header, 10, 4);
  const quint32 infoSize = number(header, 14, 4);
  qint64 width = 0, height = 0;
  int bits = 0;
  if (infoSize == 12) {  // OS/2 core header
    width = number(header, 18, 2);
    height = number(header, 20, 2);
    bits = int(number(header, 24, 2));
  } else if (infoSize >= 40) {
    width = qint32(number(header, 18, 4));
    height = std::abs(qint64(qint32(number(header, 22, 4))));
    bits = int(number(header, 28, 2));
    const QByteArray more = file.read(4);
    if (more.size() < 4)
      return 0;
    const quint32 compression = number(more, 0, 4);
    if (compression != 0 && compression != 3)  // plain or bit fields
      return 0;
  } else {
    return 0;
  }
  if (width <= 0 || height <= 0 || bits <= 0 || bits > 32)
    return 0;
  return offset + (width * bits + 31) / 32 * 4 * height;
}

// Qt's readers often fail without saying why.
QString ReadError(const QImageReader& reader, const QByteArray& format) {
  if (reader.error() != QImageReader::UnknownError)
    return QStringLiteral("Cannot read picture: %1").arg(reader.errorString());
  const QString name = format == "ppm" ? QStringLiteral("PNM") : QString::fromLatin1(format).toUpper();
  return QStringLiteral("Cannot read picture: damaged, or not a %1 file").arg(name);
}

TPictureLoad Fail(TPictureFault fault, const QString& message) {
  TPictureLoad result;
  result.Fault = fault;
  result.Message = message;
  return result;
}

TPictureLoad ReadAndScale(const QString& path) {
  // Regular files only: a folder or a pipe must not reach a decoder, where a
  // FIFO would block the window.
  std::error_code error;
  const auto status = std::filesystem::status(QFile::encodeName(path).toStdString(), error);
  if (path.isEmpty() || error || !std::filesystem::exists(status))
    return Fail(TPictureFault::NotFound, QStringLiteral("No such file"));
  if (!std::filesystem::is_regular_file(status))
    return Fail(TPictureFault::NotAFile, QStringLiteral("Not a file"));

  const QString suffix = QFileInfo(path).suffix();
  const QByteArray format = suffix.isEmpty() ? FormatOfContent(path) : FormatOfSuffix(suffix);
  if (format.isEmpty() || !Readable(format))
    return Fail(TPictureFault::UnknownFormat, QStringLiteral("Unknown picture format"));

  // Qt keeps the limit in one unguarded global: set it once, not on every
  // read, so readers on several threads never write it concurrently.
  static const bool limited = (QImageReader::setAllocationLimit(KDecodeLimitMB), true);
  (void)limited;
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  // Phone photos are stored sideways with an orientation tag; show them upright.
  reader.setAutoTransform(true);

  // Sizes as stored; the orientation tag may turn the picture a quarter.
  const QSize stored = reader.size();
  if (!stored.isValid() && !reader.canRead())
    return Fail(TPictureFault::Unreadable, ReadError(reader, format));
  QSize decode = stored;
  TDecodedPart part;
  if (stored.isValid()) {
    if (stored.isEmpty())
      return Fail(TPictureFault::Empty, QStringLiteral("Empty picture"));
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool quarter = turn & QImageIOHandler::TransformationRotate90;
    part.Original = quarter ? stored.transposed() : stored;
    int scaledWidth = 0, scaledHeight = 0;
    FitSize(part.Original.width(), part.Original.height(), KScreenWidth, KScreenHeight, true, scaledWidth,
            scaledHeight);
    const QSize needed = quarter ? QSize(scaledHeight, scaledWidth) : QSize(scaledWidth, scaledHeight);
    // libjpeg decodes at 1/2, 1/4 or 1/8 for a fraction of the work; keeping
    // twice the scaled size loses nothing the Lanczos filter would keep. Qt
    // reads an exact fraction only of a clip whose sides it divides (else it
    // smooths the result to the size asked for), so up to d - 1 columns and
    // rows are cut at the right and bottom as stored.
    if (format == "jpeg") {
      for (const int d : {8, 4, 2}) {
        const QSize reduced(stored.width() / d, stored.height() / d);
        if (reduced.width() >= 2 * needed.width() && reduced.height() >= 2 * needed.height()) {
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
    // In doubles: sides up to 2^31 - 1 would overflow a 64-bit product of four.
    const QString sides = QStringLiteral("%1 x %2").arg(stored.width()).arg(stored.height());
    const QString tooLarge = QStringLiteral("Picture too large (%1)").arg(sides);
    const QString tooShort = QStringLiteral("Cannot read picture: the file is too short for %1 pixels").arg(sides);
    if (double(decode.width()) * decode.height() * 4 > double(KDecodeLimitBytes))
      return Fail(TPictureFault::TooLarge, tooLarge);
    if (format == "jpeg") {
      if (const auto layout = JpegLayout(path)) {
        // libjpeg keeps every coefficient of a file of several scans (two
        // bytes each, at full size whatever the reduction): a header of a
        // few bytes may ask for gigabytes.
        if (layout->WholeBuffer && layout->Blocks * 128 > KDecodeLimitBytes)
          return Fail(TPictureFault::TooLarge, tooLarge);
        // Every block codes its first coefficient in at least one bit; a
        // file too short for that is cut off, and libjpeg would pad it with
        // grey at the cost of decoding the whole declared picture.
        if (layout->Huffman && QFileInfo(path).size() * 8 < layout->Blocks)
          return Fail(TPictureFault::Unreadable, tooShort);
      }
    }
    // Qt's BMP reader shows a cut-off file with its missing rows unread.
    if (format == "bmp") {
      const qint64 end = BmpPixelEnd(path);
      if (end > 0 && QFileInfo(path).size() < end)
        return Fail(TPictureFault::Unreadable, tooShort);
    }
  }

  QImage decoded;
  // Qt's BMP reader leaves the pixels that a run-length file skips, or never
  // reaches, as it found them in the buffer: hand it a cleared one, which it
  // reuses when size and format match.
  if (format == "bmp" && stored.isValid()) {
    decoded = QImage(stored, reader.imageFormat());
    decoded.fill(0);
  }
  // Only the first frame of an animation is read.
  if (!reader.read(&decoded) || decoded.isNull())
    return Fail(TPictureFault::Unreadable, ReadError(reader, format));
  if (decoded.width() == 0 || decoded.height() == 0)
    return Fail(TPictureFault::Empty, QStringLiteral("Empty picture"));
  if (!part.Original.isValid())
    part.Original = decoded.size();
  // A reader that ignored the clip or the reduction still shows the whole
  // picture, only at another size.
  if (part.Reduction > 1 && decoded.size() != part.Decoded)
    part = TDecodedPart{part.Original, {}};

  TPictureLoad result;
  result.Picture = CoverScreen(decoded, part);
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

TPictureLoad ReadScaledPicture(const QString& path) {
  try {
    return ReadAndScale(path);
  } catch (const std::bad_alloc&) {
    return Fail(TPictureFault::TooLarge, QStringLiteral("Not enough memory for the picture"));
  } catch (const std::exception& e) {
    return Fail(TPictureFault::Unreadable, QStringLiteral("Cannot read picture: %1").arg(QString::fromUtf8(e.what())));
  }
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

QImage ScaleToScreen(const QImage& picture) {
  if (picture.isNull())
    return {};
  return CoverScreen(picture, TDecodedPart{picture.size(), {}});
}

QString PictureFileFilter() {
  QStringList patterns;
  for (const auto& family : Families())
    if (Readable(family.Format))
      for (const QString& suffix : family.Suffixes)
        patterns << QStringLiteral("*.") + suffix;
  return QStringLiteral("Pictures (%1)").arg(patterns.join(' '));
}
