// Attaching a 24-megapixel photo against decoding the same file alone with
// libjpeg-turbo, in one run:
//   Attach/Baseline  read and decode the file into a newly allocated buffer, as any decode does
//   Attach/WarmDecode  the same decode into a buffer allocated once and reused: the decoder's
//                    bare speed, without the cost of fresh memory (for comparison only)
//   Attach/Pipeline  PhotoFolder::Attach: load, upright, make the thumbnail, encode, write
//   Attach/Load      the picture loader alone
//   Attach/Resample  the thumbnail's resampling alone
//   Attach/Encode    writing the thumbnail JPEG alone
//   Attach/Rotated   PhotoFolder::Attach of the same photo recorded by a phone held upright
//                    (orientation 6: the whole picture is turned a quarter before the thumbnail)
#include "PhotoFolder.h"
#include "PictureFileLoader.h"
#include "RatioReporter.h"
#include "Thumbnail.h"
#include "cDIBSection.h"
#include "mIntelJPEGLibrary.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;

// Something like a photo: smooth shading, edges, texture and a little sensor noise,
// so the encoder has real work and the file has a photo's size (not a flat colour).
QImage PhotoLikePicture()
{
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB888);
    QRandomGenerator noise(24);
    for (int y = 0; y < PhotoHeight; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < PhotoWidth; ++x) {
            const double sky = 1.0 - double(y) / PhotoHeight;
            const bool body = (x - 3000) * (x - 3000) / 4 + (y - 2600) * (y - 2600) < 1100 * 1100;
            const double texture = 18 * std::sin(x * 0.05) * std::cos(y * 0.031) + 10 * std::sin((x + y) * 0.27);
            const int n = static_cast<int>(noise.bounded(9)) - 4;
            int r = body ? 170 : static_cast<int>(90 + 120 * sky);
            int g = body ? 30 : static_cast<int>(120 + 90 * sky);
            int b = body ? 40 : static_cast<int>(150 + 100 * sky);
            r += static_cast<int>(texture) + n;
            g += static_cast<int>(texture * 0.8) + n;
            b += static_cast<int>(texture * 0.6) + n;
            row[3 * x + 0] = static_cast<uchar>(std::clamp(r, 0, 255));
            row[3 * x + 1] = static_cast<uchar>(std::clamp(g, 0, 255));
            row[3 * x + 2] = static_cast<uchar>(std::clamp(b, 0, 255));
        }
    }
    return image;
}

struct Setup
{
    QTemporaryDir dir;
    QString photo;
    QString rotatedPhoto;
    QString folder;
    cDIBSection picture;
    std::unique_ptr<cDIBSection> thumbnail;

    Setup()
    {
        const QImage image = PhotoLikePicture();
        tjhandle encoder = tjInitCompress();
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        if (tjCompress2(encoder,
                        image.constBits(),
                        PhotoWidth,
                        static_cast<int>(image.bytesPerLine()),
                        PhotoHeight,
                        TJPF_RGB,
                        &jpeg,
                        &size,
                        TJSAMP_420,
                        92,
                        0) != 0) {
            throw std::runtime_error("cannot encode the test photo");
        }
        photo = dir.filePath(QStringLiteral("DSC_0001.JPG"));
        QFile file(photo);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(jpeg), static_cast<qint64>(size));
        file.close();

        // The same photo with an Exif block recording orientation 6.
        const char exif[] = {'\xFF', '\xE1', 0, 34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                             0,      1,      1, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
        rotatedPhoto = dir.filePath(QStringLiteral("DSC_0002.JPG"));
        QFile rotated(rotatedPhoto);
        rotated.open(QIODevice::WriteOnly);
        rotated.write(reinterpret_cast<const char*>(jpeg), 2);
        rotated.write(exif, sizeof exif);
        rotated.write(reinterpret_cast<const char*>(jpeg) + 2, static_cast<qint64>(size) - 2);
        rotated.close();
        tjFree(jpeg);
        tjDestroy(encoder);
        std::printf("Test photo: %d x %d, %.1f MB\n", PhotoWidth, PhotoHeight, size / 1e6);

        folder = dir.filePath(QStringLiteral("jpg"));
        picture = PictureFileLoader().LoadPicture(photo);
        const QSize size2 = ThumbnailSize(picture.Width(), picture.Height());
        thumbnail = picture.Resample(size2.height(), size2.width());
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Baseline(benchmark::State& state)
{
    const Setup& s = Shared();
    tjhandle decoder = tjInitDecompress();
    for (auto _ : state) {
        const QByteArray jpeg = ReadAll(s.photo);
        const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
        const auto size = static_cast<unsigned long>(jpeg.size());
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace);
        const std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(width) * height * 3]);
        if (tjDecompress2(decoder, data, size, pixels.get(), width, 0, height, TJPF_BGR, 0) != 0) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(decoder);
}

