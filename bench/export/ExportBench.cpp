// The price list of a full catalog (32,767 vehicles) made into a PDF, and the catalog made into a spreadsheet
// file, each against one walk over the records' sixteen fields through the catalog.

#include "CGoXML.h"
#include "CatalogRecords.h"
#include "CsvExport.h"
#include "PriceList.h"
#include "RatioReporter.h"
#include "VehicleCatalog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <memory>

namespace {

// Builds one synthetic catalog on first use and shares it between three timed functions, so
// writing and parsing the XML happens once. Each function wraps that document in its own
// VehicleCatalog before its loop, which keeps the setup out of the timings. Both exports read all
// the records again in every iteration, so their times include the kind of reading that the
// baseline measures alone. main prepares Qt before the benchmarks run, since the PDF one needs
// fonts.
constexpr int kRecords = 32767;

// The catalog document, opened once per run.
CGoXML& catalogDocument()
{
    // Declared before doc because the initializer writes into this folder, and statics are
    // destroyed in reverse order, so the folder outlives the document.
    static QTemporaryDir dir;
    static std::unique_ptr<CGoXML> doc = [] {
        const char* brands[] = {"Mazda", "Renault", "Chevrolet", "Kia", "Toyota", "Nissan", "Ford", "Hyundai"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        // Values cycle with the index so that rows differ but every run gets the same data: i = 36
        // gives code T-36, brands[4] (Toyota), year 1991 and "No".
        for (int i = 0; i < kRecords; ++i) {
            xml += "<Vehiculo><Codigo>T-" + QByteArray::number(i) + "</Codigo><Fecha>2003-01-14</Fecha><Marca>" +
                   brands[i % 8] + "</Marca><Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>" +
                   QByteArray::number(1990 + i % 35) +
                   "</Modelo><Precio>$ 20.000.000</Precio><Placa>3</Placa><Ciudad>Bogotá</Ciudad>"
                   "<Kilometraje>50.000</Kilometraje><Cilindraje>1.600</Cilindraje><Accesorios>Radio</Accesorios>"
                   "<Observaciones>Único dueño</Observaciones><Foto></Foto><Vendido>" +
                   (i % 5 == 0 ? "Si" : "No") + "</Vendido></Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        const QString path = dir.path() + QDir::separator() + "tesmar.xml";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            return std::unique_ptr<CGoXML>();
        }
        // Closing flushes the buffered bytes, so the parser below finds the whole file on disk.
        file.close();
        auto opened = std::make_unique<CGoXML>(nullptr, nullptr, dir.path());
        opened->Initialize(99);
        opened->OpenFromFile(path, false);
        return opened;
    }();
    return *doc;
}

void Export_Baseline(benchmark::State& state)
{
    const VehicleCatalog catalog(catalogDocument());
    for (auto _ : state) {
        qsizetype characters = 0;
        const int count = catalog.count();
        for (int i = 0; i < count; ++i) {
            const VehicleRecord record = catalog.read(i);
            for (const std::optional<QString>& value : record.values) {
                // A field without a value adds nothing to the sum.
                characters += value ? value->size() : 0;
            }
        }
        benchmark::DoNotOptimize(characters);
    }
}
BENCHMARK(Export_Baseline)->Name("Export/Baseline")->Unit(benchmark::kMillisecond);

void Export_PriceListPdf(benchmark::State& state)
{
    const VehicleCatalog catalog(catalogDocument());
    const SheetStyle style{QStringLiteral("Torvane"), QStringLiteral("Autos usados con garantía"), QColor(187, 0, 0)};
    int pages = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        // The fixed date and locale keep the output from varying with the day or the machine.
        const PriceList list(
            readAllRecords(catalog), true, QLocale(QLocale::Spanish, QLocale::Colombia), QDate(2026, 12, 15), style);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            // The writer lives only in this block, so whatever it writes on closing is in the
            // buffer before its size is read.
            QPdfWriter writer(&buffer);
            writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter),
                                             QPageLayout::Portrait,
                                             QMarginsF(15, 15, 15, 15),
                                             QPageLayout::Millimeter));
            writer.setResolution(600);
            // Pages are counted on the writer itself, so its layout and resolution must be set
            // first.
            pages = list.pageCount(writer);
            list.print(writer);
        }
        bytes = buffer.size();
    }
    // Both counters hold the last iteration's values, not sums; 2,500,000 bytes show as 2.5 MB.
    state.counters["pages"] = pages;
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(Export_PriceListPdf)->Name("Export/PriceListPdf")->Unit(benchmark::kMillisecond)->Iterations(3);

void Export_Csv(benchmark::State& state)
{
    const VehicleCatalog catalog(catalogDocument());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CsvExport::document(readAllRecords(catalog), u';'));
    }
}
BENCHMARK(Export_Csv)->Name("Export/Csv")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fonts and painting need the GUI application object; no window is shown.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt picks its platform plugin during this construction, so the variable must already be set.
    // It also removes the options it recognizes from argv, leaving the rest for the benchmark
    // runner.
    QGuiApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
