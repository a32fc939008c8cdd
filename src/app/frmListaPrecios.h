#pragma once

#include "ExportDialogs.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// Asks how to make the price list: with the sold vehicles or not, to the printer or to a PDF file.
class frmListaPrecios : public QDialog
{
    Q_OBJECT
public:
    explicit frmListaPrecios(QWidget* parent = nullptr);

    // The operator's choice once the dialog was accepted.
    PriceListChoice choice() const;

private:
    QCheckBox* chkVendidos = nullptr;
    QPushButton* cmdImprimir = nullptr;
    QPushButton* cmdPdf = nullptr;
    PriceListChoice::Target m_target = PriceListChoice::Target::Printer;
};
