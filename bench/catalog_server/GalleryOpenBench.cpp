// Opening a server catalog whose every vehicle has a gallery, as the store opens it (the rows made the document, the
// gallery lists put in, the photo list compared), against opening the same catalog's tesmar.xml, galleries and all:
//   Open/Baseline  the tesmar.xml of 32,767 vehicles with 6 gallery photos each
//   Open/Server    ServerStore::open of the same catalog, connection already made
#include "CGoXML.h"
#include "CatalogSession.h"
#include "PgTestServer.h"
#include "RatioReporter.h"
#include "ServerSchema.h"
#include "ServerStore.h"
#include "VehicleCatalog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kVehicles = 32767;
constexpr int kPhotosEach = 6;

class Services : public ServerStoreServices
{
public:
    std::optional<QString> password(const ServerAddress&) override { return PgTestServer::password(); }
    void keepPassword(const ServerAddress&, const QString&) override {}
    Choice chooseVersion(const VehicleRecord&, const ServerRecord&) override { return Choice::Theirs; }
    void tell(const QString&, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

struct Bench
{
    Bench()
        : session(folder.path())
        , store(address(), session, services)
    {
        QString why;
        if (!store.connectNow(why)) {
            std::fprintf(stderr, "cannot open the catalog: %s\n", qPrintable(why));
            std::abort();
        }
        PgConnection connection;
        ServerCatalog catalog(connection, QStringLiteral("banco@puesto"));
        if (!connection.connect(store.address(), PgTestServer::password(), QStringLiteral("banco")) ||
            !catalog.prepare()) {
            std::abort();
        }
        std::vector<VehicleRecord> records;
        std::vector<QStringList> galleries;
        for (int i = 0; i < kVehicles; ++i) {
            VehicleRecord record;
            for (VehicleField field : VehicleRecord::fields()) {
                record[field] = VehicleRecord::elementName(field) + QStringLiteral(" %1").arg(i);
            }
            record[VehicleField::Vendido] = QStringLiteral("No");
            records.push_back(record);
            QStringList names;
            for (int k = 0; k < kPhotosEach; ++k) {
                names.append(QStringLiteral("v%1-%2.jpg").arg(i).arg(k));
            }
            galleries.push_back(names);
        }
        if (!catalog.importAll(records, {}, [](const QString&) { return std::nullopt; }, galleries)) {
            std::abort();
        }
        path = folder.filePath(QStringLiteral("tesmar.xml"));
        // The same catalog as a file: the document the store makes, saved.
        CGoXML doc;
        doc.Initialize(99);
        if (!store.open(doc, path) || VehicleCatalog(doc).galleryNames(kVehicles - 1).size() != kPhotosEach ||
            !doc.Save(path)) {
            std::abort();
        }
    }

    ServerAddress address()
    {
        if (!server.running()) {
            std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
            std::abort();
        }
        const ServerAddress made = server.newDatabase();
        PgConnection connection;
        QString error;
        if (!connection.connect(made, PgTestServer::password(), QStringLiteral("banco")) ||
            !ServerSchema::ensure(connection, error)) {
            std::abort();
        }
        return made;
    }

    PgTestServer server;
    QTemporaryDir folder;
    Services services;
    CatalogSession session;
    ServerStore store;
    QString path;
};

Bench& bench()
{
    static Bench shared;
    return shared;
}

void Open_Baseline(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        CGoXML doc;
        doc.Initialize(99);
        benchmark::DoNotOptimize(doc.OpenFromFile(b.path, false));
        benchmark::DoNotOptimize(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")));
    }
}

void Open_Server(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        // A document of its own each time, as at the program's first opening: nothing carried over from before.
        CGoXML doc;
        doc.Initialize(99);
        benchmark::DoNotOptimize(b.store.open(doc, b.path));
        benchmark::DoNotOptimize(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")));
    }
}

BENCHMARK(Open_Baseline)->Name("Open/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Open_Server)->Name("Open/Server")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
