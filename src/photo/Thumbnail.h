#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class cDIBSection;

// Thumbnails: the small copy of a vehicle photo kept in the photo folder.

constexpr int ThumbnailMaxWidth = 186;
constexpr int ThumbnailMaxHeight = 134;
constexpr int ThumbnailQuality = 90;

// Size of the thumbnail of a width x height picture: it fits 186 x 134 with the
// picture's proportions, enlarging small pictures. With a = R(height * 186 / width):
// 186 x a when a < 134, otherwise R(width * 134 / height) x 134; R rounds to the
// nearest integer, halves to even. Neither side is less than 1 pixel.
// An invalid QSize when width or height is not positive.
QSize ThumbnailSize(int width, int height);

// The thumbnail of the picture: ThumbnailSize, bilinear resampling, an exact copy when the
// picture already has that size. Never null.
// Throws RaisedError: number 5 when the picture holds no image; 7 when there is no
// memory for the thumbnail; 9 (SubscriptOutOfRange) for a picture one pixel wide or high.
std::unique_ptr<cDIBSection> MakeThumbnail(const cDIBSection& picture);

// Size of the copy PreviewImage makes of a picture of the given size: the picture's own size
// when maxSize is empty or the picture fits in it, otherwise the picture scaled down with its
// proportions to fit maxSize, neither side below 1.
QSize PreviewSize(QSize picture, QSize maxSize);

// Makes the thumbnail of the picture (ThumbnailSize, bilinear resampling, an exact
// copy when the picture already has that size) and writes it to strFileName as a
// JPEG of quality 90, through SaveDIBToJPEG: the file appears complete or not at
// all, and a replaced file keeps its times and permissions.
// Throws RaisedError: number 5 when the picture holds no image; 7 when there is no
// memory for the thumbnail; 9 (SubscriptOutOfRange) for a picture one pixel wide
// or high; SaveDIBToJPEG's 26001 when the file cannot be written.
void sSaveThumbnail(const cDIBSection& picture, const QString& strFileName);

// An upright copy of the picture for the photo box, scaled down with the picture's
// proportions to fit maxSize (bilinear, as the thumbnail); never enlarged, and full
// size for an empty maxSize. Null when the picture is empty.
QImage PreviewImage(const cDIBSection& picture, QSize maxSize);
