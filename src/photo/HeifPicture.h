#pragma once

#include "cDIBSection.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// HEIC and HEIF pictures (what phones save by default) through libheif.
namespace HeifPicture {

// Whether the first bytes of a file (at least 12) say it is a HEIF file.
bool LooksLikeHeif(const QByteArray& start);

enum class Outcome
{
    Done,
    Damaged,       // not readable as HEIF, cut short, or its data is corrupt
    NoDecoder,     // coded in a format no installed decoder reads
    TooManyPixels, // larger than the budget: nothing decoded, size tells how large
    NoMemory,
    BeyondDecoderLimit, // a side longer than libheif opens, whatever the budget: too large, or a false size
};

struct Result
{
    Outcome outcome = Outcome::Damaged;
    QSize size;   // the primary image's size as shown (after its rotation and mirroring)
    cDIBSection picture; // Done: the primary image, upright (transparency laid over white)
};

// Decodes the file's primary image with the transforms the file records (irot, imir, clap)
// applied, refusing before any decoding an image of more than maxPixels. An orientation also
// recorded in the Exif block is not applied again: it describes the same turn.
Result Load(const QString& fileName, qint64 maxPixels);

// Decodes as Load does, but hands the picture to use without copying it: a view of the decoder's memory
// (Format_RGB888, or Format_RGBA8888 when it has transparency), upright, valid only during the call. shown (may be
// null) gets the size Result::size would have.
Outcome Decode(const QString& fileName,
               qint64 maxPixels,
               const std::function<void(const QImage&)>& use,
               QSize* shown = nullptr);

} // namespace HeifPicture
