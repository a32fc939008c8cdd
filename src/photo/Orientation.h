#pragma once

#include <QImageIOHandler>

// Where the stored picture's pixels go when it is turned upright. Output pixel (x, y) of the
// upright picture, both counted from the top-left, is stored pixel
//   sx = x0 + xx * x + xy * y,  sy = y0 + yx * x + yy * y.
// Every coefficient is -1, 0 or 1, so each mapping is its own kind of inverse: for a mapping
// that keeps the sides, stored row sy is upright row yy * (sy - y0); for one that swaps them,
// stored row sy is upright column yx * (sy - y0).
struct OrientationMapping
{
    int x0, xx, xy;
    int y0, yx, yy;
    bool swapsSides;
};

// The mapping for a stored picture of w x h. Qt's meaning of the flags: mirror (left-right) and
// flip (top-bottom) first, then a quarter turn clockwise.
OrientationMapping MappingFor(QImageIOHandler::Transformations transformation, int w, int h);
