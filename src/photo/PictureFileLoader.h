#pragma once

#include "PictureLoader.h"

// The real picture loader. JPEG files are decoded by libjpeg-turbo straight into
// the image's memory; CMYK JPEGs and every other format Qt can read (PNG, BMP,
// GIF...) go through QImageReader, whatever the file's extension says.
//
// Refused with a clear message, never a crash: a missing or empty file, a file
// that is not a picture, a damaged or truncated picture (any decoder warning
// counts as damage, and so does a progressive JPEG of an unreasonable number of scans), and,
// before any pixel memory is allocated, a picture whose header claims more pixels
// than the budget.
class PictureFileLoader : public PictureLoader
{
public:
    static constexpr qint64 DefaultPixelBudget = 100'000'000;
    // Largest JPEG file read into memory for decoding.
    static constexpr qint64 MaxJpegFileBytes = qint64(512) << 20;

    // maxPixels: the largest picture accepted, width x height.
    explicit PictureFileLoader(qint64 maxPixels = DefaultPixelBudget);

    cDIBSection LoadPicture(const QString& strFileName) override;

private:
    qint64 m_maxPixels;
};