void WarmDecode(benchmark::State& state)
{
    const Setup& s = Shared();
    tjhandle decoder = tjInitDecompress();
    const std::unique_ptr<unsigned char[]> pixels(new unsigned char[size_t(PhotoWidth) * PhotoHeight * 3]);
    std::memset(pixels.get(), 0, size_t(PhotoWidth) * PhotoHeight * 3);
    for (auto _ : state) {
        const QByteArray jpeg = ReadAll(s.photo);
        const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
        const auto size = static_cast<unsigned long>(jpeg.size());
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(decoder, data, size, &width, &height, &subsampling, &colorspace);
        if (tjDecompress2(decoder, data, size, pixels.get(), width, 0, height, TJPF_BGR, 0) != 0) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.get());
    }
    tjDestroy(decoder);
}

void Pipeline(benchmark::State& state)
{
    const Setup& s = Shared();
    PhotoFolder photos(s.folder);
    for (auto _ : state) {
        const AttachedPhoto attached = photos.Attach(s.photo);
        benchmark::DoNotOptimize(attached.picture.DIBSectionBitsPtr());
    }
}

void Rotated(benchmark::State& state)
{
    const Setup& s = Shared();
    PhotoFolder photos(s.folder);
    for (auto _ : state) {
        const AttachedPhoto attached = photos.Attach(s.rotatedPhoto);
        if (attached.picture.Width() != PhotoHeight) {
            state.SkipWithError("orientation not applied");
        }
    }
}

void Load(benchmark::State& state)
{
    const Setup& s = Shared();
    PictureFileLoader loader;
    for (auto _ : state) {
        const cDIBSection picture = loader.LoadPicture(s.photo);
        benchmark::DoNotOptimize(picture.DIBSectionBitsPtr());
    }
}

void Resample(benchmark::State& state)
{
    const Setup& s = Shared();
    for (auto _ : state) {
        const auto thumbnail = s.picture.Resample(s.thumbnail->Height(), s.thumbnail->Width());
        benchmark::DoNotOptimize(thumbnail->DIBSectionBitsPtr());
    }
}

void Encode(benchmark::State& state)
{
    const Setup& s = Shared();
    const QString path = s.dir.filePath(QStringLiteral("thumbnail.jpg"));
    for (auto _ : state) {
        SaveDIBToJPEG(*s.thumbnail, path, ThumbnailQuality);
    }
}

} // namespace

BENCHMARK(Baseline)->Name("Attach/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(WarmDecode)->Name("Attach/WarmDecode")->Unit(benchmark::kMillisecond);
BENCHMARK(Pipeline)->Name("Attach/Pipeline")->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Name("Attach/Load")->Unit(benchmark::kMillisecond);
BENCHMARK(Resample)->Name("Attach/Resample")->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Name("Attach/Encode")->Unit(benchmark::kMillisecond);
BENCHMARK(Rotated)->Name("Attach/Rotated")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A decode takes a good part of a second: give every benchmark several iterations by default
    // (a --benchmark_min_time on the command line comes later and wins). Set here, not per benchmark,
    // so the names stay "<group>/<variant>" for the ratios.
    std::vector<char*> args(argv, argv + argc);
    char minTime[] = "--benchmark_min_time=3";
    args.insert(args.begin() + 1, minTime);
    int count = static_cast<int>(args.size());
    Shared();
    return RunBenchmarksWithRatios(count, args.data());
}
