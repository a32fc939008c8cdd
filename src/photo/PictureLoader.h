#pragma once

#include "cDIBSection.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

// What an attach keeps of a picked picture: its thumbnail and a copy for the photo box.
struct ReducedPicture
{
    // The upright picture's own size.
    QSize size;
    // MakeThumbnail of the upright picture (Thumbnail.h).
    std::unique_ptr<cDIBSection> thumbnail;
    // PreviewImage of the upright picture for the preview size asked (Thumbnail.h).
    QImage preview;
};

// The thumbnail and preview of an upright picture decoded whole. Throws MakeThumbnail's errors.
ReducedPicture ReducePicture(const cDIBSection& picture, QSize previewMax);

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

    // The thumbnail and preview of the picture in strFileName, exactly as they are made from
    // LoadPicture's result. This one does just that; a loader that can make them while decoding,
    // without the whole picture in memory, does better. Throws LoadPicture's errors and
    // MakeThumbnail's.
    virtual ReducedPicture LoadReduced(const QString& strFileName, QSize previewMax);

    // Error numbers of the refusals.
    static constexpr int InvalidPicture = 481;
    static constexpr int OutOfMemory = 7;
};
