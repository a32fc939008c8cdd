// What keeping the catalog safe adds to a toolbar save of a catalog of 32,767 vehicles.
//   Save: a save through the guard (changed-on-disk check, a backup copy, the rotation, the new stamp)
//         vs  the same save of an unguarded session
#include "CatalogSafety.h"
#include "CatalogSession.h"
#include "RatioReporter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Records = 32767;

class Catalog
{
public:
    Catalog()
    {
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(QDir::tempPath()));
            std::abort();
        }
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        for (int i = 0; i < Records; ++i) {
            const QByteArray n = QByteArray::number(i);
            xml += "  <Vehiculo><Codigo>C" + n + "</Codigo><Marca>Mazda</Marca><Precio>$ " + n +
                   "</Precio><Observaciones>Único dueño.</Observaciones><Foto>f" + n + ".jpg</Foto></Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        QFile file(dir.filePath(QStringLiteral("tesmar.xml")));
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            std::abort();
        }
        file.close();
        session = std::make_unique<CatalogSession>(dir.path());
        if (!session->open()) {
            std::abort();
        }
    }
    // Changes one price, so every save has something new to write and to keep.
    void edit(int round)
    {
        VehicleRecord record = session->catalog().read(0);
        record[VehicleField::Precio] = QString::number(round);
        session->writeBack(0, record);
    }

    QTemporaryDir dir;
    std::unique_ptr<CatalogSession> session;
};

void Save_Baseline(benchmark::State& state)
{
    Catalog catalog;
    int round = 0;
    for (auto _ : state) {
        catalog.edit(++round);
        benchmark::DoNotOptimize(catalog.session->save());
    }
}
BENCHMARK(Save_Baseline)->Name("Save/Baseline")->Unit(benchmark::kMillisecond)->UseRealTime();

void Save_Guarded(benchmark::State& state)
{
    Catalog catalog;
    QDateTime now(QDate(2026, 1, 1), QTime(8, 0));
    // A minute between saves: each one makes a backup, the worst case.
    CatalogSafety guard(*catalog.session, {}, 3, [&] { return now = now.addSecs(61); });
    int round = 0;
    for (auto _ : state) {
        catalog.edit(++round);
        benchmark::DoNotOptimize(catalog.session->save());
    }
}
BENCHMARK(Save_Guarded)->Name("Save/Guarded")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
