// A next-button click on a catalog of 32,767 vehicles (write-back of the shown record, then the display of the
// next one with its brand list) against one walk of the libxml2 tree over every record's Marca element.

#include "CatalogSession.h"
#include "MessageBox.h"
#include "Program.h"
#include "RatioReporter.h"
#include "frmPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kRecords = 32767;

// Keeps dialogs from stopping the run: messages vanish, and a question is answered as if it had
// been dismissed with Escape.
class SilentMessageBox : public MessageBox
{
public:
    void warning(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
    int ask(const QString&, const QString&, const QStringList&, int, int escapeAnswer) override { return escapeAnswer; }
};

// The catalog file, written once per run.
const QString& catalogFolder()
{
    // Being static, the folder lasts until the program ends and is then removed with the catalog
    // in it. It has to be declared before written, whose initializer uses it.
    static QTemporaryDir dir;
    static const bool written = [] {
        const char* brands[] = {"Mazda", "Renault", "Chevrolet", "Kia", "Toyota", "Nissan", "Ford", "Hyundai"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        // Brands repeat in turn, so record 10 gets brands[2], Chevrolet; the 8 must match the
        // length of the list.
        for (int i = 0; i < kRecords; ++i) {
            xml += "<Vehiculo><Codigo>T-" + QByteArray::number(i) + "</Codigo><Fecha>2003-01-14</Fecha><Marca>" +
                   brands[i % 8] +
                   "</Marca><Clase>Automóvil</Clase><Tipo>Sedán</Tipo><Color>Gris</Color><Modelo>2010</Modelo>"
                   "<Precio>$ 20.000.000</Precio><Placa>3</Placa><Ciudad>Bogotá</Ciudad>"
                   "<Kilometraje>50.000</Kilometraje><Cilindraje>1.600</Cilindraje><Accesorios>Radio</Accesorios>"
                   "<Observaciones>Único dueño</Observaciones><Foto></Foto><Vendido>No</Vendido></Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        QFile file(dir.path() + QDir::separator() + "tesmar.xml");
        return file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size();
    }();
    // An empty name stands for a failed write. The benchmarks do not test for it but check what
    // they loaded.
    static const QString path = written ? dir.path() : QString();
    return path;
}

void NextClick_Baseline(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(catalogFolder() + QDir::separator() + "tesmar.xml");
    // Parsed once, outside the timed loop, so the baseline measures the walk alone.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadFile(path.constData(), nullptr, XML_PARSE_NONET),
                                                       &xmlFreeDoc);
    if (!doc) {
        state.SkipWithError("catalog did not parse");
        return;
    }
    for (auto _ : state) {
        std::size_t total = 0;
        for (xmlNode* record = xmlDocGetRootElement(doc.get())->children; record != nullptr; record = record->next) {
            // The line breaks between records are text nodes in the tree, so the type is checked
            // before the name.
            if (record->type != XML_ELEMENT_NODE ||
                std::strcmp(reinterpret_cast<const char*>(record->name), "Vehiculo") != 0) {
                continue;
            }
            for (xmlNode* field = record->children; field != nullptr; field = field->next) {
                if (field->type == XML_ELEMENT_NODE &&
                    std::strcmp(reinterpret_cast<const char*>(field->name), "Marca") == 0) {
                    // The content comes back as a newly allocated copy, which has to be released
                    // with xmlFree.
                    xmlChar* text = xmlNodeGetContent(field);
                    total += std::strlen(reinterpret_cast<const char*>(text));
                    xmlFree(text);
                    break;
                }
            }
        }
        // Keeps the compiler from dropping the walk as unused work.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(NextClick_Baseline)->Name("NextClick/Baseline")->Unit(benchmark::kMillisecond);

void NextClick_Window(benchmark::State& state)
{
    // Declared before program, and so destroyed after it, because the options hold a pointer to
    // it.
    SilentMessageBox messages;
    Program::Options options;
    options.programFolder = catalogFolder();
    // One day, 86,400,000 ms, which still fits a 32-bit int.
    options.splashIntervalMs = 24 * 60 * 60 * 1000;
    options.services.messages = &messages;
    options.services.exitProgram = [] {};
    Program program(options);
    program.Main();
    frmPrincipal* window = program.principal();
    auto* next = window->findChild<QPushButton*>(QStringLiteral("btnNext"));
    // Stops with an error if the button is not found or the count is off, as the timings would not
    // be comparable with the baseline.
    if (next == nullptr || program.session().RecordCount != kRecords) {
        state.SkipWithError("catalog did not load");
        return;
    }
    for (auto _ : state) {
        // Iterations are not independent: the window is not reset, so a click carries on from
        // where the previous one left it.
        next->click();
    }
    state.counters["record"] = program.session().CurrentRecord;
}
BENCHMARK(NextClick_Window)->Name("NextClick/frmPrincipal")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is just the default, so a platform set by the caller wins; it must be in place
    // before QApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv);
}
