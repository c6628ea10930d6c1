// Draws the flat-colour test pictures of the quality benchmark: graphic art
// as people convert it (shapes with dark outlines, a logo with text, a
// cartoon scene, gradients beside flat areas, areas in exact Spectrum
// colours), 256 x 192 each.
//
//   flat_art FOLDER    writes flat01.png ... into FOLDER
//
// Everything is drawn from fixed coordinates; text uses the DejaVu fonts the
// project installs, so the pictures are the same on every build machine.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Shared dark outline colour, used through OutlinePen by Shapes, Scene, Gradients, Chart and Face.
const QColor Outline(24, 16, 40);

// Round caps and joins give polygon corners and line ends a rounded finish instead of mitred
// points. The default width of 3 serves Shapes and Face; the other pictures pass thinner widths.
QPen OutlinePen(double width = 3) { return QPen(Outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Cream background, then five shapes that all share the outline pen. The purple square is drawn
// last, so it sits over the green ellipse where they meet.
void Shapes(QPainter& p) {
  p.fillRect(0, 0, 256, 192, QColor(250, 246, 232));
  p.setPen(OutlinePen());
  p.setBrush(QColor(232, 72, 60));
  p.drawEllipse(QPointF(64, 60), 44, 44);
  p.setBrush(QColor(60, 140, 220));
  p.drawRoundedRect(QRectF(120, 20, 110, 70), 12, 12);
  p.setBrush(QColor(250, 200, 40));
  p.drawPolygon(QPolygonF({QPointF(40, 180), QPointF(100, 110), QPointF(160, 180)}));
  p.setBrush(QColor(90, 190, 90));
  p.drawEllipse(QPointF(200, 140), 40, 30);
  p.setBrush(QColor(170, 90, 200));
  p.drawRect(QRectF(150, 100, 30, 30));
}

// White page with a dark blue band from y 60 to 132. The name is drawn twice into the same box:
// first black and shifted 3 pixels right and down, then yellow on top, so the black copy shows as
// a drop shadow. Swapping the two calls would hide the yellow.
void Logo(QPainter& p) {
  p.fillRect(0, 0, 256, 192, QColor(255, 255, 255));
  p.fillRect(0, 60, 256, 72, QColor(20, 40, 120));
  QFont big("DejaVu Sans", 30, QFont::Bold);
  p.setFont(big);
  p.setPen(QColor(0, 0, 0));
  p.drawText(QRectF(3, 63, 256, 72), Qt::AlignCenter, "TESSELLON");
  p.setPen(QColor(255, 210, 0));
  p.drawText(QRectF(0, 60, 256, 72), Qt::AlignCenter, "TESSELLON");
  QFont small("DejaVu Sans", 11);
  p.setFont(small);
  p.setPen(QColor(200, 30, 30));
  p.drawText(QRectF(0, 140, 256, 30), Qt::AlignCenter, "pictures for the Spectrum");
  // No pen for the stripes, so neighbouring parallelograms meet without an outline between them.
  p.setPen(Qt::NoPen);
  const QColor stripes[] = {QColor(220, 0, 0), QColor(240, 200, 0), QColor(0, 200, 0), QColor(0, 180, 220)};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(stripes[i]);
    // Each stripe runs from y 40 down-left to y 10, is 14 wide and moves 14 to the right per step,
    // so the four touch edge to edge. For example, stripe 0 has its bottom edge from 170 to 184
    // and stripe 1 starts at 184.
    p.drawPolygon(QPolygonF(
        {QPointF(170 + 14 * i, 40), QPointF(184 + 14 * i, 40), QPointF(154 + 14 * i, 10), QPointF(140 + 14 * i, 10)}));
  }
}

// The sky gradient runs only from y 0 to 120, so the fill below 120 keeps the light end colour.
void Scene(QPainter& p) {
  QLinearGradient sky(0, 0, 0, 120);
  sky.setColorAt(0, QColor(70, 150, 230));
  sky.setColorAt(1, QColor(180, 220, 250));
  p.fillRect(0, 0, 256, 192, sky);
  p.setPen(OutlinePen(2));
  p.setBrush(QColor(255, 220, 60));
  p.drawEllipse(QPointF(210, 36), 20, 20);
  p.setBrush(QColor(80, 170, 60));
  QPainterPath hill;
  // The hill path starts and ends outside the 256 x 192 canvas (x -10 and 270, y 200), so its
  // outline shows only along the curved top.
  hill.moveTo(-10, 200);
  hill.cubicTo(40, 90, 150, 100, 270, 140);
  hill.lineTo(270, 200);
  hill.closeSubpath();
  p.drawPath(hill);
  p.setBrush(QColor(230, 200, 160));
  p.drawRect(QRectF(60, 110, 60, 50));
  p.setBrush(QColor(190, 50, 40));
  // The roof's base (y 112) lies below the wall's top (y 110), so the roof covers the wall's top
  // edge.
  p.drawPolygon(QPolygonF({QPointF(52, 112), QPointF(90, 80), QPointF(128, 112)}));
  p.setBrush(QColor(120, 70, 30));
  p.drawRect(QRectF(84, 132, 14, 28));
  p.setBrush(QColor(150, 210, 250));
  p.drawRect(QRectF(66, 120, 12, 12));
  p.drawRect(QRectF(102, 120, 12, 12));
  p.setBrush(QColor(110, 70, 40));
  p.drawRect(QRectF(176, 110, 10, 40));
  p.setBrush(QColor(40, 130, 50));
  // The tree crown reaches down to y 120, so it covers the top of the trunk, which is drawn first
  // from y 110.
  p.drawEllipse(QPointF(181, 100), 22, 20);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(50, 30), 22, 10);
  p.drawEllipse(QPointF(70, 26), 16, 10);
}

