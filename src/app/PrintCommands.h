#pragma once

#include "SheetStyle.h"
#include "VehicleSheet.h"
#include "VehicleRecord.h"

#include <QLocale>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class CatalogSession;
class ExportDialogs;
class MessageBox;
class QAction;
class QMenu;
class QPagedPaintDevice;
class QUrl;
class QWidget;

// The file menu's print and export commands: the shown vehicle's sheet to a printer or a PDF file, the price list,
// and the catalog as a spreadsheet file. Failures are told in a warning box and leave no partial file; a written
// file is told with its place and an offer to open its folder.
class PrintCommands : public QObject
{
    Q_OBJECT
public:
    struct Window
    {
        QWidget* widget = nullptr;
        // Writes the shown record back into the document, where there is one to write.
        std::function<void()> writeBack;
        // The record to put on the sheet (after writeBack); nullopt when the window shows none.
        std::function<std::optional<VehicleRecord>()> shownRecord;
        // The gallery names of that record, cover first (after writeBack); may be unset (no gallery).
        std::function<QStringList()> shownGallery;
        // Opens a folder (a file URL) in the desktop's file manager.
        std::function<void(const QUrl&)> openUrl;
    };

    PrintCommands(
        CatalogSession& session, MessageBox& messages, ExportDialogs& dialogs, const QLocale& locale, Window window);

    // The dealer's look on paper, as on the windows.
    static SheetStyle dealerStyle();

    // Adds the commands to the menu, above the entry before.
    void addTo(QMenu* menu, QAction* before);

    void printSheet();
    void saveSheetPdf();
    void printPriceList();
    void exportCsv();

private:
    std::optional<VehicleRecord> recordForSheet();
    // The sheet of the shown record with its photos.
    VehicleSheet sheetFor(const VehicleRecord& record) const;
    bool catalogLoaded();
    QString photoFolder() const;
    // The file the operator chose to save to; empty when cancelled or when it would replace the catalog or a photo
    // (the operator is told).
    QString
    askTarget(const QString& caption, const QString& suggestedName, const QString& filter, const QString& suffix);
    // Pages painted by paint, sent to the printer the operator sets up or written to a PDF file at path; a
    // failure is told under caption.
    using Paint = std::function<bool(QPagedPaintDevice&)>;
    void toPrinter(const QString& caption, const QString& docName, const Paint& paint);
    void toPdf(const QString& caption, const QString& path, const QString& title, const Paint& paint);
    // After a file was written: its folder is remembered and the operator is told where it went.
    void tellWritten(const QString& caption, const QString& path);

    CatalogSession& m_session;
    MessageBox& m_messages;
    ExportDialogs& m_dialogs;
    QLocale m_locale;
    Window m_window;
};
