/*
 * Asks two questions in one dialog: a check box for sold vehicles, and two accepting buttons that
 * each record their target before closing. choice() then returns both answers together.
 */
#include "frmListaPrecios.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmListaPrecios::frmListaPrecios(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmListaPrecios"));
    setWindowTitle(QStringLiteral("Lista de precios"));

    auto* text = new QLabel(
        QStringLiteral("Una línea por vehículo, ordenada por marca y modelo,\ncon la fecha de hoy y el número de "
                       "cada página."),
        this);
    chkVendidos = new QCheckBox(QStringLiteral("&Incluir los vehículos vendidos"), this);
    chkVendidos->setObjectName(QStringLiteral("chkVendidos"));

    auto* buttons = new QDialogButtonBox(this);
    cmdImprimir = buttons->addButton(QStringLiteral("&Imprimir…"), QDialogButtonBox::AcceptRole);
    cmdImprimir->setObjectName(QStringLiteral("cmdImprimir"));
    // Enter therefore chooses printing.
    cmdImprimir->setDefault(true);
    cmdPdf = buttons->addButton(QStringLiteral("&Guardar en PDF…"), QDialogButtonBox::AcceptRole);
    cmdPdf->setObjectName(QStringLiteral("cmdPdf"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmdCancelar"));
    // The target is stored before accept(), so it is already right when the caller learns the
    // dialog was accepted. The button box's own accepted signal is not connected and could not
    // tell the two buttons apart.
    connect(cmdImprimir, &QPushButton::clicked, this, [this] {
        m_target = PriceListChoice::Target::Printer;
        accept();
    });
    connect(cmdPdf, &QPushButton::clicked, this, [this] {
        m_target = PriceListChoice::Target::PdfFile;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addWidget(chkVendidos);
    layout->addSpacing(10);
    layout->addWidget(buttons);
    // Keeps the dialog at its layout's preferred size; the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns a filled answer even after a cancel, with Printer as the initial target, so check the
// dialog's result first.
PriceListChoice frmListaPrecios::choice() const
{
    return {chkVendidos->isChecked(), m_target};
}
