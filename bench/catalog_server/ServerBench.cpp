// The shared catalog against its baselines, all on one local PostgreSQL server started for the run:
//   Open/*      the whole catalog of 32,767 vehicles into the document: from the server (its rows read and made the
//               document, the photo list read) against opening the same catalog's tesmar.xml
//   WriteBack/* one vehicle written back, committed, revision checked and other desks notified, against a bare
//               prepared UPDATE of one row
//   Visible/*   a change made on one desk until the other desk has its new row (from the notice, or read), against a
//               bare NOTIFY round trip
#include "CGoXML.h"
#include "PgConnection.h"
#include "PgTestServer.h"
#include "RatioReporter.h"
#include "ServerCatalog.h"
#include "ServerSchema.h"
#include "ServerStore.h"
#include "VehicleCatalog.h"

#include <QTemporaryDir>

#include <poll.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kVehicles = 32767;
// Write-backs between two reads of the notices on each desk: few enough that they never fill a socket.
constexpr int kNoticeReads = 16;

VehicleRecord vehicle(int i)
{
    VehicleRecord record;
    for (VehicleField field : VehicleRecord::fields()) {
        record[field] = VehicleRecord::elementName(field) + QStringLiteral(" %1").arg(i);
    }
    record[VehicleField::Accesorios] = QStringLiteral("Aire acondicionado\nVidrios eléctricos\nRadio");
    record[VehicleField::Vendido] = QStringLiteral("No");
    return record;
}

struct Desk
{
    Desk()
        : catalog(connection, QStringLiteral("banco@puesto"))
    {}
    PgConnection connection;
    ServerCatalog catalog;
};

// The server, its catalog of 32,767 vehicles, the same catalog as a file, and two desks connected to it.
struct Bench
{
    Bench()
    {
        if (!server.running()) {
            std::fprintf(stderr, "no PostgreSQL server: %s\n", qPrintable(server.error()));
            std::abort();
        }
        address = server.newDatabase();
        for (Desk* desk : {&one, &two}) {
            QString error;
            if (!desk->connection.connect(address, PgTestServer::password(), QStringLiteral("banco")) ||
                !ServerSchema::ensure(desk->connection, error) || !desk->catalog.prepare() || !desk->catalog.listen()) {
                std::fprintf(stderr, "cannot open the catalog: %s\n", qPrintable(desk->connection.lastError() + error));
                std::abort();
            }
        }
        std::vector<VehicleRecord> records;
        for (int i = 0; i < kVehicles; ++i) {
            records.push_back(vehicle(i));
        }
        if (!one.catalog.importAll(records, {}, [](const QString&) { return std::nullopt; })) {
            std::abort();
        }
        rows = *one.catalog.readAll();
        file = folder.filePath(QStringLiteral("tesmar.xml"));
        CGoXML doc;
        doc.Initialize(99);
        doc.OpenFromString(ServerStore::documentText(rows), false);
        doc.Save(file);
        one.connection.exec("CREATE TABLE banco (id bigint PRIMARY KEY, precio text)");
        one.connection.exec("INSERT INTO banco VALUES (1, 'uno')");
        one.connection.prepare("banco_update", "UPDATE banco SET precio = $2 WHERE id = $1", 2);
        one.connection.prepare("banco_notify", "SELECT pg_notify('banco', $1)", 1);
        two.connection.exec("LISTEN banco");
    }

    // Waits until desk hears payload on channel; notices that came before it are dropped.
    static void waitFor(Desk& desk, const QString& channel, const QString& payload)
    {
        for (;;) {
            for (const PgNotification& note : desk.connection.takeNotifications()) {
                if (note.channel == channel && note.payload == payload) {
                    return;
                }
            }
            pollfd watched{desk.connection.socket(), POLLIN, 0};
            if (::poll(&watched, 1, 5000) <= 0) {
                std::abort();
            }
        }
    }

