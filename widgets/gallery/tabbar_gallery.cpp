// tabbar-gallery <folder>: renders the tab bar in every style, accent, display
// setting and theme, at 96 and 192 pixels per inch, one PNG file per look,
// plus contact-sheet.png with all of them side by side.

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cstdio>
#include <vector>

#include "widgets/tab_bar.h"

namespace {

// Palette colours as 0xRRGGBB. Window also fills each bar image and its cell on the contact sheet.
struct TTheme {
  const char* Name;
  QRgb Window;
  QRgb WindowText;
  QRgb Highlight;
  QRgb Link;
};

// A light and a dark desktop as common desktops colour them.
constexpr TTheme Themes[] = {
    {"light", 0xECECEC, 0x000000, 0x308CC6, 0x0066CC},
    {"dark", 0x323232, 0xDDDDDD, 0x2A82DA, 0x4DA3FF},
};

// main casts each loop index to the matching enum and names files and labels with the entry at the
// same index, so entries pair with enum values by position.
constexpr const char* StyleNames[] = {"rectangle", "softrect", "rounded", "lozenge"};
constexpr const char* DisplayNames[] = {"caption", "caption+icon", "icon"};
constexpr const char* AccentNames[] = {"bright", "hot", "light"};

// 192 pixels per inch twice: as a screen of that density (Scale 2) and as a
// 96-dpi layout on a canvas of two device pixels per unit.
struct TDensity {
  const char* Name;
  const char* Title;
  int Ppi;
  double DevicePixelRatio;
  int Factor;  // logical sizes grow by this much
};

// For example, 192ppi makes the bar 640 logical units wide with a 24-pixel font, while 192dpr
// keeps it 320 wide but renders into 640 device pixels.
constexpr TDensity Densities[] = {
    {"096ppi", "96 pixels per inch", 96, 1, 1},
    {"192ppi", "192 pixels per inch (Scale 2)", 192, 1, 2},
    {"192dpr", "96 pixels per inch on a canvas of device pixel ratio 2", 96, 2, 1},
};

// Simple translucent shapes, drawn at each size so that every density gets
// an icon without scaling.
QImage MakeIcon(int kind, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawing happens in 16-unit coordinates scaled to the size, so at size 32 the 1.5 pen becomes 3
  // pixels.
  p.scale(size / 16.0, size / 16.0);
  const QColor colours[] = {QColor(220, 40, 40), QColor(30, 160, 60), QColor(40, 90, 220), QColor(230, 160, 0)};
  QColor fill = colours[kind % 4];
  // The edge colour is taken before the fill turns translucent (alpha 150), so outlines stay
  // opaque.
  QColor edge = fill.darker(130);
  fill.setAlpha(150);
  p.setPen(QPen(edge, 1.5));
  p.setBrush(fill);
  // kind % 4 picks both the colour and the shape: circle, rounded square, triangle or diamond.
  switch (kind % 4) {
  case 0: p.drawEllipse(QRectF(1.5, 1.5, 13, 13)); break;
  case 1: p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3); break;
  case 2: {
    QPainterPath path;
    path.moveTo(8, 1.5);
    path.lineTo(14.5, 14.5);
    path.lineTo(1.5, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    break;
  }
  default: {
    QPainterPath path;
    path.moveTo(8, 1);
    path.lineTo(15, 8);
    path.lineTo(8, 15);
    path.lineTo(1, 8);
    path.closeSubpath();
    p.drawPath(path);
    break;
  }
  }
  return image;
}

// Settings for one bar image. The accent varies per column while the rest come from a row.
struct TLook {
  int Theme;
  TTabBarStyle Style;
  TTabBarDisplay Display;
  TTabBarAccent Accent;
  int Height;  // at 96 pixels per inch
  bool BarEnabled;
};

// A fresh bar is built for each image. Four tabs, the fourth disabled and the second selected,
// show normal, selected and disabled tabs in every look.
QImage RenderBar(const TLook& look, const TDensity& density, TImageList& images) {
  const TTheme& theme = Themes[look.Theme];
  QPalette palette;
  palette.setColor(QPalette::Window, QColor::fromRgb(theme.Window));
  palette.setColor(QPalette::WindowText, QColor::fromRgb(theme.WindowText));
  palette.setColor(QPalette::Highlight, QColor::fromRgb(theme.Highlight));
  palette.setColor(QPalette::Link, QColor::fromRgb(theme.Link));

  TTabBar bar;
  bar.setPalette(palette);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12 * density.Factor);
  bar.setFont(font);
  bar.SetPixelsPerInch(density.Ppi);
  bar.resize(320 * density.Factor, look.Height * density.Factor);
  bar.SetImages(&images);
  bar.SetStyle(look.Style);
  bar.SetDisplay(look.Display);
  bar.SetAccentColor(look.Accent);
  bar.Tabs()->Assign(QStringList{QStringLiteral("Basic"), QStringLiteral("Monochrome"), QStringLiteral("Vivid"),
                                 QStringLiteral("Grey")});
  bar.Tabs()->TabArray()[3].Enabled = false;
  // UpdateTabs follows the direct edit of TabArray, before the selection and enabled state are
  // set.
  bar.UpdateTabs();
  bar.SetTabIndex(1);
  bar.setEnabled(look.BarEnabled);

