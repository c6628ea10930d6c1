// Pictures across the Qt/core border. Format_ARGB32 and TWorkImage share one
// pixel layout (a native 32-bit value, blue in the low byte), so each
// direction is a plain copy of rows.
#pragma once

#include "colour/common.h"

#include <QImage>

// Any format; converted to non-premultiplied ARGB32 first. A null image
// gives a 0 x 0 working image.
TWorkImage ToWorkImage(const QImage& image);

// Format_ARGB32 of the same size.
QImage ToQImage(const TWorkImage& image);
