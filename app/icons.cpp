/*
 * Draws each icon of the two image lists with QPainter instead of loading bitmaps. Every drawing
 * routine takes a transparent square from Canvas and lets Prepare scale the painter, so its
 * coordinates are given on a 64-unit grid whatever the pixel size. The shared helpers build the
 * shapes: DrawSlices and Disc for palette discs, StripesClip for the case's rainbow bands, and
 * CassetteShape for the tape body. AtEverySize runs one drawing at each of the IconResolutions
 * sizes, and the Fill functions add one such set per icon to a TImageList. ApplicationIcon is the
 * exception: it loads ready-made PNGs from the resources.
 */
#include "app/icons.h"

#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

#include "colour/palettes.h"
#include "widgets/tab_bar.h"

namespace {

// Prepare divides the pixel size by this. At size 16 the scale is 0.25, so the disc's far edge at
// 60 lands on pixel 15.
constexpr double Unit = 64;  // every icon is designed on a 64 x 64 grid

// The stripes of the Spectrum's case.
const QColor Rainbow[] = {QColor(216, 0, 0), QColor(232, 200, 0), QColor(0, 184, 0), QColor(0, 184, 216)};

QColor ToQColor(TColour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// The transparent fill lets the background show through wherever the round and slanted shapes
// leave corners.
QImage Canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void Prepare(QPainter& p, int size) {
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  p.scale(size / Unit, size / Unit);
}

// Pie slices of the colours inside rect, the first one starting at twelve
// o'clock, going clockwise.
void DrawSlices(QPainter& p, const QRectF& rect, std::span<const QColor> colours) {
  const int n = int(colours.size());
  if (n == 0)
    return;
  // Qt measures angles counter-clockwise from three o'clock, so 90 is twelve o'clock and a
  // negative sweep runs clockwise. With 8 colours each step is 45 degrees, and slice 2 starts at 0
  // and ends at -45. The empty case returns first so the division never sees zero.
  const double step = 360.0 / n;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    p.setBrush(colours[std::size_t(i)]);
    QPainterPath slice;
    slice.moveTo(rect.center());
    slice.arcTo(rect, 90 - i * step, -step);
    slice.closeSubpath();
    p.drawPath(slice);
  }
}

// With no outer colours every colour becomes a slice of the whole disc. Otherwise the outer slices
// fill the disc first, and the inner ones are painted over a rectangle inset by 13 on each side.
// That inner rectangle is 30 units wide, which leaves a ring 13 wide.
QImage Disc(std::span<const QColor> inner, std::span<const QColor> outer, int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  const QRectF disc(4, 4, 56, 56);
  if (outer.empty()) {
    DrawSlices(p, disc, inner);
  } else {
    DrawSlices(p, disc, outer);
    DrawSlices(p, disc.adjusted(13, 13, -13, -13), inner);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 40, 40, 150), 1.2));
    p.drawEllipse(disc.adjusted(13, 13, -13, -13));
  }
  // A soft gloss and a rim that keeps black and white slices apart from
  // dark and light themes alike.
  QRadialGradient gloss(QPointF(24, 18), 40);
  gloss.setColorAt(0, QColor(255, 255, 255, 70));
  gloss.setColorAt(0.6, QColor(255, 255, 255, 0));
  p.setBrush(gloss);
  p.setPen(Qt::NoPen);
  p.drawEllipse(disc);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(96, 96, 96), 2.4));
  p.drawEllipse(disc);
  p.setPen(QPen(QColor(255, 255, 255, 90), 1));
  p.drawEllipse(disc.adjusted(2, 2, -2, -2));
  return image;
}

