/*
 * Fills a table with one row per backup and runs the restore of the chosen row. Each row carries
 * its index in m_entries, so the selection leads back to the entry when the button or an activated
 * row calls restoreChosen(). That method asks for confirmation, hands the entry to the callback
 * and closes the window only when the callback reports no error. Rows of damaged copies cannot be
 * selected, and both the starting choice and the button's state rely on that.
 */
#include "frmRestaurar.h"

#include "MessageBox.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString SizeKey = QStringLiteral("respaldos/tamano_ventana");
// Holds the row's index in m_entries; it is set on column 0 and must be read from column 0.
constexpr int EntryRole = Qt::UserRole;

QString dateText(const BackupFolder::Entry& entry)
{
    return entry.taken.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

frmRestaurar::frmRestaurar(
    QList<BackupFolder::Entry> entries, MessageBox& messages, Restore restore, QString settingsFile, QWidget* parent)
    : QDialog(parent)
    , m_entries(std::move(entries))
    , m_messages(messages)
    , m_restore(std::move(restore))
    , m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("frmRestaurar"));
    setWindowTitle(QStringLiteral("Restaurar copia del catálogo"));

    auto* intro = new QLabel(m_entries.isEmpty()
                                 ? QStringLiteral("Todavía no hay copias: se guarda una cada vez que el catálogo se "
                                                  "guarda con cambios.")
                                 : QStringLiteral("Copias del catálogo guardadas antes de cada cambio, la más reciente "
                                                  "primero. Las fotos no forman parte de las copias."),
                             this);
    intro->setObjectName(QStringLiteral("lblExplicacion"));
    intro->setWordWrap(true);

    lstCopias = new QTreeWidget(this);
    lstCopias->setObjectName(QStringLiteral("lstCopias"));
    lstCopias->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Tamaño"), QStringLiteral("Vehículos")});
    lstCopias->setRootIsDecorated(false);
    lstCopias->setUniformRowHeights(true);
    lstCopias->setAllColumnsShowFocus(true);
    intro->setBuddy(lstCopias);
    for (int i = 0; i < m_entries.size(); ++i) {
        const BackupFolder::Entry& entry = m_entries[i];
        auto* item = new QTreeWidgetItem(lstCopias);
        item->setText(0, dateText(entry));
        // The traditional format counts in steps of 1024, so 1536 bytes appear as 1.5 kilobytes,
        // with the locale's decimal sign.
        item->setText(1, locale().formattedDataSize(entry.size, 1, QLocale::DataSizeTraditionalFormat));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, EntryRole, i);
        if (entry.readable()) {
            item->setText(2, QString::number(entry.vehicles));
            item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            item->setText(2, QStringLiteral("ilegible"));
            // Without these two flags the row can be neither selected nor activated; the loop that
            // picks the starting row tests ItemIsSelectable to skip it.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            for (int column = 0; column < 3; ++column) {
                item->setToolTip(column, QStringLiteral("Esta copia está dañada y no se puede restaurar."));
            }
        }
    }
    lstCopias->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstCopias->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lstCopias->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // A tree's header stretches its last section by default, which would override the
    // ResizeToContents mode just set for column 2.
    lstCopias->header()->setStretchLastSection(false);

    auto* buttons = new QDialogButtonBox(this);
    // ActionRole keeps the click from accepting the dialog by itself; restoreChosen() decides, so
    // a declined or failed restore leaves the window open.
    cmdRestaurar = buttons->addButton(QStringLiteral("&Restaurar"), QDialogButtonBox::ActionRole);
    cmdRestaurar->setObjectName(QStringLiteral("cmdRestaurar"));
    QPushButton* cmdCerrar = buttons->addButton(QStringLiteral("&Cerrar"), QDialogButtonBox::RejectRole);
    cmdCerrar->setObjectName(QStringLiteral("cmdCerrar"));
    connect(cmdRestaurar, &QPushButton::clicked, this, &frmRestaurar::restoreChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstCopias, &QTreeWidget::itemSelectionChanged, this, &frmRestaurar::updateButtons);
    connect(lstCopias, &QTreeWidget::itemActivated, this, &frmRestaurar::restoreChosen);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(lstCopias, 1);
    layout->addWidget(buttons);

    // The newest copy that can be restored starts chosen.
    for (int i = 0; i < lstCopias->topLevelItemCount(); ++i) {
        // Relies on the entries arriving newest first: if row 0 is damaged and row 1 is intact,
        // row 1 is chosen and the search stops.
        if (lstCopias->topLevelItem(i)->flags() & Qt::ItemIsSelectable) {
            lstCopias->setCurrentItem(lstCopias->topLevelItem(i));
            break;
        }
    }
    // Needed when no row could be chosen: the selection then never changed, no signal came, and
    // the button would still be enabled.
    updateButtons();
    lstCopias->setFocus();

    // With nothing stored, toSize() gives an invalid size; isEmpty() also rejects a zero width or
    // height, which isValid() lets through. Either way 520 by 360 is used.
    const QSize remembered = QSettings(m_settingsFile, QSettings::IniFormat).value(SizeKey).toSize();
    resize(remembered.isValid() && !remembered.isEmpty() ? remembered : QSize(520, 360));
}

frmRestaurar::~frmRestaurar()
{
    // Saved here rather than in a button's handler, so the size is kept whichever way the dialog
    // was closed.
    QSettings(m_settingsFile, QSettings::IniFormat).setValue(SizeKey, size());
}

void frmRestaurar::updateButtons()
{
    const QList<QTreeWidgetItem*> chosen = lstCopias->selectedItems();
    cmdRestaurar->setEnabled(!chosen.isEmpty());
    cmdRestaurar->setDefault(!chosen.isEmpty());
}

void frmRestaurar::restoreChosen()
{
    const QList<QTreeWidgetItem*> chosen = lstCopias->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    // value() returns a default entry for an index outside the list, where operator[] would be
    // undefined.
    const BackupFolder::Entry entry = m_entries.value(chosen.front()->data(0, EntryRole).toInt());
    if (!entry.readable()) {
        return;
    }
    const QString question =
        QStringLiteral("¿Restaurar la copia del %1 (%2 vehículos)?\n\nEl archivo actual del catálogo se guarda antes "
                       "como una copia más; los cambios que no se hayan guardado se pierden.")
            .arg(dateText(entry))
            .arg(entry.vehicles);
    // Answer 0 is the first button, Restaurar; any other answer leaves the catalog as it is.
    if (m_messages.ask(windowTitle(), question, {QStringLiteral("&Restaurar"), QStringLiteral("&Cancelar")}, 1, 1) !=
        0) {
        return;
    }
    const QString error = m_restore(entry);
    // After a failure the window stays open with the same row chosen, so the operator can retry or
    // take another copy.
    if (!error.isEmpty()) {
        m_messages.warning(windowTitle(), QStringLiteral("No se restauró la copia.\n\n") + error);
        return;
    }
    accept();
}
