#include "picture/picture_loader.h"

#include "colour/common.h"
#include "picture/picture_headers.h"
#include "picture/qt_picture.h"
#include "raster/png_rows.h"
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
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Decoded pictures above this are refused before anything is allocated;
// Qt's own limit is raised to the same figure for what its decoders allocate.
constexpr int KDecodeLimitMB = DecodeLimitMB;
constexpr qint64 KDecodeLimitBytes = qint64(KDecodeLimitMB) << 20;

TSize SizeOf(QSize size) { return {size.width(), size.height()}; }

// TDecodedPart in Qt's sizes, where an unknown size is invalid.
struct TPicturePart {
  QSize Original;
  QSize Decoded;
  int Reduction = 1;
  int CutLeft = 0;
  int CutTop = 0;
  TDecodedPart Core() const { return {SizeOf(Original), SizeOf(Decoded), Reduction, CutLeft, CutTop}; }
};

// Covers the screen with a decoded picture. Rows of another format are
// converted to ARGB32 a band at a time, and only those the screen reads.
QImage CoverScreen(const QImage& decoded, const TPicturePart& part, const TFraming& framing) {
  TScreenScaler scaler = ScalerFor(SizeOf(decoded.size()), part.Core(), ToFrame(framing));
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
  return ToQImage(scaler.Finish());
}

// ---- Reading ----------------------------------------------------------------

// Qt's readers often fail without saying why.
QString ReadError(const QImageReader* reader, TPictureFamily family) {
  if (reader && reader->error() != QImageReader::UnknownError)
    return QStringLiteral("Cannot read picture: %1").arg(reader->errorString());
  return QStringLiteral("Cannot read picture: damaged, or not a %1 file").arg(QLatin1String(FamilyName(family)));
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

// PNG files of 16 bits a channel without interlacing are read in rows
// straight into the scaler, each band converted as Qt's reader's picture
// would be.
TPictureLoad ReadWidePngRows(TPngRows& png, const TFraming& framing) {
  const QSize stored(png.Width(), png.Height());
  if (TooLarge(stored))
    return Fail(TPictureFault::TooLarge, TooLargeMessage(stored));
  if (png.WholePictureBytes() > KDecodeLimitBytes)
    return Fail(TPictureFault::Unreadable, KUnreadableData);
  TScreenScaler scaler = ScalerFor(SizeOf(stored), TDecodedPart{SizeOf(stored), {}}, ToFrame(framing));
  const auto wide = [&scaler](int y, const TPngBand& band) {
    const QImage::Format format = band.Format == TPngFormat::Grayscale16 ? QImage::Format_Grayscale16
                                  : band.Format == TPngFormat::Rgba64    ? QImage::Format_RGBA64
                                                                         : QImage::Format_RGBX64;
    const QImage rows(band.Rows, band.Width, band.Count, qsizetype(band.Stride), format);
    const QImage argb = rows.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
      throw std::bad_alloc();
    for (int i = 0; i < band.Count; ++i)
      scaler.AddRow(y + i, argb.constScanLine(i));
  };
  if (!png.Read({}, wide))
    return Fail(TPictureFault::Unreadable, KUnreadableData);
  TPictureLoad result;
  result.Picture = ToQImage(scaler.Finish());
  return result;
}

TPictureLoad FromSource(TSourceLoad&& load) {
  TPictureLoad result;
  result.Fault = load.Fault;
  result.Message = QString::fromStdString(load.Message);
  result.Damaged = load.Damaged;
  result.Screen = std::move(load.Screen);
  if (load.Ok())
    result.Picture = ToQImage(load.Picture);
  return result;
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
  if (workingSide == 0)
    if (auto plain = ReadPlainPicture(QFile::encodeName(path).toStdString(), ToFrame(framing)))
      return FromSource(std::move(*plain));

  // The name's extension picks the family (the content when there is none);
  // the leading bytes must then belong to it, so that no decoder is handed a
  // file of another kind.
  if (QFileInfo(path).suffix().compare(QLatin1String("scr"), Qt::CaseInsensitive) == 0) {
    auto screen = ReadPlainPicture(QFile::encodeName(path).toStdString(), TFrame{});
    return FromSource(std::move(*screen));
  }
  QFile file(path);
  const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
  file.close();
  const QString suffix = QFileInfo(path).suffix();
  const TPictureFamily content = FamilyOfContent(std::string_view(head.constData(), std::size_t(head.size())));
  const TPictureFamily family = suffix.isEmpty() ? content : FamilyOfSuffix(suffix.toStdString());
  if (family == TPictureFamily::None)
    return Fail(TPictureFault::UnknownFormat, QStringLiteral("Unknown picture format"));
  if (content != family)
    return Fail(TPictureFault::Unreadable, ReadError(nullptr, family));

  bool pngProfile = false;
  if (family == TPictureFamily::Png) {
    TPngRows png(QFile::encodeName(path).toStdString());
    if (!png.Ok())
      return Fail(TPictureFault::Unreadable, KUnreadableData);
    pngProfile = png.HasIccProfile();
    if (!png.Interlaced() && !pngProfile && workingSide == 0)
      return ReadWidePngRows(png, framing);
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
  TPicturePart part;
  if (stored.isValid()) {
    if (stored.isEmpty())
      return Fail(TPictureFault::Empty, QStringLiteral("Empty picture"));
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool quarter = turn & QImageIOHandler::TransformationRotate90;
    part.Original = quarter ? stored.transposed() : stored;
    const TPlacement placed = Place(SizeOf(part.Original), ToFrame(framing));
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
    part = TPicturePart{part.Original, {}};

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
  return CoverScreen(picture, TPicturePart{picture.size(), {}}, framing);
}

TFrame ToFrame(const TFraming& framing) {
  const QRectF& crop = framing.Crop;
  return {framing.Contain, {crop.x(), crop.y(), crop.width(), crop.height()}};
}

TFraming ToFraming(const TFrame& frame) {
  const TCropRect& crop = frame.Crop;
  return {frame.Contain, QRectF(crop.X, crop.Y, crop.Width, crop.Height)};
}

QString PictureFileFilter() {
  // Asking Qt which formats it reads loads every image plugin: the window
  // asks once, for its open dialog.
  static const QList<QByteArray> supported = QImageReader::supportedImageFormats();
  QStringList patterns;
  for (const auto& family : PictureFamilies())
    if (supported.contains(family.Format))
      for (const std::string_view suffix : family.Suffixes)
        patterns << QStringLiteral("*.") + QLatin1String(suffix.data(), qsizetype(suffix.size()));
  patterns << QStringLiteral("*.scr");
  return QStringLiteral("Pictures (%1)").arg(patterns.join(' '));
}
