#pragma once

#include "ExportDialogs.h"

// The real dialogs: Qt's print dialog, Qt's own save dialog (Spanish in every locale) opening in the folder last
// saved to, and the price-list dialog.
class QtExportDialogs : public ExportDialogs
{
public:
    bool setUpPrinter(QPrinter& printer, QWidget* parent) override;
    QString fileToSave(QWidget* parent,
                       const QString& caption,
                       const QString& suggestedName,
                       const QString& filter,
                       const QString& suffix) override;
    void rememberFolder(const QString& path) override;
    std::optional<PriceListChoice> choosePriceList(QWidget* parent) override;
};
