#pragma once

#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// What the operator chose in the price-list dialog.
struct PriceListChoice
{
    enum class Target
    {
        Printer,
        PdfFile,
    };
    bool includeSold = false;
    Target target = Target::Printer;
};

// The dialogs of printing and exporting. Tests pass a stand-in that answers without showing anything (and sets
// up a printer that writes a PDF file, so no printer is needed).
class ExportDialogs
{
public:
    virtual ~ExportDialogs() = default;
    // Lets the operator choose the printer, the paper and the copies. False when cancelled.
    virtual bool setUpPrinter(QPrinter& printer, QWidget* parent) = 0;
    // Asks where to save a file, proposing suggestedName, in the folder last remembered; the full path, or an empty
    // string when cancelled.
    virtual QString fileToSave(QWidget* parent,
                               const QString& caption,
                               const QString& suggestedName,
                               const QString& filter,
                               const QString& suffix) = 0;
    // A file was written at path: the next fileToSave opens in its folder. Not called when the writing failed.
    virtual void rememberFolder(const QString& path) = 0;
    // The price-list dialog: sold vehicles or not, printer or PDF file; nullopt when cancelled.
    virtual std::optional<PriceListChoice> choosePriceList(QWidget* parent) = 0;
};
