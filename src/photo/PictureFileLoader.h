#pragma once

#include "PictureLoader.h"

// The real picture loader. JPEG files are decoded by libjpeg-turbo straight into
// the image's memory; HEIC/HEIF files by libheif (HeifPicture); CMYK JPEGs and every
// other format Qt's plugins read (PNG, WebP, TIFF, BMP, GIF...) go through
// QImageReader, whatever the file's extension says.
//
// Refused with a clear message, never a crash: a missing or empty file, a file
// that is not a picture, a damaged or truncated picture (any decoder warning
// counts as damage, and so does a progressive JPEG of an unreasonable number of scans), and,
// before any pixel memory is allocated, a picture whose header claims more pixels
// than the budget.
//
// LoadReduced reads a baseline JPEG of one scan in strips (JpegStrips, RowReduction): the whole
// picture is never in memory, so it has a budget of its own, larger than that of
// pictures that must be decoded whole (every other format, CMYK JPEGs, JPEGs of several
// scans, progressive or not, and LoadPicture itself). A JPEG whose warnings leave every row decoded is accepted
// there; LoadPicture, which reads the stored thumbnails, still takes any warning as damage.
class PictureFileLoader : public PictureLoader
{
public:
    static constexpr qint64 DefaultPixelBudget = 250'000'000;
    static constexpr qint64 StreamedPixelBudget = 1'000'000'000;
    // Largest JPEG file read into memory for decoding.
    static constexpr qint64 MaxJpegFileBytes = qint64(512) << 20;

    // maxPixels: the largest picture decoded whole, width x height. maxStreamedPixels: the largest
    // JPEG read in strips (never less than maxPixels).
    explicit PictureFileLoader(qint64 maxPixels = DefaultPixelBudget, qint64 maxStreamedPixels = StreamedPixelBudget);

    cDIBSection LoadPicture(const QString& strFileName) override;
    ReducedPicture LoadReduced(const QString& strFileName, QSize previewMax) override;

private:
    qint64 m_maxPixels;
    qint64 m_maxStreamedPixels;
};
