// The whole web site of a full catalog (32,767 vehicles) against writing the same catalog's spreadsheet file, and
// the rebuild after one vehicle changed against the whole build. The builder makes pages on every core: the CPU
// time is the whole process's, so its ratio shows the work and the wall ratio the wait.

#include "CGoXML.h"
#include "CatalogRecords.h"
#include "CsvExport.h"
#include "RatioReporter.h"
#include "SiteBuilder.h"
#include "SiteUpdater.h"
#include "SiteWriter.h"
#include "VehicleCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRecords = 32767;

// The whole build and its baselines run long enough for several rounds each, so every one is timed warm, as the
// others are: a first round that alone passes the default half second would otherwise be timed cold, with fresh
// memory faulted in, against a baseline timed warm.
constexpr double kWarmSeconds = 3.0;

QTemporaryDir& workFolder()
{
    static QTemporaryDir dir;
    return dir;
}

CGoXML& catalogDocument()
{
    static std::unique_ptr<CGoXML> doc = [] {
        const char* brands[] = {"Mazda", "Renault", "Chevrolet", "Kia", "Toyota", "Nissan", "Ford", "Hyundai"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        for (int i = 0; i < kRecords; ++i) {
            xml += "<Vehiculo><Codigo>T-" + QByteArray::number(i) + "</Codigo><Fecha>2026-0" +
                   QByteArray::number(1 + i % 9) + "-1" + QByteArray::number(i % 10) + "</Fecha><Marca>" +
                   brands[i % 8] + "</Marca><Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>" +
                   QByteArray::number(1990 + i % 35) +
                   "</Modelo><Precio>$ 20.000.000</Precio><Placa>3</Placa><Ciudad>Bogotá</Ciudad>"
                   "<Kilometraje>50.000</Kilometraje><Cilindraje>1.600</Cilindraje><Accesorios>Radio\nAire"
                   "</Accesorios><Observaciones>Único dueño</Observaciones><Foto>f" +
                   QByteArray::number(i) + ".jpg</Foto><Vendido>" + (i % 5 == 0 ? "Si" : "No") +
                   "</Vendido></Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        const QString path = workFolder().filePath(QStringLiteral("tesmar.xml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            return std::unique_ptr<CGoXML>();
        }
        file.close();
        auto opened = std::make_unique<CGoXML>(nullptr, nullptr, workFolder().path());
        opened->Initialize(99);
        opened->OpenFromFile(path, false);
        return opened;
    }();
    return *doc;
}

SiteSettings settings()
{
    SiteSettings s;
    s.dealer.name = QStringLiteral("Torvane");
    s.dealer.phones = QStringLiteral("601 555 1234");
    s.dealer.whatsapp = QStringLiteral("+57 310 555 0000");
    s.dealer.publicAddress = QStringLiteral("https://autos.example/");
    s.locale = QLocale(QLocale::Spanish, QLocale::Colombia);
    s.today = QDate(2026, 12, 15);
    return s;
}

// What the program hands the builder: the records with their photos (every vehicle has one) and, for the sold
// ones, a recent day of sale.
std::vector<SiteVehicle> siteVehicles(const std::vector<VehicleRecord>& records)
{
    std::vector<SiteVehicle> vehicles;
    vehicles.reserve(records.size());
    for (const VehicleRecord& record : records) {
        SiteVehicle v;
        v.record = record;
        v.pictures.append(SitePicture{record[VehicleField::Foto].value_or(QString()), QString(), 186, 134});
        v.soldSince = QDate(2026, 12, 14);
        vehicles.push_back(std::move(v));
    }
    return vehicles;
}

void Site_Baseline(benchmark::State& state)
{
    const VehicleCatalog catalog(catalogDocument());
    const QString target = workFolder().filePath(QStringLiteral("salida.csv"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CsvExport::write(target, readAllRecords(catalog), u';'));
    }
}
BENCHMARK(Site_Baseline)->Name("Site/Baseline")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(kWarmSeconds);

// The catalog read as the site reads it after a save (one pass over the records, then each one's gallery), then
// the whole site made.
void Site_Build(benchmark::State& state)
{
    std::size_t files = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        std::vector<VehicleRecord> records;
        for (SiteUpdater::Vehicle& vehicle : SiteUpdater::readVehicles(catalogDocument())) {
            records.push_back(std::move(vehicle.record));
        }
        const SiteFiles site = SiteBuilder::site(siteVehicles(records), settings());
        files = site.size();
        bytes = 0;
        for (const auto& [path, content] : site) {
            bytes += content.size();
        }
    }
    state.counters["files"] = double(files);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(Site_Build)->Name("Site/Build")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(kWarmSeconds);

// The whole build again, as the rebuild's baseline.
void Rebuild_Baseline(benchmark::State& state)
{
    const std::vector<SiteVehicle> vehicles = siteVehicles(readAllRecords(VehicleCatalog(catalogDocument())));
    for (auto _ : state) {
        SiteBuilder builder;
        benchmark::DoNotOptimize(builder.build(vehicles, settings()));
    }
}
BENCHMARK(Rebuild_Baseline)->Name("Rebuild/Baseline")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(kWarmSeconds);

// One vehicle's price changes between builds (the newest one, on the first index page, and an old one alternately).
void Rebuild_OneVehicle(benchmark::State& state)
{
    std::vector<SiteVehicle> vehicles = siteVehicles(readAllRecords(VehicleCatalog(catalogDocument())));
    SiteBuilder builder;
    builder.build(vehicles, settings());
    int round = 0;
    qsizetype written = 0;
    for (auto _ : state) {
        SiteVehicle& changed = vehicles[round % 2 == 0 ? std::size_t(kRecords - 1) : std::size_t(1)];
        changed.record[VehicleField::Precio] = QStringLiteral("$ %1").arg(round);
        const SiteChanges changes = builder.build(vehicles, settings());
        written = std::max(written, changes.written.size() + changes.removed.size());
        ++round;
    }
    state.counters["most_files_written"] = double(written);
}
BENCHMARK(Rebuild_OneVehicle)->Name("Rebuild/OneVehicle")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Writing the whole site into an empty folder, for information (the disk, not the builder).
void Disk_WriteAll(benchmark::State& state)
{
    const SiteFiles site =
        SiteBuilder::site(siteVehicles(readAllRecords(VehicleCatalog(catalogDocument()))), settings());
    int round = 0;
    for (auto _ : state) {
        SiteWriter writer(workFolder().filePath(QStringLiteral("sitio-%1").arg(round++)));
        benchmark::DoNotOptimize(writer.write(site, {}));
    }
}
BENCHMARK(Disk_WriteAll)->Name("Disk/WriteAll")->Unit(benchmark::kMillisecond)->Iterations(2);

// The first save after a start when nothing changed: the folder's list vouches for every file, so none is read.
void Disk_FirstSaveUnchanged(benchmark::State& state)
{
    const SiteFiles site =
        SiteBuilder::site(siteVehicles(readAllRecords(VehicleCatalog(catalogDocument()))), settings());
    const QString folder = workFolder().filePath(QStringLiteral("sitio-guardado"));
    SiteWriter(folder).write(site, {});
    int written = 0;
    for (auto _ : state) {
        SiteWriter writer(folder);
        written = writer.write(site, {}).written;
    }
    state.counters["written"] = written;
}
BENCHMARK(Disk_FirstSaveUnchanged)->Name("Disk/FirstSaveUnchanged")->Unit(benchmark::kMillisecond);

// The same without the folder's list (a folder written before it kept stamps): every file is read and compared.
void Disk_FirstSaveWithoutList(benchmark::State& state)
{
    const SiteFiles site =
        SiteBuilder::site(siteVehicles(readAllRecords(VehicleCatalog(catalogDocument()))), settings());
    const QString folder = workFolder().filePath(QStringLiteral("sitio-sin-lista"));
    SiteWriter(folder).write(site, {});
    int written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(folder + QStringLiteral("/.tesmar-sitio"));
        state.ResumeTiming();
        SiteWriter writer(folder);
        written = writer.write(site, {}).written;
    }
    state.counters["written"] = written;
}
BENCHMARK(Disk_FirstSaveWithoutList)->Name("Disk/FirstSaveWithoutList")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
