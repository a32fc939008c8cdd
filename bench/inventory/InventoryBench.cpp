// The inventory list on a catalog of 32,767 vehicles: opening it (model built, sorted by Código), opening it and
// typing a first letter, one keystroke of the filter, one re-sort by Precio and the update of one row after a
// write-back, each against one walk of the libxml2 tree over every record's sixteen field elements.

#include "CatalogSession.h"
#include "InventoryModel.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kRecords = 32767;

// The catalog file, written once per run: varied brands, years, prices, mileages, cities and sold flags.
const QString& catalogFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        const char* brands[] = {"Mazda", "Renault", "Chevrolet", "Kia", "Toyota", "Nissan", "Ford", "Hyundai"};
        const char* cities[] = {"Bogotá", "Medellín", "Cali", "Barranquilla", "Pasto", "Cúcuta"};
        const char* colours[] = {"Gris", "Blanco", "Negro", "Rojo", "Azul"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        unsigned int seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xFFFFFFu;
        };
        for (int i = 0; i < kRecords; ++i) {
            const unsigned int price = 5'000'000 + next() % 200'000 * 1'000;
            const unsigned int km = next() % 300'000;
            QByteArray priceText = QByteArray::number(price);
            for (int at = priceText.size() - 3; at > 0; at -= 3) {
                priceText.insert(at, '.');
            }
            QByteArray kmText = QByteArray::number(km);
            for (int at = kmText.size() - 3; at > 0; at -= 3) {
                kmText.insert(at, '.');
            }
            xml += "<Vehiculo><Codigo>T-" + QByteArray::number(next() % 100000) + "</Codigo><Fecha>" +
                   QByteArray::number(1 + next() % 28) + "/" + QByteArray::number(1 + next() % 12) + "/20" +
                   QByteArray::number(10 + next() % 15) + "</Fecha><Marca>" + brands[next() % 8] +
                   "</Marca><Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>" + colours[next() % 5] +
                   "</Color><Modelo>" + QByteArray::number(2000 + next() % 16) + "</Modelo><Precio>$ " + priceText +
                   "</Precio><Placa>" + QByteArray::number(next() % 10) + "</Placa><Ciudad>" + cities[next() % 6] +
                   "</Ciudad><Kilometraje>" + kmText +
                   "</Kilometraje><Cilindraje>1.600</Cilindraje><Accesorios>Radio</Accesorios>"
                   "<Observaciones>Único dueño</Observaciones><Foto></Foto><Vendido>" +
                   (next() % 4 == 0 ? "Si" : "No") + "</Vendido></Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        QFile file(dir.path() + QDir::separator() + "tesmar.xml");
        return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
    }();
    static const QString path = written ? dir.path() : QString();
    return path;
}

