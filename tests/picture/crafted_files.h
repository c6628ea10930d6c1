// Byte builders for hand-made picture files: headers that say what a test
// needs (an enormous size, say) and nothing else.
#pragma once

#include <QByteArray>
#include <QRgb>

#include <array>
#include <cstdint>

#include <initializer_list>

inline QByteArray Bytes(std::initializer_list<qint64> values) {
  QByteArray bytes;
  for (const qint64 v : values)
    bytes += char(v);
  return bytes;
}
inline QByteArray Le16(qint64 v) { return Bytes({v, v >> 8}); }
inline QByteArray Le32(qint64 v) { return Bytes({v, v >> 8, v >> 16, v >> 24}); }
inline QByteArray Be32(qint64 v) { return Bytes({v >> 24, v >> 16, v >> 8, v}); }

inline quint32 Crc32(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char b : bytes) {
    crc ^= uchar(b);
    for (int k = 0; k < 8; ++k)
      crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

inline QByteArray PngChunk(const char* type, const QByteArray& data) {
  const QByteArray typed = QByteArray(type) + data;
  return Be32(data.size()) + typed + Be32(Crc32(typed));
}

// Signature, IHDR (8-bit RGBA) and an empty IDAT: the size is all there is.
inline QByteArray PngHeader(qint64 width, qint64 height) {
  const QByteArray header = Be32(width) + Be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", {}) + PngChunk("IEND", {});
}

// A GIF89a of width x height in four bands of rows, one colour each, its
// codes written without compression: a clear code before every second pixel
// keeps them 3 bits wide.
inline QByteArray BandedGif(int width, int height, const std::array<QRgb, 4>& colours) {
  QByteArray gif = "GIF89a" + Le16(width) + Le16(height) + QByteArray("\xF1\x00\x00", 3);
  for (const QRgb c : colours)
    gif += Bytes({qRed(c), qGreen(c), qBlue(c)});
  gif += ',' + Le16(0) + Le16(0) + Le16(width) + Le16(height) + '\0';
  QByteArray lzw;
  std::uint32_t bits = 0;
  int count = 0;
  const auto put = [&](int code) {
    bits |= std::uint32_t(code) << count;
    count += 3;
    while (count >= 8) {
      lzw += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  for (int p = 0; p < width * height; ++p) {
    if (p % 2 == 0)
      put(4);
    put(p / width * 4 / height);
  }
  put(5);
  if (count > 0)
    lzw += char(bits & 0xFF);
  gif += '\x02';
  for (qsizetype at = 0; at < lzw.size(); at += 255) {
    const QByteArray block = lzw.mid(at, 255);
    gif += char(block.size()) + block;
  }
  return gif + QByteArray("\x00;", 2);
}
