/*
 * Runs one catalog export per call and turns whatever happens into an exit code and a single line
 * of Spanish text. main prepares a windowless Qt application, settles which catalog to use, calls
 * run and prints the resulting Outcome. run opens the catalog, reads its records once and hands
 * them to the site, CSV, price list or vehicle sheet code, in that order of precedence. The steps
 * depend on the records keeping catalog order, because a record's index is also used to ask the
 * catalog for its gallery.
 */
#include "ExportCommand.h"

#include "CatalogGuard.h"
#include "CatalogRecords.h"
#include "CatalogSession.h"
#include "CommandLine.h"
#include "CsvExport.h"
#include "DataFolder.h"
#include "PaperSize.h"
#include "ParseErrorReporter.h"
#include "SiteUpdater.h"
#include "PdfFile.h"
#include "PriceList.h"
#include "VehicleSheet.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPagedPaintDevice>

#include <algorithm>
#include <cstdio>

namespace {

const QString kCsv = QStringLiteral("exportar-csv");
const QString kPriceList = QStringLiteral("lista-precios-pdf");
const QString kIncludeSold = QStringLiteral("incluir-vendidos");
const QString kSheet = QStringLiteral("ficha-pdf");
const QString kSite = QStringLiteral("sitio-web");

// Keeps the parser's message of a catalog that does not load, to say it on one line.
class KeptParseError : public ParseErrorReporter
{
public:
    // simplified() turns the line breaks inside the parser's message into spaces, which keeps the
    // final output on one line.
    void showParseError(const XmlParseError& error) override { message = error.message().simplified(); }
    QString message;
};

// Made absolute so that the message still names the right place when the script gave a path
// relative to its working directory.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString vehicles(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 vehículo") : QStringLiteral("%1 vehículos").arg(count);
}

ExportCommand::Outcome failed(const QString& why)
{
    return {1, why};
}

// The path with its links resolved when it exists, else as written.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The slash added to base makes the match stop at a folder boundary: /autos/jpg/a is inside
// /autos/jpg, but /autos/jpg2 is not. Both sides go through resolved first, so an existing link is
// compared by where it leads.
bool isSameOrInside(const QString& path, const QString& folder)
{
    const QString inner = resolved(path);
    const QString base = resolved(folder);
    return inner == base || inner.startsWith(base + QLatin1Char('/'));
}

// The site of the catalog in target, a folder of its own: photos are copied into it, so it can be put on any host.
ExportCommand::Outcome writeSite(const QString& target,
                                 const QString& catalogFolder,
                                 const VehicleCatalog& catalog,
                                 const std::vector<VehicleRecord>& records,
                                 const QLocale& locale,
                                 const QDate& today)
{
    // A target that does not exist yet passes this test; only an existing non-folder is turned
    // down here.
    const QFileInfo info(target);
    if (info.exists() && !info.isDir()) {
        return failed(QStringLiteral("«%1» no es una carpeta.").arg(shown(target)));
    }
    // Neither the catalog's folder nor its photo folder: the site would mix with the dealer's own files.
    if (isSameOrInside(catalogFolder, target) || isSameOrInside(target, QDir(catalogFolder).filePath(QStringLiteral("jpg")))) {
        // The two tests look in opposite directions. The first refuses the catalog's folder and
        // any folder above it, the second refuses jpg and whatever lies under it. A new folder
        // beside jpg, inside the catalog's folder, passes both.
        return failed(QStringLiteral("El sitio web no se puede escribir en «%1»: elija una carpeta aparte, fuera de la "
                                     "carpeta de fotos y que no contenga el catálogo.")
                          .arg(shown(target)));
    }
    SiteUpdater updater(catalogFolder, info.absoluteFilePath(), SiteUpdater::Photos::Copy, false);
    std::vector<SiteUpdater::Vehicle> shownVehicles;
    shownVehicles.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The index pairs each record with its own gallery, so records must be the whole catalog
        // in its order; a filtered or sorted list would give vehicles each other's photos.
        shownVehicles.push_back({records[i], catalog.galleryNames(int(i))});
    }
    const SiteWriter::Result written = updater.update(shownVehicles, today, locale);
    if (!written) {
        return failed(written.error);
    }
    // Vehicles are counted from the built files under vehiculo/, so the message gives the pages
    // the site holds and not the number of records passed in.
    qsizetype pages = 0;
    for (const auto& [path, bytes] : updater.builder().files()) {
        pages += path.startsWith(QLatin1String("vehiculo/")) ? 1 : 0;
    }
    return {0,
            QStringLiteral("Sitio web de %1 escrito en «%2» (%3 archivos nuevos o cambiados).")
                .arg(vehicles(pages), shown(target))
                .arg(written.written)};
}

} // namespace

