#include "picture/picture_headers.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

namespace {

// Entropy-coded data ends at the first marker other than a stuffed zero or
// a restart; fill bytes may stand before any marker.
bool JpegEndsEarly(const uchar* p, qint64 n) {
  qint64 i = 2;  // past the start marker
  for (bool inScan = false;;) {
    int marker = -1;
    if (inScan) {
      while (marker < 0) {
        const auto* ff = static_cast<const uchar*>(std::memchr(p + i, 0xFF, std::size_t(n - i)));
        if (!ff)
          return true;
        i = ff - p + 1;
        if (i >= n)
          return true;
        if (p[i] == 0xFF)
          continue;
        if (p[i] != 0x00 && (p[i] < 0xD0 || p[i] > 0xD7))
          marker = p[i];
        ++i;
      }
      inScan = false;
    } else {
      if (i >= n)
        return true;
      if (p[i] != 0xFF)
        return false;
      while (i < n && p[i] == 0xFF)
        ++i;
      if (i >= n)
        return true;
      marker = p[i++];
    }
    if (marker == 0xD9)
      return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
      continue;  // markers without a segment
    if (i + 2 > n)
      return true;
    const int length = p[i] << 8 | p[i + 1];
    if (length < 2)
      return false;
    i += length;
    if (i > n)
      return true;
    inScan = marker == 0xDA;
  }
}

// Header, colour tables, extensions, then the first frame's data blocks up
// to the empty one that closes them.
bool GifEndsEarly(const uchar* p, qint64 n) {
  if (n < 13)
    return true;
  const auto table = [](uchar flags) { return flags & 0x80 ? qint64(3) << ((flags & 7) + 1) : 0; };
  qint64 i = 13 + table(p[10]);
  const auto skipBlocks = [&]() {
    for (;;) {
      if (i >= n)
        return false;
      const int size = p[i++];
      if (size == 0)
        return true;
      i += size;
    }
  };
  for (;;) {
    if (i >= n)
      return true;
    const uchar kind = p[i++];
    if (kind == 0x21) {  // extension: its label, then data blocks
      ++i;
      if (!skipBlocks())
        return true;
    } else if (kind == 0x2C) {  // the first frame
      i += 9;
      if (i > n)
        return true;
      i += table(p[i - 1]) + 1;  // its colour table and LZW code size
      return !skipBlocks();
    } else {
      return false;  // the trailer, or not a block at all
    }
  }
}

}  // namespace

bool EndsEarly(TPictureFamily family, const QString& path) {
  if (family != TPictureFamily::Jpeg && family != TPictureFamily::Gif)
    return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  qint64 size = file.size();
  // Mapped, so that a large photo is not copied to be walked.
  const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
  QByteArray read;
  if (!bytes) {
    read = file.readAll();
    bytes = reinterpret_cast<const uchar*>(read.constData());
    size = read.size();
  }
  return family == TPictureFamily::Jpeg ? JpegEndsEarly(bytes, size) : GifEndsEarly(bytes, size);
}
