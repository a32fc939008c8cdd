// CGoXML against bare libxml2 on a catalog of 32,767 vehicles.
//   Open:    OpenFromFile               vs  xmlReadFile of the same file
//   Display: what one record display reads (the record count, every record's
//            Marca by path, the sixteen fields of one record), and the same after
//            writing the sixteen fields back  vs  one walk over every record's Marca
//   Save:    Save                       vs  xmlSaveFileEnc of the same document plus one fsync
#include "CGoXML.h"
#include "RatioReporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Writes one catalog file into a temporary folder and times CGoXML and bare libxml2 on it. The
// benchmarks share that file through catalog(), and those that display or save parse it into a
// document of their own before their timed loop. The saves go to other names in the same folder,
// so the shared file stays as it was built.
constexpr int Records = 32767;
constexpr int Shown = Records / 2; // the record on screen

// The generator writes the elements in this order, and display and the write-back go through the
// same list, so a change here alters both the file and the work timed.
const char* const Fields[] = {"Codigo",
                              "Fecha",
                              "Marca",
                              "Clase",
                              "Tipo",
                              "Color",
                              "Modelo",
                              "Precio",
                              "Placa",
                              "Ciudad",
                              "Kilometraje",
                              "Cilindraje",
                              "Accesorios",
                              "Observaciones",
                              "Foto",
                              "Vendido"};

// A libxml2 tree has to be released with xmlFreeDoc, which frees its nodes too; the default
// deleter of unique_ptr would call delete on it.
struct DocFree
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Owns the folder and the file in it. The folder goes when the object is destroyed, so the path is
// good only as long as the object lives.
class Catalog
{
public:
    // dir is a member with an initializer, so the folder has already been tried when this body
    // starts. Any failure aborts, since no benchmark can run without the file.
    Catalog()
    {
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(QDir::currentPath()));
            std::abort();
        }
        path = dir.filePath(QStringLiteral("tesmar.xml"));
        const char* brands[] = {"Renault", "Chevrolet", "Mazda", "Kia", "Toyota", "Citroën", "Señorial"};
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Catalogo>\n";
        for (int i = 0; i < Records; ++i) {
            xml += "  <Vehiculo>\n";
            for (const char* f : Fields) {
                QByteArray value;
                if (qstrcmp(f, "Marca") == 0) {
                    // The brands repeat every seven records: record 6 gets "Señorial" and record 7
                    // "Renault" again. None is empty, which Display_Baseline relies on.
                    value = brands[i % 7];
                } else if (qstrcmp(f, "Observaciones") == 0) {
                    // An XML parser turns the \r\n into a single \n, so the text in the parsed
                    // document is one character shorter than in the file.
                    value = "Único dueño.\r\nRevisión al día, llantas nuevas.";
                } else if (qstrcmp(f, "Vendido") == 0) {
                    value = i % 3 == 0 ? "Si" : "No";
                } else {
                    // The first four letters of the name and the record number: Codigo of record
                    // 12 is "Codi12".
                    value = QByteArray(f).left(4) + QByteArray::number(i);
                }
                xml += "    <" + QByteArray(f) + ">" + value + "</" + QByteArray(f) + ">\n";
            }
            xml += "  </Vehiculo>\n";
        }
        xml += "</Catalogo>\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::abort();
        }
        // Flushes what QFile still buffers, so the parse below reads the complete file.
        file.close();
        // One parse before any timing, so that no contender pays for a cold cache or heap.
        xmlFreeDoc(xmlReadFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET));
    }

    // Beside the build rather than in a /tmp that may live in memory, where fsync costs nothing.
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench_xml-XXXXXX")};
    QString path;
};

Catalog& catalog()
{
    // Built by the first call and kept until the program ends; later calls return the same object.
    static Catalog c;
    return c;
}

Doc parseCatalog()
{
    return Doc(xmlReadFile(QFile::encodeName(catalog().path).constData(), nullptr, XML_PARSE_NONET));
}

void Open_Baseline(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(catalog().path);
    for (auto _ : state) {
        // The tree is freed at the end of each round, so the time covers both parsing and release.
        Doc doc(xmlReadFile(path.constData(), nullptr, XML_PARSE_NONET));
        benchmark::DoNotOptimize(doc.get());
    }
}

void Open_CGoXML(benchmark::State& state)
{
    CGoXML doc;
    doc.Initialize(99);
    for (auto _ : state) {
        if (!doc.OpenFromFile(catalog().path, false)) {
            state.SkipWithError("open failed");
            // SkipWithError does not leave a range-based loop by itself, hence the return.
            return;
        }
    }
}