// Four quadrants: a left-to-right warm gradient, a white-to-black vertical gradient, two flat
// blocks at top right and a flat green block at bottom right, under a shaded ball.
void Gradients(QPainter& p) {
  QLinearGradient warm(0, 0, 128, 0);
  warm.setColorAt(0, QColor(250, 140, 30));
  warm.setColorAt(1, QColor(120, 30, 140));
  p.fillRect(0, 0, 128, 96, warm);
  QLinearGradient grey(0, 96, 0, 192);
  grey.setColorAt(0, QColor(255, 255, 255));
  grey.setColorAt(1, QColor(0, 0, 0));
  p.fillRect(0, 96, 128, 96, grey);
  p.fillRect(128, 0, 64, 96, QColor(30, 100, 200));
  p.fillRect(192, 0, 64, 96, QColor(200, 200, 210));
  p.fillRect(128, 96, 128, 96, QColor(140, 200, 80));
  // The focal point (180, 130) lies up and left of the centre, so the light highlight sits off
  // centre like a lit sphere.
  QRadialGradient ball(QPointF(192, 144), 36, QPointF(180, 130));
  ball.setColorAt(0, QColor(255, 240, 240));
  ball.setColorAt(1, QColor(180, 20, 30));
  p.setPen(OutlinePen(2));
  p.setBrush(ball);
  p.drawEllipse(QPointF(192, 144), 36, 36);
}

