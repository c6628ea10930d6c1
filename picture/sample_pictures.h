// The eighteen built-in sample pictures, compiled into the program.
#pragma once

#include "raster/picture_read.h"

#include <QImage>

// Sample n (1-18) as a 256 x 192 Format_ARGB32 picture; a null image for
// any other n.
QImage SamplePicture(int n);
