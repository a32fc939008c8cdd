/*
 * Puts the print and export actions into a menu and carries them out on the open catalog. Each
 * command first has the window write its pending edits back, then checks that there is something
 * to put out, and then asks for a target; a cancelled dialog ends it without a message. Pages are
 * handed on as a paint function, so the same sheet or list can go to a printer or to a PDF file.
 * Written files end in tellWritten.
 */
#include "PrintCommands.h"

#include "BackgroundTask.h"
#include "CatalogGuard.h"
#include "CatalogRecords.h"
#include "CatalogSession.h"
#include "CsvExport.h"
#include "ExportDialogs.h"
#include "FormStyle.h"
#include "MessageBox.h"
#include "PaperSize.h"
#include "PdfFile.h"
#include "PriceList.h"
#include "VehicleSheet.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kSheetTitle = QStringLiteral("Imprimir ficha");
const QString kSheetPdfTitle = QStringLiteral("Guardar ficha en PDF");
const QString kPriceListTitle = QStringLiteral("Lista de precios");
const QString kExportTitle = QStringLiteral("Exportar");
const QString kPdfFilter = QStringLiteral("Documentos PDF (*.pdf)");

// A name for a proposed file: what the record holds, without characters a file name cannot carry.
QString fileNamePart(const QString& text)
{
    // Forbidden characters become underscores before spaces are collapsed and the length is cut to
    // 60, so "A/12:3" gives "A_12_3". The expression is compiled once and reused.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    return QString(text).replace(unsafe, QStringLiteral("_")).simplified().left(60);
}

QString printerFailure(const QPrinter& printer)
{
    // An output file name is set when the operator prints to a file; that file is then named
    // instead of the printer.
    return QStringLiteral("No se pudo imprimir en «%1». Compruebe que la impresora está disponible.")
        .arg(printer.outputFileName().isEmpty() ? printer.printerName()
                                                : QDir::toNativeSeparators(printer.outputFileName()));
}

} // namespace

PrintCommands::PrintCommands(
    CatalogSession& session, MessageBox& messages, ExportDialogs& dialogs, const QLocale& locale, Window window)
    : QObject(window.widget)
    , m_session(session)
    , m_messages(messages)
    , m_dialogs(dialogs)
    , m_locale(locale)
    , m_window(std::move(window))
{}

SheetStyle PrintCommands::dealerStyle()
{
    return {FormStyle::dealerName(), FormStyle::dealerSlogan(), FormStyle::bandRed()};
}

void PrintCommands::addTo(QMenu* menu, QAction* before)
{
    // Makes an action owned by the menu and inserts it directly above before, so the calls below
    // appear in the menu in the order they are made. The action is returned so that a caller can
    // give it a shortcut.
    const auto add = [&](const char* name, const QString& text, void (PrintCommands::*command)()) {
        auto* action = new QAction(text, menu);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
        menu->insertAction(before, action);
        return action;
    };
    add("mnuPrintSheet", QStringLiteral("Imprimir &ficha…"), &PrintCommands::printSheet)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    add("mnuSaveSheetPdf", QStringLiteral("Guardar ficha en P&DF…"), &PrintCommands::saveSheetPdf);
    add("mnuPriceList", QStringLiteral("Imprimir &lista de precios…"), &PrintCommands::printPriceList);
    add("mnuExport", QStringLiteral("&Exportar…"), &PrintCommands::exportCsv);
    menu->insertSeparator(before);
}

// A refused path is told here and returned as empty, so callers need one test for both a refusal
// and a cancelled dialog and must not add a message of their own.
QString PrintCommands::askTarget(const QString& caption,
                                 const QString& suggestedName,
                                 const QString& filter,
                                 const QString& suffix)
{
    const QString path = m_dialogs.fileToSave(m_window.widget, caption, suggestedName, filter, suffix);
    const QString refused = CatalogGuard::refusal(path, m_session.CatalogPath);
    if (!refused.isEmpty()) {
        m_messages.warning(caption, refused);
        return QString();
    }
    return path;
}

QString PrintCommands::photoFolder() const
{
    return QDir(m_session.programFolder()).filePath(QStringLiteral("jpg"));
}

void PrintCommands::toPrinter(const QString& caption, const QString& docName, const Paint& paint)
{
    // Page size, orientation and names are set before the dialog, which gets this same printer and
    // so starts from them; what the operator changes there is what paint receives.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(paperSizeFor(m_locale));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(docName);
    printer.setCreator(QStringLiteral("Administrador de Autos"));
    if (!m_dialogs.setUpPrinter(printer, m_window.widget)) {
        return;
    }
    if (!paint(printer)) {
        m_messages.warning(caption, printerFailure(printer));
    }
}

// The folder is remembered and the success told only after the write has succeeded; a failure
// shows the writer's own reason and stops.
void PrintCommands::toPdf(const QString& caption, const QString& path, const QString& title, const Paint& paint)
{
    const ExportResult written = PdfFile::write(path, title, paperSizeFor(m_locale), paint);
    if (!written) {
        m_messages.warning(caption, written.error);
        return;
    }
    tellWritten(caption, path);
}

void PrintCommands::tellWritten(const QString& caption, const QString& path)
{
    m_dialogs.rememberFolder(path);
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // Button 1 is both the default and the escape answer, so Enter, Escape and the close box just
    // dismiss the message. Only answer 0 opens the folder, and only when the window supplied
    // openUrl.
    const int answer = m_messages.ask(caption,
                                      QStringLiteral("Se guardó el archivo «%1» en la carpeta «%2».")
                                          .arg(file.fileName(), QDir::toNativeSeparators(folder)),
                                      {QStringLiteral("&Abrir carpeta"), QStringLiteral("&Aceptar")},
                                      1,
                                      1);
    if (answer == 0 && m_window.openUrl) {
        m_window.openUrl(QUrl::fromLocalFile(folder));
    }
}

