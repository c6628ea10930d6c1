// Picture files of any size become the 256 x 192 source picture: read,
// scaled with a Lanczos-3 filter until they cover the screen, centred and
// cropped. Shared by the window and the command-line converter. A Spectrum
// screen file (.scr) is read as the screen it is.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include "io/bytes_ex.h"
#include "raster/picture_read.h"
#include "raster/screen_scaler.h"

// Which part of the picture becomes the screen. The default covers the
// screen with the whole picture, centred and cropped.
struct TFraming {
  bool Contain = false;  // the picture fits inside the screen, with black bars
  // In the picture's own pixels (as displayed, after the orientation tag);
  // scaled to cover the screen, or to fit it with Contain. Empty: the whole
  // picture. Clipped to the picture.
  QRectF Crop = QRectF();
  bool operator==(const TFraming&) const = default;
};

// The same framing for the Qt-free readers.
TFrame ToFrame(const TFraming& framing);
TFraming ToFraming(const TFrame& frame);

struct TPictureLoad {
  QImage Picture;  // 256 x 192, Format_ARGB32, every pixel opaque; null on a fault
  TPictureFault Fault = TPictureFault::None;
  QString Message;  // why it failed, for people; empty on success
  // Loaded, but the file breaks off: a JPEG or GIF shows the part that
  // arrived (the other formats refuse such a file).
  bool Damaged = false;
  // A Spectrum screen file (.scr, exactly 6912 bytes): its bytes, kept as
  // they are for the exports, while Picture shows what a Spectrum displays
  // for them. Empty for every other picture.
  TBytesEx Screen;
  bool Ok() const { return Fault == TPictureFault::None; }
};

// Reads the file and scales it to the screen, telling why when it cannot.
// The reader follows the file name's extension (the content only when the
// name has none), and the file's leading bytes must be of that family, so a
// text file named .png is refused. EXIF orientation is applied, and an
// embedded colour profile other than sRGB is converted to sRGB. Never throws.
TPictureLoad ReadScaledPicture(const QString& path, const TFraming& framing = {});

// The picture read whole, upright and in sRGB, reduced (JPEG at 1/2 to 1/8
// while both sides stay at least minSide) for the window to reframe from;
// its Picture is not 256 x 192. original receives the size the file declares.
TPictureLoad ReadWorkingPicture(const QString& path, int minSide, QSize& original);

// Replaces target with the scaled picture; any failure leaves target
// exactly as it was and goes unreported.
void LoadScaledPicture(const QString& path, QImage& target);

// Covers the 256 x 192 screen with picture (scaled, centred, cropped) and
// composites partly transparent pixels over black, so the screen is opaque.
// A null picture gives a null image; throws std::bad_alloc when memory runs out.
QImage ScaleToScreen(const QImage& picture, const TFraming& framing = {});

// The open dialog's filter, listing the formats this build reads, e.g.
// "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.pbm *.pgm *.ppm *.pnm)".
QString PictureFileFilter();
