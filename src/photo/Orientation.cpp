/*
 * Turns an orientation flag into the coefficients that find, for an upright output pixel, the
 * stored pixel to copy; w and h are the stored sides.
 */
#include "Orientation.h"

OrientationMapping MappingFor(QImageIOHandler::Transformations transformation, int w, int h)
{
    switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return {w - 1, -1, 0, 0, 0, 1, false};
    case QImageIOHandler::TransformationFlip:
        return {0, 1, 0, h - 1, 0, -1, false};
    case QImageIOHandler::TransformationRotate180:
        return {w - 1, -1, 0, h - 1, 0, -1, false};
    case QImageIOHandler::TransformationRotate90:
        // For w = 4, h = 3 this gives sx = y, sy = 2 - x: output (0, 0) is stored (0, 2), the
        // bottom-left corner.
        return {0, 0, 1, h - 1, -1, 0, true};
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return {w - 1, 0, -1, h - 1, -1, 0, true};
    case QImageIOHandler::TransformationFlipAndRotate90:
        return {0, 0, 1, 0, 1, 0, true};
    case QImageIOHandler::TransformationRotate270:
        return {w - 1, 0, -1, 0, 1, 0, true};
    default:
        return {0, 1, 0, 0, 0, 1, false};
    }
}
