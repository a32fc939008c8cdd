// The picture loader: any bytes picked as a photo, through the format dispatch (JPEG in strips,
// HEIF, Qt's readers). Whatever the bytes, a refusal with a message or a thumbnail; and a JPEG that
// both the strips and the whole decode accept gives both the same thumbnail.
#include "PictureFileLoader.h"
#include "RaisedError.h"
#include "Thumbnail.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const QString& InputPath()
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_photo-%1.img").arg(static_cast<qint64>(::getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(InputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Small budgets: the fuzzer is after wrong reads, not after pictures that fill the memory.
    PictureFileLoader loader(4'000'000, 16'000'000);
    ReducedPicture reduced;
    try {
        reduced = loader.LoadReduced(InputPath(), QSize(440, 440));
    } catch (const RaisedError&) {
        return 0;
    }
    const QSize expected = ThumbnailSize(reduced.size.width(), reduced.size.height());
    if (!reduced.thumbnail || QSize(reduced.thumbnail->Width(), reduced.thumbnail->Height()) != expected ||
        reduced.preview.isNull()) {
        std::abort();
    }
    try {
        const cDIBSection whole = loader.LoadPicture(InputPath());
        const auto thumbnail = MakeThumbnail(whole);
        const qint64 bytes = qint64(thumbnail->BytesPerScanLine()) * thumbnail->Height();
        if (thumbnail->Width() != reduced.thumbnail->Width() || thumbnail->Height() != reduced.thumbnail->Height() ||
            std::memcmp(thumbnail->DIBSectionBitsPtr(), reduced.thumbnail->DIBSectionBitsPtr(), size_t(bytes)) != 0) {
            std::abort();
        }
    } catch (const RaisedError&) {
        // The whole decode refuses what the strips accept with a harmless warning.
    }
    return 0;
}
