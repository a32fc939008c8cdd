#pragma once

#include "cDIBSection.h"

#include <QString>

// Turns a picture file into an upright 24-bit image. The photo commands take one
// through their constructor, so tests can hand in a stand-in.
class PictureLoader
{
public:
    virtual ~PictureLoader() = default;

    // The picture in strFileName, upright: an orientation recorded by the camera is
    // applied, so Width() and Height() are those of the picture as it is meant to be
    // seen. The result always holds an image.
    // Throws RaisedError with a message for the operator (in Spanish) when the file
    // cannot be read as a picture (InvalidPicture), or there is no memory for it
    // (OutOfMemory).
    virtual cDIBSection LoadPicture(const QString& strFileName) = 0;

    // Error numbers of the refusals.
    static constexpr int InvalidPicture = 481;
    static constexpr int OutOfMemory = 7;
};
