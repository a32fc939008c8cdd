#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// Decodes a JPEG file already reduced by libjpeg's DCT scaling: to the smallest of the scales 1/8 ... 8/8 whose
// long side is still at least minLongSide (the whole picture when it is smaller than that), reading the file a few
// rows at a time, so a phone photo is never in memory at its full size. The picture comes out as stored: the
// camera's orientation is not applied.
//
// Warnings that leave every row decoded are accepted, as the strip decoder of the main photo accepts them; any
// other warning is damage, as is a progressive file of more than JpegMaxScans scans.
namespace ScaledJpeg {

enum class Outcome
{
    Done,
    // Not a JPEG, or one that cannot be read to its end.
    Damaged,
    NoMemory,
    // Its header claims more pixels than the budget that applies.
    TooLarge,
    // CMYK or YCCK: no direct conversion to screen colours here.
    Unsupported,
    // The stop flag was raised while decoding.
    Stopped,
};

struct Result
{
    Outcome outcome = Outcome::Damaged;
    // Format_RGB32, as stored; null unless Done.
    QImage image;
    // The embedded ICC profile, empty when there is none.
    QByteArray iccProfile;
    // The stored picture's full size.
    QSize stored;
};

// maxPixels: the budget of a baseline file, read in strips. maxProgressivePixels: that of a progressive file,
// whose coefficients are all held while it decodes. stop: polled while decoding (may be null).
Result Decode(const QString& fileName,
              int minLongSide,
              qint64 maxPixels,
              qint64 maxProgressivePixels,
              const std::atomic<bool>* stop = nullptr);

// The scale M (of M/8) Decode uses for a picture of that long side.
int ScaleFor(int longSide, int minLongSide);

} // namespace ScaledJpeg