namespace ExportCommand {

// kIncludeSold is left out because it only modifies the price list and does not ask for an export
// by itself.
bool wanted(const CommandLine& commandLine)
{
    return commandLine.isSet(kCsv) || commandLine.isSet(kPriceList) || commandLine.isSet(kSheet) ||
           commandLine.isSet(kSite);
}

// Expects wanted() to be true for the same command line: the sheet is the last branch and is
// reached without testing its option.
Outcome run(const CommandLine& commandLine,
            const QString& catalogFile,
            const QLocale& locale,
            const QDate& today,
            const SheetStyle& style)
{
    if (!QFileInfo(catalogFile).isFile()) {
        return failed(QStringLiteral("No hay ningún catálogo en «%1».").arg(QDir::toNativeSeparators(catalogFile)));
    }
    const QString folder = QFileInfo(catalogFile).absolutePath();
    // Declared before the session, which is given its address, so that it is destroyed after the
    // session.
    KeptParseError parseError;
    CatalogSession session(folder, &parseError);
    // A negative count is treated like a failed open, so nothing is exported from a catalog in
    // that state.
    if (!session.open() || session.catalog().count() < 0) {
        return failed(QStringLiteral("No se pudo leer el catálogo «%1»: %2")
                          .arg(QDir::toNativeSeparators(catalogFile), parseError.message));
    }
    const std::vector<VehicleRecord> records = readAllRecords(session.catalog());
    // The site leaves here because its target is a folder with its own checks in writeSite; what
    // follows deals with a single output file.
    if (commandLine.isSet(kSite)) {
        return writeSite(commandLine.value(kSite), folder, session.catalog(), records, locale, today);
    }
    // The CSV and price list options carry the output path as their value. The sheet's option
    // carries the vehicle's code, so its path is the first positional argument, and value(0) gives
    // an empty string when there is none.
    const QString target = commandLine.isSet(kCsv)         ? commandLine.value(kCsv)
                           : commandLine.isSet(kPriceList) ? commandLine.value(kPriceList)
                                                           : commandLine.positionalArguments().value(0);
    // Checked once for the three file exports and before anything is written; an empty text means
    // the target is accepted.
    if (const QString refused = CatalogGuard::refusal(target, catalogFile); !refused.isEmpty()) {
        return failed(refused);
    }

    if (commandLine.isSet(kCsv)) {
        if (const ExportResult written = CsvExport::write(target, records, CsvExport::separatorFor(locale)); !written) {
            return failed(written.error);
        }
        return {0, QStringLiteral("Se exportaron %1 a «%2».").arg(vehicles(qsizetype(records.size())), shown(target))};
    }

    if (commandLine.isSet(kPriceList)) {
        const PriceList list(records, commandLine.isSet(kIncludeSold), locale, today, style);
        // Filled in from inside the callback, since the page count depends on the device's size
        // and the device exists only while PdfFile::write runs.
        int pages = 0;
        const ExportResult written =
            PdfFile::write(target, list.title(), paperSizeFor(locale), [&](QPagedPaintDevice& device) {
                pages = list.pageCount(device);
                return list.print(device);
            });
        if (!written) {
            return failed(written.error);
        }
        return {0,
                QStringLiteral("Lista de precios de %1 (%2 %3) guardada en «%4».")
                    .arg(vehicles(qsizetype(list.rows().size())))
                    .arg(pages)
                    .arg(pages == 1 ? QStringLiteral("página") : QStringLiteral("páginas"), shown(target))};
    }

    const QString code = commandLine.value(kSheet);
    // Nothing keeps codes unique: the first vehicle with the code is the one printed.
    const auto found = std::find_if(records.begin(), records.end(), [&code](const VehicleRecord& record) {
        // An exact, case-sensitive comparison. A record with no code holds an empty optional,
        // which equals no string, so it is not matched even by an empty code.
        return record[VehicleField::Codigo] == code;
    });
    if (found == records.end()) {
        return failed(QStringLiteral("No hay ningún vehículo con el código «%1» en el catálogo.").arg(code));
    }
    // The distance from begin() is the vehicle's catalog index, needed for its gallery; Foto is
    // passed as the fallback when the gallery yields no cover.
    VehicleSheet::Photos photos =
        VehicleSheet::loadPhotos(QDir(folder).filePath(QStringLiteral("jpg")),
                                 (*found)[VehicleField::Foto],
                                 session.catalog().galleryNames(int(found - records.begin())));
    const VehicleSheet sheet(*found, std::move(photos.cover), style, std::move(photos.more));
    const ExportResult written =
        PdfFile::write(target, sheet.title(), paperSizeFor(locale), [&sheet](QPagedPaintDevice& device) {
            return sheet.print(device);
        });
    if (!written) {
        return failed(written.error);
    }
    return {0, QStringLiteral("Ficha del vehículo «%1» guardada en «%2».").arg(code, shown(target))};
}

int main(const CommandLine& commandLine, int& argc, char** argv, const SheetStyle& style, const QString& catalogFile)
{
    // A script reads one line: Qt's notes about the environment (no runtime folder...) are not for it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Critical and fatal messages still reach standard error; the other types are dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
    // No window is ever shown: the offscreen platform paints and measures fonts without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt picks its platform while this object is constructed, so the variable above has to be set
    // first. The object must also outlive run, which measures fonts and paints.
    const QGuiApplication application(argc, argv);
    const DataFolder folder = DataFolder::forThisProgram(commandLine.catalogFile());
    const Outcome outcome = run(commandLine,
                                catalogFile.isEmpty() ? folder.catalogFile() : catalogFile,
                                QLocale(),
                                QDate::currentDate(),
                                style);
    const QByteArray line = (outcome.message + u'\n').toLocal8Bit();
    // Success and failure use different streams, so a script can capture the result without mixing
    // in error text.
    std::FILE* stream = outcome.exitCode == 0 ? stdout : stderr;
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fflush(stream);
    return outcome.exitCode;
}

} // namespace ExportCommand