// Spectrum colours exactly, with black outlines: these must stay flat.
void SpectrumAreas(QPainter& p) {
  // Sixteen 32 x 96 columns, with level 216 in the top half (i 0 to 7) and 255 in the bottom. Bit
  // 2 of n switches red on, bit 4 green and bit 1 blue. For example, i = 5 gives n = 5 and (0,
  // 216, 216), and i = 10 gives n = 2 and (255, 0, 0).
  const int levels[] = {216, 255};
  for (int i = 0; i < 16; ++i) {
    const int n = i % 8, level = levels[i / 8];
    const QColor c(n & 2 ? level : 0, n & 4 ? level : 0, n & 1 ? level : 0);
    p.fillRect(QRect((i % 8) * 32, (i / 8) * 96, 32, 96), c);
  }
  p.setPen(QPen(Qt::black, 2));
  // The ellipse covers x 50 to 110 in the top row, and its colour (216, 216, 0) equals the n = 6
  // column at x 192. The rectangle's colour equals the bottom n = 5 column.
  p.setBrush(QColor(216, 216, 0));
  p.drawEllipse(QPointF(80, 48), 30, 30);
  p.setBrush(QColor(0, 255, 255));
  p.drawRect(QRectF(150, 120, 60, 40));
}

// Black screen with 40 stars placed by multiples of 97 and 61 wrapped to the canvas, alternating 1
// and 2 pixels square.
void TitleScreen(QPainter& p) {
  p.fillRect(0, 0, 256, 192, Qt::black);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int i = 0; i < 40; ++i)
    p.drawRect(QRectF((i * 97) % 256, (i * 61) % 192, 1 + i % 2, 1 + i % 2));
  QFont title("DejaVu Sans", 26, QFont::Black);
  // Turning the title into a path lets one drawPath outline it in red and fill it in yellow.
  // addText places the text's baseline at the given point.
  QPainterPath text;
  text.addText(QPointF(22, 90), title, "SPACE RUN");
  p.setPen(QPen(QColor(220, 0, 0), 3));
  p.setBrush(QColor(255, 230, 0));
  p.drawPath(text);
  QFont menu("DejaVu Sans Mono", 10);
  p.setFont(menu);
  p.setPen(QColor(0, 220, 220));
  p.drawText(QPointF(70, 140), "1 START GAME");
  p.drawText(QPointF(70, 158), "2 REDEFINE KEYS");
  p.setPen(QColor(160, 160, 160));
  p.drawText(QPointF(60, 184), "(c) 1986 NOBODY LTD");
}

// Five bars share the baseline y 170, where the x axis is drawn afterwards so it covers their
// bottom edges. They are 30 wide at a 44 step, which leaves 14-pixel gaps.
void Chart(QPainter& p) {
  p.fillRect(0, 0, 256, 192, QColor(245, 245, 240));
  const QColor bars[] = {QColor(60, 110, 200), QColor(230, 120, 40), QColor(80, 170, 90), QColor(200, 60, 80),
                         QColor(150, 100, 190)};
  const int heights[] = {120, 80, 140, 60, 100};
  p.setPen(OutlinePen(1.5));
  for (int i = 0; i < 5; ++i) {
    p.setBrush(bars[i]);
    p.drawRect(QRectF(30 + 44 * i, 170 - heights[i], 30, heights[i]));
  }
  p.setPen(QPen(Qt::black, 2));
  p.drawLine(20, 170, 250, 170);
  p.drawLine(20, 10, 20, 170);
  p.setFont(QFont("DejaVu Sans", 8));
  for (int i = 0; i < 5; ++i)
    p.drawText(QPointF(38 + 44 * i, 184), QString("Q%1").arg(i + 1));
}

// The hair ellipse is drawn first and the face ellipse lower over it, so only a rim of hair shows
// above and around the face.
void Face(QPainter& p) {
  p.fillRect(0, 0, 256, 192, QColor(120, 200, 230));
  p.setPen(OutlinePen(3));
  p.setBrush(QColor(90, 50, 30));
  p.drawEllipse(QPointF(128, 86), 70, 68);
  p.setBrush(QColor(250, 200, 160));
  p.drawEllipse(QPointF(128, 100), 56, 62);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(106, 90), 12, 14);
  p.drawEllipse(QPointF(150, 90), 12, 14);
  p.setBrush(QColor(30, 90, 40));
  // The pupils sit 2 pixels towards the centre of their eye whites (108 against 106, 148 against
  // 150).
  p.drawEllipse(QPointF(108, 92), 5, 6);
  p.drawEllipse(QPointF(148, 92), 5, 6);
  p.setBrush(QColor(220, 60, 70));
  QPainterPath mouth;
  mouth.moveTo(104, 128);
  // A quadratic curve below the two corners, closed by the straight line back across, gives a
  // half-moon mouth.
  mouth.quadTo(128, 152, 152, 128);
  mouth.closeSubpath();
  p.drawPath(mouth);
  p.setBrush(QColor(240, 150, 140));
  // The pen is cleared only here, so the blush ellipses are the only unoutlined shapes.
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(92, 118), 9, 5);
  p.drawEllipse(QPointF(164, 118), 9, 5);
}