// One walk over the records, reading each one's Marca as the display's brand list needs it.
void Display_Baseline(benchmark::State& state)
{
    Doc doc = parseCatalog();
    const xmlChar* vehiculo = reinterpret_cast<const xmlChar*>("Vehiculo");
    const xmlChar* marca = reinterpret_cast<const xmlChar*>("Marca");
    for (auto _ : state) {
        int n = 0;
        for (xmlNode* v = xmlDocGetRootElement(doc.get())->children; v != nullptr; v = v->next) {
            // The file is indented and parsed with its blanks kept, so text nodes stand between
            // the records and have to be passed over.
            if (v->type != XML_ELEMENT_NODE || !xmlStrEqual(v->name, vehiculo)) {
                continue;
            }
            for (xmlNode* f = v->children; f != nullptr; f = f->next) {
                if (f->type == XML_ELEMENT_NODE && xmlStrEqual(f->name, marca)) {
                    // The text is a child node of the element. An empty Marca would have no child,
                    // so this holds only because the generator always writes a brand.
                    QString text = QString::fromUtf8(reinterpret_cast<const char*>(f->children->content));
                    benchmark::DoNotOptimize(text);
                    // Marca is the third field, so the walk stops at the sixth of a record's 33
                    // child nodes (16 elements and 17 blanks).
                    break;
                }
            }
            ++n;
        }
        benchmark::DoNotOptimize(n);
    }
}

// Makes one count and 32,767 + 16 reads, each read through a full path. The index in brackets runs
// from 0 to count - 1.
void display(CGoXML& doc)
{
    const int count = doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo"));
    for (int i = 0; i < count; ++i) {
        auto brand =
            doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[") + QString::number(i) + QStringLiteral("]/Marca"));
        benchmark::DoNotOptimize(brand);
    }
    // Ends in a slash so that a field name completes it: "/Catalogo/Vehiculo[16383]/Codigo".
    const QString record = QStringLiteral("/Catalogo/Vehiculo[") + QString::number(Shown) + QStringLiteral("]/");
    for (const char* f : Fields) {
        auto value = doc.ReadNode(record + QLatin1String(f));
        benchmark::DoNotOptimize(value);
    }
}

void Display_CGoXML(benchmark::State& state)
{
    CGoXML doc;
    doc.Initialize(99);
    doc.OpenFromFile(catalog().path, false);
    for (auto _ : state) {
        display(doc);
    }
}

// A "next record" click: the shown record's sixteen fields written back, then the display.
void Display_WriteBackThenDisplay(benchmark::State& state)
{
    CGoXML doc;
    doc.Initialize(99);
    doc.OpenFromFile(catalog().path, false);
    const QString record = QStringLiteral("/Catalogo/Vehiculo[") + QString::number(Shown) + QStringLiteral("]/");
    for (auto _ : state) {
        for (const char* f : Fields) {
            // From the second round on this writes the text the field already holds. The document
            // is not saved here, and the display follows the writes so that it reads a document
            // just written to.
            doc.WriteNode(record + QLatin1String(f), QStringLiteral("nuevo valor"));
        }
        display(doc);
    }
}

void Save_Baseline(benchmark::State& state)
{
    Doc doc = parseCatalog();
    const QByteArray path = QFile::encodeName(catalog().dir.filePath(QStringLiteral("baseline.xml")));
    for (auto _ : state) {
        if (xmlSaveFileEnc(path.constData(), doc.get(), "UTF-8") < 0) {
            state.SkipWithError("save failed");
            return;
        }
        // xmlSaveFileEnc closes its file before returning, so a new descriptor is opened for the
        // fsync, which flushes the file's data whichever descriptor it is given.
        const int fd = ::open(path.constData(), O_RDONLY);
        ::fsync(fd);
        ::close(fd);
    }
}

// The document is opened once and not changed between rounds, so every round saves the same
// content over the previous round's file.
void Save_CGoXML(benchmark::State& state)
{
    CGoXML doc;
    doc.Initialize(99);
    doc.OpenFromFile(catalog().path, false);
    const QString path = catalog().dir.filePath(QStringLiteral("cgoxml.xml"));
    for (auto _ : state) {
        if (!doc.Save(path)) {
            state.SkipWithError("save failed");
            return;
        }
    }
}

} // namespace

// A baseline and the contenders set against it share the part of the name before the slash;
// Display has two contenders for one baseline.
BENCHMARK(Open_Baseline)->Name("Open/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Open_CGoXML)->Name("Open/CGoXML")->Unit(benchmark::kMillisecond);
BENCHMARK(Display_Baseline)->Name("Display/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Display_CGoXML)->Name("Display/CGoXML")->Unit(benchmark::kMillisecond);
BENCHMARK(Display_WriteBackThenDisplay)->Name("Display/WriteBackThenDisplay")->Unit(benchmark::kMillisecond);
BENCHMARK(Save_Baseline)->Name("Save/Baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Save_CGoXML)->Name("Save/CGoXML")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv);
}
