#include "ExportCommand.h"

#include "CatalogGuard.h"
#include "CatalogRecords.h"
#include "CatalogSession.h"
#include "CommandLine.h"
#include "CsvExport.h"
#include "DataFolder.h"
#include "PaperSize.h"
#include "ParseErrorReporter.h"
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

// Keeps the parser's message of a catalog that does not load, to say it on one line.
class KeptParseError : public ParseErrorReporter
{
public:
    void showParseError(const XmlParseError& error) override { message = error.message().simplified(); }
    QString message;
};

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

} // namespace

namespace ExportCommand {

bool wanted(const CommandLine& commandLine)
{
    return commandLine.isSet(kCsv) || commandLine.isSet(kPriceList) || commandLine.isSet(kSheet);
}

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
    KeptParseError parseError;
    CatalogSession session(folder, &parseError);
    if (!session.open() || session.catalog().count() < 0) {
        return failed(QStringLiteral("No se pudo leer el catálogo «%1»: %2")
                          .arg(QDir::toNativeSeparators(catalogFile), parseError.message));
    }
    const std::vector<VehicleRecord> records = readAllRecords(session.catalog());
    const QString target = commandLine.isSet(kCsv)         ? commandLine.value(kCsv)
                           : commandLine.isSet(kPriceList) ? commandLine.value(kPriceList)
                                                           : commandLine.positionalArguments().value(0);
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
        return record[VehicleField::Codigo] == code;
    });
    if (found == records.end()) {
        return failed(QStringLiteral("No hay ningún vehículo con el código «%1» en el catálogo.").arg(code));
    }
    const VehicleSheet sheet(
        *found,
        VehicleSheet::loadPhoto(QDir(folder).filePath(QStringLiteral("jpg")), (*found)[VehicleField::Foto]),
        style);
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
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
    });
    // No window is ever shown: the offscreen platform paints and measures fonts without a display.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    const QGuiApplication application(argc, argv);
    const DataFolder folder = DataFolder::forThisProgram(commandLine.catalogFile());
    const Outcome outcome = run(commandLine,
                                catalogFile.isEmpty() ? folder.catalogFile() : catalogFile,
                                QLocale(),
                                QDate::currentDate(),
                                style);
    const QByteArray line = (outcome.message + u'\n').toLocal8Bit();
    std::FILE* stream = outcome.exitCode == 0 ? stdout : stderr;
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fflush(stream);
    return outcome.exitCode;
}

} // namespace ExportCommand