    // Waits until desk hears that vehicle id changed to revision: the row that came with the notice, if any.
    static std::optional<ServerRecord> waitForChange(Desk& desk, qint64 id, int revision)
    {
        for (;;) {
            for (const PgNotification& note : desk.connection.takeNotifications()) {
                std::optional<ServerCatalog::Notice> notice = ServerCatalog::parseNotice(note.payload);
                if (note.channel == QLatin1String(ServerCatalog::Channel) && notice &&
                    notice->kind == ServerCatalog::Notice::Kind::Changed && notice->id == id &&
                    notice->revision == revision) {
                    return std::move(notice->row);
                }
            }
            pollfd watched{desk.connection.socket(), POLLIN, 0};
            if (::poll(&watched, 1, 5000) <= 0) {
                std::abort();
            }
        }
    }

    // Both desks take the notices that reached them, without waiting, as their programs do whenever one arrives.
    // A desk that never read them would leave its server process stuck on a full socket and the server's queue of
    // notices growing for the rest of the run: neither how a desk behaves nor a steady state to measure.
    void takeNotices()
    {
        one.connection.takeNotifications();
        two.connection.takeNotifications();
    }

    // Drops every notice still on its way to desk.
    static void drain(Desk& desk)
    {
        for (;;) {
            desk.connection.takeNotifications();
            pollfd watched{desk.connection.socket(), POLLIN, 0};
            if (::poll(&watched, 1, 100) <= 0) {
                return;
            }
        }
    }

    PgTestServer server;
    ServerAddress address;
    Desk one;
    Desk two;
    QTemporaryDir folder;
    QString file;
    std::vector<ServerRecord> rows;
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
        benchmark::DoNotOptimize(doc.OpenFromFile(b.file, false));
        benchmark::DoNotOptimize(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")));
    }
}

void Open_Server(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        // As the store opens the catalog: the rows read in one go and made the document as they arrive, then the
        // list of photos to compare with the local ones.
        CGoXML doc;
        doc.Initialize(99);
        std::vector<ServerCatalog::Key> keys;
        benchmark::DoNotOptimize(b.one.catalog.readDocument(doc, keys));
        benchmark::DoNotOptimize(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")));
        benchmark::DoNotOptimize(b.one.catalog.photos());
    }
}

void WriteBack_Baseline(benchmark::State& state)
{
    Bench& b = bench();
    int i = 0;
    for (auto _ : state) {
        const PgResult result = b.one.connection.execPrepared(
            "banco_update", {PgParam::text(QStringLiteral("1")), PgParam::text(QString::number(++i))});
        benchmark::DoNotOptimize(result.ok());
        if (i % kNoticeReads == 0) {
            b.takeNotices();
        }
    }
}

void WriteBack_Server(benchmark::State& state)
{
    Bench& b = bench();
    ServerRecord& row = b.rows[100];
    int i = 0;
    for (auto _ : state) {
        row.record[VehicleField::Precio] = QString::number(++i);
        const ServerCatalog::Outcome outcome = b.one.catalog.update(row.id, row.revision, row.record);
        row.revision = outcome.revision;
        if (i % kNoticeReads == 0) {
            b.takeNotices();
        }
    }
}

void Visible_Baseline(benchmark::State& state)
{
    Bench& b = bench();
    Bench::drain(b.two);
    int i = 0;
    for (auto _ : state) {
        const QString payload = QString::number(++i);
        b.one.connection.execPrepared("banco_notify", {PgParam::text(payload)});
        Bench::waitFor(b.two, QStringLiteral("banco"), payload);
    }
}

void Visible_Server(benchmark::State& state)
{
    Bench& b = bench();
    ServerRecord& row = b.rows[200];
    Bench::drain(b.two);
    int i = 0;
    for (auto _ : state) {
        row.record[VehicleField::Precio] = QString::number(++i);
        row.revision = b.one.catalog.update(row.id, row.revision, row.record).revision;
        // The other desk takes the row from the notice, or reads it when it was too long for one, as its store
        // does.
        std::optional<ServerRecord> seen = Bench::waitForChange(b.two, row.id, row.revision);
        if (!seen) {
            b.two.catalog.read(row.id, seen);
        }
        benchmark::DoNotOptimize(seen);
    }
}

} // namespace

BENCHMARK(Open_Baseline)->Name("Open/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Open_Server)->Name("Open/Server")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBack_Baseline)->Name("WriteBack/Baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteBack_Server)->Name("WriteBack/Server")->Unit(benchmark::kMicrosecond);
BENCHMARK(Visible_Baseline)->Name("Visible/Baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Visible_Server)->Name("Visible/Server")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
