#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

class PictureLoader;

// The two files a gallery photo is stored as: the web picture buyers look at and the preview of the gallery's grid
// and of small screens. Both are JPEGs of quality 82, progressive, in sRGB, holding no metadata at all (no Exif,
// no GPS position, no camera notes, no ICC profile: a browser takes an untagged picture as sRGB), and upright.
struct WebPictures
{
    QByteArray web;
    QByteArray preview;
    // The web picture's size.
    QSize size;
};

constexpr int WebLongSide = 1600;
constexpr int PreviewLongSide = 480;
constexpr int WebQuality = 82;
// Turning a JPEG without decoding it moves whole blocks; a side that is not a whole number of them cannot turn.
constexpr int WebBlock = 16;

// Size of the web picture of an upright picture: scaled down with its proportions to a long side of WebLongSide
// (never enlarged), then each side of at least WebBlock pixels cut down to a whole number of blocks, so that it
// can always be turned losslessly. Invalid for an empty picture.
QSize WebSize(QSize upright);
// Size of the preview of a web picture: scaled down to a long side of PreviewLongSide, never enlarged.
QSize PreviewSizeOf(QSize web);

// The web picture and the preview of the picture file, upright (the camera's orientation applied) and in sRGB (an
// embedded colour profile converted). A JPEG is decoded already reduced (ScaledJpeg), a HEIC reduced straight from
// the decoder's memory; every other format, and a JPEG or HEIC that cannot be decoded that way, goes through the
// loader, with its refusals and budgets.
// stop: polled while working (may be null).
// Throws RaisedError: the loader's refusals (the file named, in Spanish); Stopped when stop was raised.
WebPictures MakeWebPictures(const QString& fileName, PictureLoader& loader, const std::atomic<bool>* stop = nullptr);

// The files of an upright picture in sRGB (any format): scaled to WebSize and PreviewSizeOf, then encoded.
// Throws RaisedError NoMemory for want of memory.
WebPictures WebPicturesOf(const QImage& upright);

// The picture encoded as a web JPEG (quality 82, progressive, 4:2:0, no metadata). Empty on failure.
QByteArray EncodeWebJpeg(const QImage& picture);

// The web JPEG turned a quarter clockwise (or counter-clockwise) without decoding it: its pixels are exactly those
// of the turned picture. Empty when it cannot be turned so (a side not a whole number of blocks, a damaged file).
QByteArray TurnedJpeg(const QByteArray& jpeg, bool clockwise);

// Error number of a piece of work left because the operator stopped it.
constexpr int Stopped = 18;
