#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <turbojpeg.h>

class cDIBSection;

// Pictures made on the spot for the photo tests.
namespace PhotoFixtures {

// A picture with detail everywhere (gradients, stripes and noise), not a flat colour.
QImage PhotoLike(int width, int height, quint32 seed = 1);
// A picture of four solid quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
QImage Quadrants(int width, int height);

// The image encoded by libjpeg-turbo. pixelFormat TJPF_CMYK writes a CMYK file whose
// channels are taken from the image as stored inverted (as print software does).
QByteArray EncodeJpeg(
    const QImage& image, int quality = 90, int subsampling = TJSAMP_420, int flags = 0, int pixelFormat = TJPF_RGB);
// The image as a baseline (not progressive) JPEG, 4:2:0, with each colour component in a scan of its own.
QByteArray EncodeJpegInScans(const QImage& image, int quality = 90);
// The JPEG with an Exif block recording the given orientation (1-8).
QByteArray WithExifOrientation(const QByteArray& jpeg, int orientation);
// The JPEG with its frame header changed to claim another size (pixel data unchanged).
QByteArray WithClaimedSize(const QByteArray& jpeg, int width, int height);
// Writes the image as a HEIC file (HEVC through libheif), recording the orientation (1-8, as
// Exif numbers them) as the file's rotation and mirror transforms. With a second image, that one is
// stored first and the image is made the primary one.
void WriteHeic(const QString& path, const QImage& image, int orientation = 1, const QImage& other = QImage());

// The JPEG decoded by libjpeg-turbo, upright, as RGB888; null when it does not decode.
QImage DecodeJpeg(const QByteArray& jpeg);

// Largest difference of any colour channel between two pictures of the same size; 256 when sizes differ.
int MaxChannelDifference(const QImage& a, const QImage& b);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);
// The names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);

} // namespace PhotoFixtures
