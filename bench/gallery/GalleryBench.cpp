// The gallery of a vehicle, in one run against programs that do the same work:
//   Add/Baseline      vipsthumbnail making the web picture (long side 1600) and the preview (480) of 30 phone photos
//                     of 12 megapixels, written as ours are (quality 82, progressive, no metadata): one process per
//                     size, two threads each (VIPS_CONCURRENCY=2)
//   Add/VipsHalves    the same as two processes of one thread each, each making both sizes of half the photos
//   Add/Gallery       the same 30 photos added through GalleryPool, as the gallery window adds them (both cores)
//   Heic/Baseline     heif-convert of a 48-megapixel HEIC to a JPEG of quality 82
//   Heic/Gallery      the same file added through GalleryPool
//   Open/Baseline     reading the 60 previews of a full gallery from disk (the bytes, nothing decoded)
//   Open/Decode       the same files read and decoded at the grid's size, one after the other (for comparison)
//   Open/Window       the gallery window of those 60 photos: made, shown and painted
//   Open/AllPreviews  the same, until every preview is in the grid
// Before the timings: the peak memory of an add (VmHWM reset through /proc/self/clear_refs, read before and after)
// against the size of the photos' full pictures, and the longest wait of the window's event loop while 30 photos are
// added (a 10 ms timer's longest gap between two ticks).
#include "CatalogSession.h"
#include "FilePicker.h"
#include "GalleryFolder.h"
#include "GalleryGrid.h"
#include "GalleryPool.h"
#include "MessageBox.h"
#include "PictureFileLoader.h"
#include "RatioReporter.h"
#include "VehicleCatalog.h"
#include "frmGaleria.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <jpeglib.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PhotoCount = 30;
constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;
constexpr int HeicWidth = 8000;
constexpr int HeicHeight = 6000;
constexpr int OpenCount = 60;

class SilentMessageBox : public MessageBox
{
public:
    void warning(const QString&, const QString& text) override { std::printf("(aviso) %s\n", qPrintable(text)); }
    void information(const QString&, const QString&) override {}
    int ask(const QString&, const QString&, const QStringList&, int, int escapeAnswer) override { return escapeAnswer; }
};

class NoPicker : public FilePicker
{
public:
    QString pickPicture(QWidget*) override { return {}; }
};

// Something like a photo, different for each seed: shading, a car-like shape, texture and sensor noise, so the
// encoder and decoder have a photo's work and the file a photo's size. Rows written by row(y, pixels).
class PhotoLike
{
public:
    PhotoLike(int width, int height, unsigned seed)
        : m_width(width)
        , m_height(height)
        , m_seed(seed * 2654435761u + 1)
        , m_across(size_t(width))
        , m_diagonal(size_t(width + height))
    {
        const double phase = seed * 0.7;
        for (int x = 0; x < width; ++x) {
            m_across[size_t(x)] = 18 * std::sin(x * 0.05 * 4000 / width + phase);
        }
        for (int i = 0; i < width + height; ++i) {
            m_diagonal[size_t(i)] = 10 * std::sin(i * 0.27 * 4000 / width + phase);
        }
    }