  const double dpr = density.DevicePixelRatio;
  // The image size is in device pixels: logical size times ratio, so 320 x 25 at ratio 2 becomes
  // 640 x 50.
  QImage image(int(bar.width() * dpr), int(bar.height() * dpr), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  // Pre-filling with the theme's window colour keeps the bar from being shown against
  // transparency.
  image.fill(QColor::fromRgb(theme.Window));
  bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used only when the caller has not chosen one. It must be set before
  // QApplication is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tabbar-gallery <output folder>\n");
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates the folder and any parents, and succeeds if it already exists.
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "tabbar-gallery: cannot create %s\n", argv[1]);
    return 1;
  }

  // Four list entries, one per icon kind, each given 16, 32 and 64 pixel versions for the bar to
  // pick from.
  TImageList images(32, 32);
  for (int kind = 0; kind < 4; ++kind)
    images.Add(std::vector<QImage>{MakeIcon(kind, 16), MakeIcon(kind, 32), MakeIcon(kind, 64)});

  // Rows of looks; the three accents form the columns.
  struct TRow {
    int Theme;
    TTabBarStyle Style;
    TTabBarDisplay Display;
    int Height;
    bool BarEnabled;
    QString Label;
    QString Name;
  };
  std::vector<TRow> rows;
  // Per theme: 12 style and display rows at height 25, 4 tall rows at 48 and one disabled row, so
  // 17. Two themes give 34 rows, times 3 accents and 3 densities, 306 bar files.
  for (int theme = 0; theme < 2; ++theme) {
    for (int style = 0; style < 4; ++style)
      for (int display = 0; display < 3; ++display)
        rows.push_back({theme, TTabBarStyle(style), TTabBarDisplay(display), 25, true,
                        QStringLiteral("%1 %2 %3").arg(Themes[theme].Name, StyleNames[style], DisplayNames[display]),
                        QStringLiteral("%1-%2-%3").arg(Themes[theme].Name, StyleNames[style], DisplayNames[display])});
    for (int style = 0; style < 4; ++style)
      rows.push_back({theme, TTabBarStyle(style), tbdCaptionAndIcon, 48, true,
                      QStringLiteral("%1 %2 tall").arg(Themes[theme].Name, StyleNames[style]),
                      QStringLiteral("%1-%2-tall").arg(Themes[theme].Name, StyleNames[style])});
    rows.push_back({theme, tbsRounded, tbdCaptionAndIcon, 25, false,
                    QStringLiteral("%1 rounded, bar disabled").arg(Themes[theme].Name),
                    QStringLiteral("%1-rounded-disabled").arg(Themes[theme].Name)});
  }

  QFont labelFont(QStringLiteral("DejaVu Sans"));
  labelFont.setPixelSize(12);
  QFont titleFont(QStringLiteral("DejaVu Sans"));
  titleFont.setPixelSize(16);
  titleFont.setBold(true);
  constexpr int labelWidth = 210;
  constexpr int pad = 10;

  std::vector<QImage> sections;
  int written = 0;
  for (const TDensity& density : Densities) {
    std::vector<std::vector<QImage>> cells;
    for (const TRow& row : rows) {
      std::vector<QImage>& line = cells.emplace_back();
      for (int accent = 0; accent < 3; ++accent) {
        const TLook look{row.Theme, row.Style, row.Display, TTabBarAccent(accent), row.Height, row.BarEnabled};
        QImage image = RenderBar(look, density, images);
        // For example: 192dpr-dark-lozenge-icon-hot.png.
        const QString file =
            folder.filePath(QStringLiteral("%1-%2-%3.png").arg(density.Name, row.Name, AccentNames[accent]));
        if (!image.save(file)) {
          std::fprintf(stderr, "tabbar-gallery: cannot write %s\n", qPrintable(file));
          return 1;
        }
        ++written;
        line.push_back(std::move(image));
      }
    }
    // The section: a title, column heads, then one row per look, each bar on
    // its theme's window colour.
    const int cellWidth = cells[0][0].width() + 2 * pad;
    // 30 pixels of title and 20 of column heads, then each row is its bar's device-pixel height
    // plus padding above and below.
    int height = 30 + 20;
    for (const auto& line : cells)
      height += line[0].height() + 2 * pad;
    QImage sheet(labelWidth + 3 * cellWidth, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(titleFont);
    p.setPen(Qt::black);
    p.drawText(QRect(pad, 0, sheet.width(), 30), Qt::AlignVCenter, QString::fromLatin1(density.Title));
    p.setFont(labelFont);
    for (int accent = 0; accent < 3; ++accent)
      p.drawText(QRect(labelWidth + accent * cellWidth, 30, cellWidth, 20), Qt::AlignCenter,
                 QStringLiteral("accent: %1").arg(AccentNames[accent]));
    int y = 50;
    for (std::size_t r = 0; r < cells.size(); ++r) {
      const int rowHeight = cells[r][0].height() + 2 * pad;
      p.setPen(Qt::black);
      p.drawText(QRect(pad, y, labelWidth - pad, rowHeight), Qt::AlignVCenter, rows[r].Label);
      for (int accent = 0; accent < 3; ++accent) {
        const QRect cell(labelWidth + accent * cellWidth, y, cellWidth, rowHeight);
        // The inset leaves a white gap of 2 pixels at the sides and 1 above and below between
        // neighbouring cells.
        p.fillRect(cell.adjusted(2, 1, -2, -1), QColor::fromRgb(Themes[rows[r].Theme].Window));
        QImage plain = cells[r][accent];
        plain.setDevicePixelRatio(1);  // the sheet shows device pixels one to one
        p.drawImage(cell.topLeft() + QPoint(pad, pad), plain);
      }
      y += rowHeight;
    }
    p.end();
    // Each density's section is also saved on its own before being stacked.
    sheet.save(folder.filePath(QStringLiteral("sheet-%1.png").arg(density.Name)));
    sections.push_back(std::move(sheet));
  }

  // Sections are stacked vertically, and the sheet takes the widest section's width.
  int sheetWidth = 0;
  int sheetHeight = 0;
  for (const QImage& section : sections) {
    sheetWidth = std::max(sheetWidth, section.width());
    sheetHeight += section.height();
  }
  QImage sheet(sheetWidth, sheetHeight, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int y = 0;
  for (const QImage& section : sections) {
    p.drawImage(0, y, section);
    y += section.height();
  }
  // The painter is ended before saving so all drawing has reached the image.
  p.end();
  const QString sheetFile = folder.filePath(QStringLiteral("contact-sheet.png"));
  if (!sheet.save(sheetFile)) {
    std::fprintf(stderr, "tabbar-gallery: cannot write %s\n", qPrintable(sheetFile));
    return 1;
  }
  // Reports the number of bar files written and the final sheet size.
  std::printf("tabbar-gallery: %d bars and contact-sheet.png (%d x %d) in %s\n", written, sheet.width(), sheet.height(),
              qPrintable(folder.absolutePath()));
  return 0;
}
