/*
 * Lays two versions of a vehicle record side by side in a read-only table and turns the operator's
 * answer into one flag. The constructor does the whole job: it fills the table once from the two
 * records, keeps neither of them, and wires the buttons. The flag starts out false and turns true
 * just on the keep button, so the caller reads keepMine() once the dialog has ended. The window
 * size is carried from one use to the next in the settings file.
 */
#include "frmConflicto.h"

#include "PictureFolderMemory.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A missing value gets a text of its own, so that it can be told from a value that is present but
// empty, which shows as a blank cell.
QString shown(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("(sin dato)");
}

} // namespace

frmConflicto::frmConflicto(const VehicleRecord& mine,
                           const VehicleRecord& theirs,
                           const QString& who,
                           const QString& when,
                           QWidget* parent)
    : QDialog(parent)
    , m_table(new QTableWidget(VehicleRecord::FieldCount, 3, this))
{
    setWindowTitle(QStringLiteral("Cambios de otro puesto"));
    auto* layout = new QVBoxLayout(this);
    QString time = when;
    const QDateTime at = QDateTime::fromString(when, Qt::ISODate);
    // A time that does not parse as ISO is shown as it came. One that does is moved to this desk's
    // zone: 10:00 UTC reads 12:00 on a desk two hours ahead.
    if (at.isValid()) {
        time = QLocale().toString(at.toLocalTime(), QLocale::ShortFormat);
    }
    auto* intro = new QLabel(QStringLiteral("Otro puesto (%1, %2) cambió este vehículo mientras usted lo editaba. "
                                            "Nada se ha sobrescrito todavía: elija qué versión queda. Los campos "
                                            "que difieren están marcados.")
                                 .arg(who.isEmpty() ? QStringLiteral("sin nombre") : who, time),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Campo"), QStringLiteral("Mis cambios"), QStringLiteral("Del otro puesto")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    int row = 0;
    for (VehicleField field : VehicleRecord::fields()) {
        // The optionals are compared, not the shown texts: a missing value against an empty string
        // counts as a difference and marks the row.
        const bool differs = mine[field] != theirs[field];
        auto* name = new QTableWidgetItem(field == VehicleField::Codigo ? QStringLiteral("Código")
                                                                        : VehicleRecord::elementName(field));
        auto* left = new QTableWidgetItem(shown(mine[field]));
        auto* right = new QTableWidgetItem(shown(theirs[field]));
        for (QTableWidgetItem* item : {name, left, right}) {
            if (differs) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                item->setBackground(palette().color(QPalette::AlternateBase));
            }
        }
        if (differs) {
            name->setText(QStringLiteral("● ") + name->text());
        }
        m_table->setItem(row, 0, name);
        m_table->setItem(row, 1, left);
        m_table->setItem(row, 2, right);
        ++row;
    }
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->resizeRowsToContents();
    layout->addWidget(m_table);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* keep = buttons->addButton(QStringLiteral("Conservar los &míos"), QDialogButtonBox::AcceptRole);
    QPushButton* take =
        buttons->addButton(QStringLiteral("&Tomar los del otro puesto"), QDialogButtonBox::RejectRole);
    // Enter takes the other desk's version, the same outcome as Escape; keeping one's own needs a
    // deliberate click.
    take->setDefault(true);
    connect(keep, &QPushButton::clicked, this, [this] {
        // Set before accept(), which ends the dialog, so that code running on its end already
        // reads the right answer.
        m_keepMine = true;
        accept();
    });
    connect(take, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    const QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
    resize(settings.value(QStringLiteral("servidor/tamano_conflicto"), QSize(720, 560)).toSize());
    // finished comes with either answer and with Escape, so the size is stored however the dialog
    // is ended.
    connect(this, &QDialog::finished, this, [this] {
        QSettings settings(PictureFolderMemory::defaultSettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("servidor/tamano_conflicto"), size());
    });
}