// Each band is a parallelogram `width` wide on the baseline y0, leaning 40 units right as it rises
// 40. The four bands sit side by side in Rainbow order. Intersecting with the clip keeps any
// earlier clip, and save/restore removes the clip again before later drawing.
void StripesClip(QPainter& p, const QPainterPath& clip, double x0, double y0, double width) {
  // Diagonal bands rising to the right, as on the Spectrum's case.
  p.save();
  p.setClipPath(clip, Qt::IntersectClip);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 4; ++i) {
    QPainterPath band;
    const double x = x0 + i * width;
    band.moveTo(x, y0);
    band.lineTo(x + width, y0);
    band.lineTo(x + width + 40, y0 - 40);
    band.lineTo(x + 40, y0 - 40);
    band.closeSubpath();
    p.setBrush(Rainbow[i]);
    p.drawPath(band);
  }
  p.restore();
}

QImage LabIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  // An Erlenmeyer flask.
  QPainterPath flask;
  flask.moveTo(25, 6);
  flask.lineTo(39, 6);
  flask.lineTo(39, 22);
  flask.lineTo(55, 50);
  flask.quadTo(58, 58, 50, 58);
  flask.lineTo(14, 58);
  flask.quadTo(6, 58, 9, 50);
  flask.lineTo(25, 22);
  flask.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(225, 235, 245, 150));
  p.drawPath(flask);
  // The liquid: the Spectrum's stripes below a level surface.
  QPainterPath liquid;
  liquid.addRect(0, 34, 64, 30);
  // The clip is the part of the flask below y 34. Four bands of 12 starting at -6 span -6 to 42 on
  // the bottom edge and lean right as they rise, which covers the flask's width.
  StripesClip(p, flask.intersected(liquid), -6, 64, 12);
  // Bubbles rising.
  p.setBrush(QColor(255, 255, 255, 210));
  p.drawEllipse(QPointF(30, 28), 2.2, 2.2);
  p.drawEllipse(QPointF(35, 20), 1.6, 1.6);
  p.drawEllipse(QPointF(31, 13), 1.2, 1.2);
  // Glass edge, rim and a highlight.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(60, 66, 76), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(flask);
  p.drawLine(QPointF(22, 6), QPointF(42, 6));
  p.setPen(QPen(QColor(255, 255, 255, 160), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(21, 40), QPointF(15, 50));
  return image;
}

void CassetteShape(QPainter& p, const QRectF& body, bool colour) {
  const QColor shell = colour ? QColor(46, 48, 56) : QColor(70, 70, 70);
  p.setPen(QPen(QColor(20, 20, 24), 2));
  p.setBrush(shell);
  p.drawRoundedRect(body, 5, 5);
  // The label with the stripes.
  const QRectF label = body.adjusted(5, 4, -5, -body.height() * 0.38);
  QPainterPath labelPath;
  labelPath.addRoundedRect(label, 2.5, 2.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(238, 238, 230));
  p.drawPath(labelPath);
  if (colour)
    StripesClip(p, labelPath, label.right() - 22, label.bottom(), 5);
  // The window with two reels.
  const double cy = label.center().y() + 1.5;
  const QRectF window(body.center().x() - 14, cy - 5.5, 28, 11);
  p.setBrush(QColor(30, 30, 34));
  p.drawRoundedRect(window, 5.5, 5.5);
  p.setBrush(QColor(250, 250, 250));
  // The brush goes back to white at the end of each pass, so the second reel's outer circle is
  // white like the first.
  for (const double dx : {-8.5, 8.5}) {
    p.drawEllipse(QPointF(body.center().x() + dx, cy), 4, 4);
    p.setBrush(QColor(30, 30, 34));
    p.drawEllipse(QPointF(body.center().x() + dx, cy), 1.6, 1.6);
    p.setBrush(QColor(250, 250, 250));
  }
  // The head opening at the bottom.
  QPainterPath foot;
  const double b = body.bottom();
  foot.moveTo(body.left() + 12, b);
  foot.lineTo(body.left() + 16, b - 8);
  foot.lineTo(body.right() - 16, b - 8);
  foot.lineTo(body.right() - 12, b);
  foot.closeSubpath();
  p.setBrush(QColor(90, 92, 100));
  p.drawPath(foot);
}