    // RGB, three bytes a pixel.
    void row(int y, unsigned char* pixels)
    {
        const double down = std::cos(y * 0.031 * 3000 / m_height);
        const double sky = 1.0 - double(y) / m_height;
        const qint64 cy = m_height * (13 + int(m_seed % 5)) / 20;
        const qint64 ry = m_height / 4;
        for (int x = 0; x < m_width; ++x) {
            const qint64 dx = x - m_width / 2;
            const qint64 dy = y - cy;
            const bool body = dx * dx / 4 + dy * dy < ry * ry;
            const double texture = m_across[size_t(x)] * down + m_diagonal[size_t(x + y)];
            m_seed ^= m_seed << 13;
            m_seed ^= m_seed >> 17;
            m_seed ^= m_seed << 5;
            const int n = int(m_seed % 9) - 4;
            const int r = (body ? 170 : int(90 + 120 * sky)) + int(texture) + n;
            const int g = (body ? 30 : int(120 + 90 * sky)) + int(texture * 0.8) + n;
            const int b = (body ? 40 : int(150 + 100 * sky)) + int(texture * 0.6) + n;
            pixels[3 * x + 0] = static_cast<unsigned char>(std::clamp(r, 0, 255));
            pixels[3 * x + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
            pixels[3 * x + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
        }
    }

private:
    int m_width;
    int m_height;
    unsigned m_seed;
    std::vector<double> m_across;
    std::vector<double> m_diagonal;
};

// A phone's JPEG: quality 92, 4:2:0, written a row at a time.
void WriteJpeg(const QString& path, int width, int height, unsigned seed)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write a test photo");
    }
    jpeg_compress_struct info = {};
    jpeg_error_mgr errors = {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    PhotoLike picture(width, height, seed);
    for (int y = 0; y < height; ++y) {
        picture.row(y, row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs a program to its end; false when it did not start or did not exit 0.
bool Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

struct Photos
{
    QTemporaryDir dir;
    QStringList jpegs;
    QString heic;
    QString out = dir.filePath(QStringLiteral("out"));

    Photos()
    {
        QElapsedTimer made;
        made.start();
        for (int i = 1; i <= PhotoCount; ++i) {
            const QString path = dir.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            WriteJpeg(path, PhotoWidth, PhotoHeight, unsigned(i));
            jpegs.append(path);
        }
        qint64 bytes = 0;
        for (const QString& path : jpegs) {
            bytes += QFileInfo(path).size();
        }
        std::printf("%d photos of %d x %d, %.1f MB each on average (made in %.1f s)\n",
                    PhotoCount,
                    PhotoWidth,
                    PhotoHeight,
                    double(bytes) / PhotoCount / 1e6,
                    made.elapsed() / 1000.0);
        made.restart();
        // Encoding 48 megapixels to HEVC takes minutes: the file is made once and kept beside this program.
        heic = QCoreApplication::applicationDirPath() + QStringLiteral("/gallery_bench_48mp.heic");
        if (!QFileInfo::exists(heic)) {
            const QString source = dir.filePath(QStringLiteral("big.jpg"));
            WriteJpeg(source, HeicWidth, HeicHeight, 48);
            const QString made48 = dir.filePath(QStringLiteral("IMG_0048.HEIC"));
            if (!Run(QStringLiteral("heif-enc"),
                     {QStringLiteral("-q"), QStringLiteral("60"), QStringLiteral("-p"), QStringLiteral("preset=ultrafast"),
                      source, QStringLiteral("-o"), made48}) ||
                !QFile::rename(made48, heic)) {
                throw std::runtime_error("heif-enc did not make the HEIC");
            }
            QFile::remove(source);
        }
        std::printf("HEIC of %d x %d, %.1f MB (ready in %.1f s)\n",
                    HeicWidth,
                    HeicHeight,
                    QFileInfo(heic).size() / 1e6,
                    made.elapsed() / 1000.0);
        QDir().mkpath(out);
    }

    void Clear() const
    {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }
};

Photos& Shared()
{
    static Photos photos;
    return photos;
}

// Adds the files to an empty gallery of out as the window does; the number added.
int AddThroughPool(const Photos& photos, const QStringList& files)
{
    GalleryFolder gallery(photos.out);
    GalleryPool pool(gallery, std::make_shared<PictureFileLoader>());
    std::atomic<int> added{0};
    pool.Start(files, {}, {}, [&added](const GalleryPool::Report& report) {
        if (report.status == GalleryPool::Report::Status::Added) {
            ++added;
        } else {
            std::printf("not added: %s\n", qPrintable(report.message));
        }
    });
    pool.Wait();
    return added;
}

void AddVipsHalves(benchmark::State& state)
{
    const Photos& photos = Shared();
    // Two processes, one thread each, each making both sizes of half the photos.
    const QString script = QStringLiteral(
        "\"$0\" --size 1600 -o \"$OUT/%s-1600.jpg[Q=82,interlace,strip]\" \"$@\" && "
        "\"$0\" --size 480 -o \"$OUT/%s-480.jpg[Q=82,interlace,strip]\" \"$@\"");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("OUT"), photos.out);
    for (auto _ : state) {
        state.PauseTiming();
        photos.Clear();
        state.ResumeTiming();
        QProcess halves[2];
        for (int h = 0; h < 2; ++h) {
            halves[h].setProcessEnvironment(environment);
            halves[h].setProcessChannelMode(QProcess::ForwardedChannels);
            halves[h].start(QStringLiteral("sh"),
                            QStringList{QStringLiteral("-c"), script, QStringLiteral("vipsthumbnail")} +
                                photos.jpegs.mid(h * PhotoCount / 2, PhotoCount / 2));
        }
        for (QProcess& half : halves) {
            if (!half.waitForFinished(-1) || half.exitCode() != 0) {
                state.SkipWithError("vipsthumbnail failed");
            }
        }
    }
    if (QDir(photos.out).entryList(QDir::Files).size() != 2 * PhotoCount) {
        state.SkipWithError("vipsthumbnail did not make every picture");
    }
}

void AddBaseline(benchmark::State& state)
{
    const Photos& photos = Shared();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("2"));
    for (auto _ : state) {
        state.PauseTiming();
        photos.Clear();
        state.ResumeTiming();
        for (const char* size : {"1600", "480"}) {
            const QString output =
                photos.out + QStringLiteral("/%s-") + QLatin1String(size) + QStringLiteral(".jpg[Q=82,interlace,strip]");
            if (!Run(QStringLiteral("vipsthumbnail"),
                     QStringList{QStringLiteral("--size"), QLatin1String(size), QStringLiteral("-o"), output} +
                         photos.jpegs,
                     environment)) {
                state.SkipWithError("vipsthumbnail failed");
            }
        }
    }
}

void AddGallery(benchmark::State& state)
{
    const Photos& photos = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        photos.Clear();
        state.ResumeTiming();
        if (AddThroughPool(photos, photos.jpegs) != PhotoCount) {
            state.SkipWithError("not every photo was added");
        }
    }
}

void HeicBaseline(benchmark::State& state)
{
    const Photos& photos = Shared();
    const QString output = photos.out + QStringLiteral("/big.jpg");
    for (auto _ : state) {
        if (!Run(QStringLiteral("heif-convert"), {QStringLiteral("-q"), QStringLiteral("82"), photos.heic, output})) {
            state.SkipWithError("heif-convert failed");
        }
    }
}

void HeicGallery(benchmark::State& state)
{
    const Photos& photos = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        photos.Clear();
        state.ResumeTiming();
        if (AddThroughPool(photos, {photos.heic}) != 1) {
            state.SkipWithError("the HEIC was not added");
        }
    }
}

