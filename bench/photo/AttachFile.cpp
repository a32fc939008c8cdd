// Attaches one picture as the program does (load, thumbnail, write) and exits: a whole process,
// to time against other programs' whole processes (bench/photo/heic_bench.sh).
//   photo_attach <picture> <photo folder>
//   photo_attach --make-png <file> <width> <height>   writes a photo-like picture to start from
#include "PhotoFolder.h"
#include "RaisedError.h"

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

int MakePng(const char* path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator noise(12);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double texture = 18 * std::sin(x * 0.05) * std::cos(y * 0.031) + 10 * std::sin((x + y) * 0.27);
            const int n = static_cast<int>(noise.bounded(9)) - 4;
            const int sky = 120 * (height - y) / height;
            row[3 * x + 0] = static_cast<uchar>(std::clamp(90 + sky + static_cast<int>(texture) + n, 0, 255));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(100 + sky / 2 + static_cast<int>(texture * 0.8) + n, 0, 255));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(150 + static_cast<int>(texture * 0.6) + n, 0, 255));
        }
    }
    return image.save(QString::fromLocal8Bit(path), "PNG") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && QByteArray(argv[1]) == "--make-png") {
        return MakePng(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <picture> <photo folder>\n", argv[0]);
        return 2;
    }
    try {
        PhotoFolder photos(QString::fromLocal8Bit(argv[2]));
        const AttachedPhoto photo = photos.Attach(QString::fromLocal8Bit(argv[1]));
        std::printf("%s\n", photo.name.toLocal8Bit().constData());
    } catch (const RaisedError& error) {
        std::fprintf(stderr, "%s\n", error.description().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