QImage ExportIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  // The body ends at x 51, which leaves the upper right corner free for the arrow.
  CassetteShape(p, QRectF(3, 20, 48, 34), true);
  // An arrow leaving the tape, up and to the right.
  QPainterPath arrow;
  arrow.moveTo(36, 26);
  arrow.lineTo(52, 10);
  // The same path is stroked twice: a 9-wide white line under a 5-wide blue one, so the arrow
  // keeps a white outline over the cassette.
  p.setPen(QPen(QColor(255, 255, 255), 9, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  p.setPen(QPen(QColor(0, 150, 200), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(arrow);
  QPainterPath head;
  head.moveTo(60, 2);
  head.lineTo(58, 20);
  head.lineTo(42, 4);
  head.closeSubpath();
  p.setPen(QPen(QColor(255, 255, 255), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0, 150, 200));
  p.drawPath(head);
  return image;
}

QImage TapeIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  CassetteShape(p, QRectF(4, 14, 56, 38), true);
  return image;
}

QImage TvIcon(int size, bool colour) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  // Antennae, cabinet, screen.
  p.setPen(QPen(QColor(70, 70, 76), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 16), QPointF(22, 4));
  p.drawLine(QPointF(32, 16), QPointF(44, 5));
  p.setPen(QPen(QColor(40, 36, 32), 2));
  p.setBrush(colour ? QColor(150, 96, 56) : QColor(120, 120, 120));
  p.drawRoundedRect(QRectF(4, 15, 56, 42), 6, 6);
  QPainterPath screen;
  screen.addRoundedRect(QRectF(9, 20, 38, 32), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(16, 16, 16));
  p.drawPath(screen);
  if (colour) {
    StripesClip(p, screen, 14, 52, 7);
  } else {
    // The grey set has the same geometry as StripesClip with a width of 7, but with levels 70,
    // 120, 170 and 220 in place of the rainbow.
    p.save();
    p.setClipPath(screen);
    for (int i = 0; i < 4; ++i) {
      const int g = 70 + 50 * i;
      p.setBrush(QColor(g, g, g));
      QPainterPath band;
      const double x = 14 + i * 7;
      band.moveTo(x, 52);
      band.lineTo(x + 7, 52);
      band.lineTo(x + 47, 12);
      band.lineTo(x + 40, 12);
      band.closeSubpath();
      p.drawPath(band);
    }
    p.restore();
  }
  p.setPen(QPen(QColor(20, 20, 20), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(screen);
  // Knobs.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 225, 200));
  p.drawEllipse(QPointF(53.5, 28), 3, 3);
  p.drawEllipse(QPointF(53.5, 40), 3, 3);
  return image;
}

QImage BitmapIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  // Two attribute cells side by side: ink and paper pixels on an 8 x 8 grid.
  const QColor paper[] = {QColor(0, 0, 216), QColor(216, 216, 0)};
  const QColor ink[] = {QColor(0, 216, 216), QColor(216, 0, 0)};
  // A '1' is an ink pixel. The second cell reads each row backwards (7 - x), so it shows the
  // mirror image of the first.
  const char* rows[] = {"00111100", "01111110", "11011011", "11111111", "11111111", "10111101", "11000011", "01111110"};
  p.setPen(Qt::NoPen);
  for (int cell = 0; cell < 2; ++cell)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool on = rows[y][cell == 0 ? x : 7 - x] == '1';
        p.setBrush(on ? ink[cell] : paper[cell]);
        // Eight pixels of 3.75 units make each cell 30 wide, so the second cell starts at 32, on
        // the dividing line drawn below.
        p.drawRect(QRectF(2 + cell * 30 + x * 3.75, 17 + y * 3.75, 3.75, 3.75));
      }
  p.setPen(QPen(QColor(30, 30, 30), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(2, 17, 60, 30));
  p.drawLine(QPointF(32, 17), QPointF(32, 47));
  return image;
}

QImage FolderIcon(int size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  Prepare(p, size);
  QPainterPath back;
  back.moveTo(4, 14);
  back.lineTo(22, 14);
  back.lineTo(27, 19);
  back.lineTo(60, 19);
  back.lineTo(60, 54);
  back.lineTo(4, 54);
  back.closeSubpath();
  p.setPen(QPen(QColor(150, 110, 20), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(232, 180, 60));
  p.drawPath(back);
  QLinearGradient front(0, 24, 0, 54);
  front.setColorAt(0, QColor(255, 214, 110));
  front.setColorAt(1, QColor(240, 186, 64));
  p.setBrush(front);
  p.drawRoundedRect(QRectF(4, 25, 56, 29), 2, 2);
  QPainterPath strip;
  strip.addRect(QRectF(5, 42, 54, 11));
  StripesClip(p, strip, 34, 53, 4);
  return image;
}

// The images come back in IconResolutions order, one per size.
template <class F>
std::vector<QImage> AtEverySize(F draw) {
  std::vector<QImage> images;
  for (const int size : IconResolutions())
    images.push_back(draw(size));
  return images;
}

}  // namespace

// The sizes include 64, where Prepare's scale is exactly 1.
std::vector<int> IconResolutions() { return {16, 24, 32, 48, 64, 96, 128}; }

QImage PaletteIcon(std::span<const TColour> colours, int size) {
  std::vector<QColor> all;
  for (const TColour c : colours)
    all.push_back(ToQColor(c));
  // Up to nine colours make one disc. With more, the first half goes to the inner disc and the
  // rest to the ring: 16 colours give 8 and 8, and 15 give 7 inner and 8 outer.
  if (all.size() <= 9)
    return Disc(all, {}, size);
  const std::size_t half = all.size() / 2;
  return Disc(std::span(all).first(half), std::span(all).subspan(half), size);
}

QImage UiIcon(TUiIcon icon, int size) {
  switch (icon) {
  case TUiIcon::Lab: return LabIcon(size);
  case TUiIcon::Export: return ExportIcon(size);
  case TUiIcon::ColourTv: return TvIcon(size, true);
  case TUiIcon::GreyTv: return TvIcon(size, false);
  case TUiIcon::Bitmap: return BitmapIcon(size);
  case TUiIcon::Tape: return TapeIcon(size);
  case TUiIcon::Folder: return FolderIcon(size);
  }
  // Reached only for a TUiIcon value the switch does not list, and then the icon is a blank
  // transparent square.
  return Canvas(size);
}

void FillPaletteIcons(TImageList& list) {
  for (const TBuiltinPalette& palette : BuiltinPalettes())
    list.Add(AtEverySize([&](int size) { return PaletteIcon(palette.Colours, size); }));
  // The grey icon is built from builtin palette 1: each colour becomes its grey level in all three
  // channels, fully opaque, in the same order.
  std::vector<TColour> greys;
  for (const TColour c : BuiltinPalettes()[1].Colours) {
    const std::uint8_t g = TUtils::GreyLevel(c);
    greys.push_back(TUtils::MakeColour(g, g, g, 255));
  }
  list.Add(AtEverySize([&](int size) { return PaletteIcon(greys, size); }));
}

void FillUiIcons(TImageList& list) {
  for (const TUiIcon icon : {TUiIcon::Lab, TUiIcon::Export, TUiIcon::ColourTv, TUiIcon::GreyTv, TUiIcon::Bitmap,
                             TUiIcon::Tape, TUiIcon::Folder})
    list.Add(AtEverySize([icon](int size) { return UiIcon(icon, size); }));
}

QIcon ApplicationIcon() {
  QIcon icon;
  // These sizes are the resource files that are loaded, not IconResolutions, so 256 is included
  // and 24 and 96 are not.
  for (const int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/tessellon-%1.png").arg(size), QSize(size, size));
  return icon;
}