// writeBack must run before shownRecord, or the sheet would miss what was just typed. Both
// functions must be set; shownGallery and openUrl are the ones that are tested before use.
std::optional<VehicleRecord> PrintCommands::recordForSheet()
{
    m_window.writeBack();
    std::optional<VehicleRecord> record = m_window.shownRecord();
    if (!record) {
        m_messages.warning(kSheetTitle, QStringLiteral("No hay ningún vehículo en pantalla para imprimir su ficha."));
    }
    return record;
}

VehicleSheet PrintCommands::sheetFor(const VehicleRecord& record) const
{
    // Without a gallery function an empty list is passed, and loadPhotos works from the record's
    // own photo field. The cover and the further photos are then moved into the sheet, not copied.
    VehicleSheet::Photos photos = VehicleSheet::loadPhotos(
        photoFolder(), record[VehicleField::Foto], m_window.shownGallery ? m_window.shownGallery() : QStringList());
    return VehicleSheet(record, std::move(photos.cover), dealerStyle(), std::move(photos.more));
}

bool PrintCommands::catalogLoaded()
{
    // A count of 0 is an open catalog without vehicles and passes; a negative count is what stands
    // for no catalog.
    if (m_session.catalog().count() >= 0) {
        return true;
    }
    m_messages.warning(kExportTitle,
                       QStringLiteral("No hay ningún catálogo abierto: no hay nada que exportar ni "
                                      "imprimir."));
    return false;
}

void PrintCommands::printSheet()
{
    const std::optional<VehicleRecord> record = recordForSheet();
    if (!record) {
        return;
    }
    const VehicleSheet sheet = sheetFor(*record);
    // The function holds the sheet by reference. That works because toPrinter calls it before
    // returning, while the sheet is still alive.
    toPrinter(kSheetTitle, sheet.title(), [&sheet](QPagedPaintDevice& device) { return sheet.print(device); });
}

void PrintCommands::saveSheetPdf()
{
    const std::optional<VehicleRecord> record = recordForSheet();
    if (!record) {
        return;
    }
    const VehicleSheet sheet = sheetFor(*record);
    // A record without a code proposes "Ficha.pdf"; the code "A/12" proposes "Ficha A_12.pdf".
    const QString code = fileNamePart((*record)[VehicleField::Codigo].value_or(QString()));
    const QString path =
        askTarget(kSheetPdfTitle,
                  code.isEmpty() ? QStringLiteral("Ficha.pdf") : QStringLiteral("Ficha %1.pdf").arg(code),
                  kPdfFilter,
                  QStringLiteral("pdf"));
    if (path.isEmpty()) {
        return;
    }
    toPdf(kSheetPdfTitle, path, sheet.title(), [&sheet](QPagedPaintDevice& device) { return sheet.print(device); });
}

void PrintCommands::printPriceList()
{
    m_window.writeBack();
    if (!catalogLoaded()) {
        return;
    }
    const std::optional<PriceListChoice> choice = m_dialogs.choosePriceList(m_window.widget);
    if (!choice) {
        return;
    }
    // The date is read once, so the title, the proposed file name and the pages agree even when
    // midnight passes while a dialog is open.
    const QDate today = QDate::currentDate();
    // Read here, where the document lives; sorted and painted on a worker thread, as thousands of vehicles take
    // seconds.
    const std::vector<VehicleRecord> records = readAllRecords(m_session.catalog());
    const bool includeSold = choice->includeSold;
    const auto paint = [this, &records, includeSold, today](QPagedPaintDevice& device) {
        bool painted = false;
        // painted is read as soon as run returns, so run must not return before the work is done.
        // The work refers to locals of this method and to the device.
        BackgroundTask::run(m_window.widget, kPriceListTitle, QStringLiteral("Preparando la lista de precios…"), [&] {
            painted = PriceList(records, includeSold, m_locale, today, dealerStyle()).print(device);
        });
        return painted;
    };
    // The title is needed before the real list is built on the worker, so it is taken from a list
    // without records.
    const QString title = PriceList({}, includeSold, m_locale, today, dealerStyle()).title();
    if (choice->target == PriceListChoice::Target::PdfFile) {
        const QString path = askTarget(kPriceListTitle,
                                       QStringLiteral("Lista de precios %1.pdf").arg(today.toString(Qt::ISODate)),
                                       kPdfFilter,
                                       QStringLiteral("pdf"));
        if (path.isEmpty()) {
            return;
        }
        toPdf(kPriceListTitle, path, title, paint);
        return;
    }
    toPrinter(kPriceListTitle, title, paint);
}

void PrintCommands::exportCsv()
{
    m_window.writeBack();
    if (!catalogLoaded()) {
        return;
    }
    const QString path = askTarget(kExportTitle,
                                   QStringLiteral("Catalogo.csv"),
                                   QStringLiteral("Hojas de cálculo CSV (*.csv)"),
                                   QStringLiteral("csv"));
    if (path.isEmpty()) {
        return;
    }
    // The field separator follows the operator's locale, and the records are read after writeBack,
    // so the file holds the window's latest edits.
    const ExportResult written =
        CsvExport::write(path, readAllRecords(m_session.catalog()), CsvExport::separatorFor(m_locale));
    if (!written) {
        m_messages.warning(kExportTitle, written.error);
        return;
    }
    tellWritten(kExportTitle, path);
}