// A sprite drawn pixel by pixel and scaled four times without smoothing.
void Sprite(QPainter& p) {
  // One string per row, 16 characters each. A letter picks the colour, and '.' or any other
  // character leaves the pixel transparent through the continue.
  const char* rows[] = {
      "......RRRRR.....", ".....RRRRRRRRR..", ".....BBBSSKS....", "....BSBSSSKSSS..",
      "....BSBBSSSKSSS.", "....BBSSSSKKKK..", "......SSSSSSS...", ".....RRGRRR.....",
      "....RRRGRRGRRR..", "...RRRRGGGGRRRR.", "...SSRGYGGYGRSS.", "...SSSGGGGGGSSS.",
      "...SSGGGGGGGGSS.", ".....GGG..GGG...", "....BBB....BBB..", "...BBBB....BBBB.",
  };
  p.fillRect(0, 0, 256, 192, QColor(100, 150, 255));
  QImage sprite(16, 16, QImage::Format_ARGB32);
  sprite.fill(Qt::transparent);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      QColor c;
      switch (rows[y][x]) {
      case 'R': c = QColor(200, 40, 20); break;
      case 'B': c = QColor(110, 60, 10); break;
      case 'S': c = QColor(250, 180, 120); break;
      case 'K': c = QColor(20, 20, 20); break;
      case 'G': c = QColor(40, 60, 200); break;
      case 'Y': c = QColor(250, 220, 0); break;
      default: continue;
      }
      sprite.setPixelColor(x, y, c);
    }
  // A 16 x 16 image into a 128 x 128 target is a factor of 8. main sets no smooth-pixmap hint, so
  // the pixels stay hard-edged.
  p.drawImage(QRect(64, 32, 128, 128), sprite);
  p.fillRect(0, 160, 256, 32, QColor(180, 90, 40));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: flat_art FOLDER\n");
    return 2;
  }
  // Selects the offscreen platform so no display is needed. It must be set before the application
  // object is built, since the platform is chosen then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // The order of this list sets the file numbers: Shapes becomes flat01 and Sprite flat09.
  const std::vector<std::function<void(QPainter&)>> pictures{Shapes,      Logo,  Scene, Gradients, SpectrumAreas,
                                                             TitleScreen, Chart, Face,  Sprite};
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath also creates missing parent folders.
  if (!folder.exists() && !QDir().mkpath(folder.path())) {
    std::fprintf(stderr, "flat_art: cannot make %s\n", argv[1]);
    return 1;
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    QImage image(256, 192, QImage::Format_ARGB32);
    // The canvas starts opaque black, so any pixel a picture leaves unpainted still has a defined
    // value.
    image.fill(Qt::black);
    {
      // The painter lives in its own block, so it is destroyed and painting ends before the image
      // is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      pictures[i](painter);
    }
    // The number is two digits padded with zeros, so i = 0 gives flat01.png.
    const QString name = folder.filePath(QString("flat%1.png").arg(i + 1, 2, 10, QChar('0')));
    if (!image.save(name)) {
      std::fprintf(stderr, "flat_art: cannot write %s\n", qPrintable(name));
      return 1;
    }
  }
  return 0;
}
