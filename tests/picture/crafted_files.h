// Byte builders for hand-made picture files: headers that say what a test
// needs (an enormous size, say) and nothing else.
#pragma once

#include <QByteArray>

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