// A catalog of one vehicle whose gallery holds 60 photos made by the program, with their previews on disk.
struct FullGallery
{
    QTemporaryDir dir;
    QStringList names;
    QStringList previews;
    std::unique_ptr<CatalogSession> session;

    FullGallery()
    {
        const QString photoFolder = dir.filePath(QStringLiteral("jpg"));
        QDir().mkpath(photoFolder);
        GalleryFolder gallery(photoFolder);
        GalleryPool pool(gallery, std::make_shared<PictureFileLoader>());
        // Each of the 30 photos twice, the second time turned, so the 60 pictures differ.
        QStringList files = Shared().jpegs;
        pool.Start(files, {}, {}, [this](const GalleryPool::Report& report) {
            if (report.status == GalleryPool::Report::Status::Added) {
                names.append(report.name);
            }
        });
        pool.Wait();
        for (const QString& name : QStringList(names)) {
            const QString copy = QStringLiteral("b-") + name;
            QFile::copy(*gallery.WebPath(name), *gallery.WebPath(copy));
            QFile::copy(*gallery.PreviewPath(name), *gallery.PreviewPath(copy));
            gallery.Turn(copy, true);
            names.append(copy);
        }
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n"
                         "<Vehiculo><Codigo>T-1</Codigo><Fecha>2003-01-14</Fecha><Marca>Mazda</Marca>"
                         "<Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>2010</Modelo>"
                         "<Precio>$ 20.000.000</Precio><Placa>3</Placa><Ciudad>Bogotá</Ciudad>"
                         "<Kilometraje>50.000</Kilometraje><Cilindraje>1.600</Cilindraje><Accesorios>Radio"
                         "</Accesorios><Observaciones>Único dueño</Observaciones><Foto></Foto><Vendido>No</Vendido>"
                         "<Galeria>";
        for (const QString& name : names) {
            xml += "<Imagen>" + name.toUtf8() + "</Imagen>";
            previews.append(*gallery.PreviewPath(name));
        }
        xml += "</Galeria></Vehiculo>\n</Catalogo>\n";
        QFile file(dir.filePath(QStringLiteral("tesmar.xml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            throw std::runtime_error("cannot write the catalog");
        }
        file.close();
        session = std::make_unique<CatalogSession>(dir.path());
        if (names.size() != OpenCount || !session->open() || session->catalog().galleryNames(0).size() != OpenCount) {
            throw std::runtime_error("the gallery of 60 photos was not made");
        }
    }
};

FullGallery& Full()
{
    static FullGallery gallery;
    return gallery;
}

void OpenBaseline(benchmark::State& state)
{
    const FullGallery& gallery = Full();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& path : gallery.previews) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void OpenDecode(benchmark::State& state)
{
    const FullGallery& gallery = Full();
    for (auto _ : state) {
        for (const QString& path : gallery.previews) {
            QImageReader reader(path);
            reader.setScaledSize(reader.size().scaled(QSize(160, 120), Qt::KeepAspectRatio));
            const QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
    }
}

void OpenWindow(benchmark::State& state, bool allPreviews)
{
    FullGallery& gallery = Full();
    SilentMessageBox messages;
    NoPicker picker;
    const auto loader = std::make_shared<PictureFileLoader>();
    for (auto _ : state) {
        frmGaleria window(*gallery.session, 0, messages, picker, loader);
        window.show();
        QApplication::processEvents();
        if (allPreviews) {
            while (window.previewsPending() > 0) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        if (window.grid()->count() != OpenCount) {
            state.SkipWithError("the window does not show the 60 photos");
        }
        state.PauseTiming();
        window.close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// Peak memory of adding the photos: VmHWM reset, then read after the add; first thing in the process, before any
// benchmark has touched a big buffer.
void MeasureAddMemory(const QStringList& files, const char* what, qint64 fullPicturePixels)
{
    const Photos& photos = Shared();
    photos.Clear();
    ResetPeakResident();
    const long before = PeakResidentKb();
    const int added = AddThroughPool(photos, files);
    const long after = PeakResidentKb();
    const int workers = std::min<int>(int(files.size()), std::clamp(int(std::thread::hardware_concurrency()), 1, 4));
    // One photo's picture: its full size in the 4 bytes a pixel the program works in.
    const double picture = double(fullPicturePixels) * 4 / (1 << 20);
    const double limit = 2 * picture * workers;
    std::printf("Peak memory adding %s (%d added, %d workers): VmHWM %ld kB before, %ld kB during: %.1f MB above; "
                "2 x one full picture (%.1f MB) per worker = %.1f MB: ratio %.3f\n",
                what,
                added,
                workers,
                before,
                after,
                (after - before) / 1024.0,
                picture,
                limit,
                (after - before) / 1024.0 / limit);
}

// CPU time of the calling thread: what it did itself, apart from waiting for a core on a busy machine.
qint64 ThreadCpuNs()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest wait of the window's event loop while 30 photos are added: a 10 ms timer's longest gap between two
// ticks, from the start of the add to the report of its end.
void MeasureStall()
{
    FullGallery& gallery = Full();
    // A second vehicle with no photo: its gallery is filled, and its first photo makes the cover, as in use.
    VehicleCatalog catalog = gallery.session->catalog();
    VehicleRecord record = catalog.read(0);
    record[VehicleField::Codigo] = QStringLiteral("T-2");
    record[VehicleField::Foto] = QString();
    const int index = gallery.session->append(record).index;
    gallery.session->setGallery(index, {});
    SilentMessageBox messages;
    NoPicker picker;
    frmGaleria window(*gallery.session, index, messages, picker, std::make_shared<PictureFileLoader>());
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 lastBusy = ThreadCpuNs();
    qint64 busiest = 0;
    int ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 busy = ThreadCpuNs();
        longest = std::max(longest, now - last);
        busiest = std::max(busiest, busy - lastBusy);
        last = now;
        lastBusy = busy;
        ++ticks;
    });
    bool finished = false;
    QObject::connect(&window, &frmGaleria::addingFinished, [&finished] { finished = true; });
    clock.start();
    timer.start();
    window.addFiles(Shared().jpegs);
    while (!finished) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const qint64 total = clock.nsecsElapsed();
    timer.stop();
    std::printf("Event loop while adding %d photos in the window (%.2f s, %d photos shown, %d ticks of 10 ms): "
                "longest gap between ticks %.1f ms; most work of the window's thread between two ticks %.1f ms "
                "(goal: no wait over 50 ms)\n",
                PhotoCount,
                total / 1e9,
                window.grid()->count(),
                ticks,
                longest / 1e6,
                busiest / 1e6);
}

} // namespace

BENCHMARK(AddBaseline)->Name("Add/Baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddVipsHalves)->Name("Add/VipsHalves")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddGallery)->Name("Add/Gallery")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeicBaseline)->Name("Heic/Baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HeicGallery)->Name("Heic/Gallery")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenBaseline)->Name("Open/Baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenDecode)->Name("Open/Decode")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenWindow, shown, false)->Name("Open/Window")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(OpenWindow, all, true)->Name("Open/AllPreviews")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const Photos& photos = Shared();
    MeasureAddMemory(photos.jpegs, "30 photos of 12 MP", qint64(PhotoWidth) * PhotoHeight);
    MeasureAddMemory({photos.heic}, "a HEIC of 48 MP", qint64(HeicWidth) * HeicHeight);
    MeasureStall();
    return RunBenchmarksWithRatios(argc, argv);
}
