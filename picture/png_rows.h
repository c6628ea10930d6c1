// PNG files read a band of rows at a time, decoded as Qt's own reader
// decodes them (the same libpng transforms, pixel format and colour table)
// and handed on as ARGB32, so a picture of any size passes through a few
// rows of memory.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class TPngRows {
public:
  // Opens the file and reads its header; Ok() tells whether that worked.
  explicit TPngRows(const QString& path);
  ~TPngRows();
  TPngRows(const TPngRows&) = delete;
  TPngRows& operator=(const TPngRows&) = delete;

  bool Ok() const;
  QSize Size() const;
  // Interlaced files come in seven passes: they are not read in rows here.
  bool Interlaced() const;
  // The file embeds a colour profile (an iCCP chunk).
  bool HasIccProfile() const;
  // The bytes of the picture Qt's reader would allocate for the whole file
  // (four or eight a pixel, or fewer for grey and indexed pictures).
  qint64 WholePictureBytes() const;

  // Decodes every row, top to bottom, and calls rows(y, band, count) for
  // successive bands: rows y to y + count - 1 of the picture are the first
  // count lines of band, in Format_ARGB32. False when the file breaks off
  // or is damaged. Once only; exceptions from rows pass through.
  bool Read(const std::function<void(int y, const QImage& band, int count)>& rows);

private:
  struct TState;
  std::unique_ptr<TState> F;
};