// One walk over every record's sixteen field elements, reading each one's text.
void Baseline(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(catalogFolder() + QDir::separator() + "tesmar.xml");
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadFile(path.constData(), nullptr, XML_PARSE_NONET),
                                                       &xmlFreeDoc);
    if (!doc) {
        state.SkipWithError("catalog did not parse");
        return;
    }
    for (auto _ : state) {
        std::size_t total = 0;
        int fields = 0;
        for (xmlNode* record = xmlDocGetRootElement(doc.get())->children; record != nullptr; record = record->next) {
            if (record->type != XML_ELEMENT_NODE ||
                std::strcmp(reinterpret_cast<const char*>(record->name), "Vehiculo") != 0) {
                continue;
            }
            for (xmlNode* field = record->children; field != nullptr; field = field->next) {
                if (field->type == XML_ELEMENT_NODE) {
                    xmlChar* text = xmlNodeGetContent(field);
                    total += std::strlen(reinterpret_cast<const char*>(text));
                    xmlFree(text);
                    ++fields;
                }
            }
        }
        benchmark::DoNotOptimize(total);
        if (fields != kRecords * 16) {
            state.SkipWithError("unexpected catalog");
            return;
        }
    }
}
BENCHMARK(Baseline)->Name("Open/Baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->Name("Filter/Baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->Name("Sort/Baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->Name("RowUpdate/Baseline")->Unit(benchmark::kMicrosecond);

CatalogSession& openSession()
{
    static CatalogSession session(catalogFolder());
    static const bool opened = session.open();
    Q_UNUSED(opened);
    return session;
}

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void Open(benchmark::State& state)
{
    CatalogSession& session = openSession();
    const long faultsBefore = minorPageFaults();
    for (auto _ : state) {
        auto model = std::make_unique<InventoryModel>(session, QLocale(QLocale::Spanish, QLocale::Colombia));
        if (model->recordCount() != kRecords) {
            state.SkipWithError("catalog did not load");
            return;
        }
        benchmark::DoNotOptimize(model->recordAt(0));
        // Opening is measured, not the closing of the list before the next opening.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    // Fresh memory costs a page fault per page touched: the part of opening that depends on the memory used.
    state.counters["page_faults"] =
        benchmark::Counter(static_cast<double>(minorPageFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Open)->Name("Open/InventoryModel")->Unit(benchmark::kMicrosecond);

// Opening, then the first typed letter: the search texts of every record are made for that first word, so this is
// what a dealer who opens the list and types at once waits for in all.
void OpenAndType(benchmark::State& state)
{
    CatalogSession& session = openSession();
    for (auto _ : state) {
        auto model = std::make_unique<InventoryModel>(session, QLocale(QLocale::Spanish, QLocale::Colombia));
        model->setFilterText(QStringLiteral("t"));
        benchmark::DoNotOptimize(model->rowCount());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenAndType)->Name("OpenAndType/InventoryModel")->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline)->Name("OpenAndType/Baseline")->Unit(benchmark::kMicrosecond);

// One keystroke: each iteration types the last letter or takes it back, in turn.
void Filter(benchmark::State& state, const QString& shorter, const QString& longer)
{
    InventoryModel model(openSession());
    model.setFilterText(shorter);
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        model.setFilterText(typed ? longer : shorter);
    }
    model.setFilterText(longer);
    state.counters["rows"] = model.rowCount();
}
BENCHMARK_CAPTURE(Filter, toy, QStringLiteral("to"), QStringLiteral("toy"))
    ->Name("Filter/keystroke \"toy\"")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Filter, toyota2012, QStringLiteral("toyota 201"), QStringLiteral("toyota 2012"))
    ->Name("Filter/keystroke \"toyota 2012\"")
    ->Unit(benchmark::kMicrosecond);

// One re-sort by Precio, ascending and descending in turn (the keys are built by the first).
void SortPrecio(benchmark::State& state)
{
    InventoryModel model(openSession());
    bool ascending = false;
    for (auto _ : state) {
        ascending = !ascending;
        model.sort(InventoryModel::Precio, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}
BENCHMARK(SortPrecio)->Name("Sort/Precio")->Unit(benchmark::kMicrosecond);

// What follows a write-back: the session announces the changed record and the model updates its row.
void RowUpdate(benchmark::State& state)
{
    CatalogSession& session = openSession();
    InventoryModel model(session);
    model.sort(InventoryModel::Precio);
    int rowsChanged = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&rowsChanged] { ++rowsChanged; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&state] { state.SkipWithError("model rebuilt"); });
    int record = 0;
    for (auto _ : state) {
        record = (record + 7919) % kRecords;
        Q_EMIT session.recordChanged(record);
    }
    state.counters["rows_changed"] = rowsChanged;
}
BENCHMARK(RowUpdate)->Name("RowUpdate/after writeBack")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // glibc raises its thresholds for giving freed memory back to the system as a process frees large blocks, so
    // whether a closed list's memory is still at hand for the next opening depended on what ran before: opening
    // measured about 1.7 times the baseline with it, 2.7 without. Fixed thresholds give every opening fresh memory,
    // as the program's first opening of the list has.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
