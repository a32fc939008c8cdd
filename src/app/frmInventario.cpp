/*
 * Shows the catalog's records in a filterable table: the filter line, brand box and radio buttons
 * push their choices into the InventoryModel, and the table lists the rows the model lets through.
 * The model's signals come back to refresh the count, the brand box and the selected row, which
 * follows the session's CurrentRecord. A chosen row leaves as the recordChosen signal, and
 * CurrentRecord is only read here. Layout settings are restored near the end of construction and
 * written on close and again on destruction.
 */
#include "frmInventario.h"

#include "CatalogSession.h"
#include "InventoryModel.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// saveSettings() writes these keys and restoreSettings() reads them. A renamed key leaves the
// stored value unread, so its default applies.
const QString kSizeKey = QStringLiteral("inventario/tamano");
const QString kWidthsKey = QStringLiteral("inventario/anchos_columnas");
const QString kSortColumnKey = QStringLiteral("inventario/columna_orden");
const QString kDescendingKey = QStringLiteral("inventario/orden_descendente");
const QString kPlaceKey = QStringLiteral("inventario/posicion");

} // namespace

frmInventario::frmInventario(CatalogSession& session, const QLocale& locale, QString settingsFile, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_session(session)
    , m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("frmInventario"));
    setWindowTitle(QStringLiteral("Inventario"));
    m_model = new InventoryModel(session, locale, this);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtBuscar"));
    m_filter->setPlaceholderText(QStringLiteral("Palabras de cualquier columna: toyota 2012 bogota"));
    m_filter->setClearButtonEnabled(true);
    auto* filterLabel = new QLabel(QStringLiteral("&Buscar:"), this);
    filterLabel->setBuddy(m_filter);

    m_brand = new QComboBox(this);
    m_brand->setObjectName(QStringLiteral("cboMarca"));
    m_brand->setMinimumContentsLength(12);
    // The width comes from the 12 characters above, not from the entries, so refilling the box
    // with longer brands does not shift the row of controls.
    m_brand->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* brandLabel = new QLabel(QStringLiteral("&Marca:"), this);
    brandLabel->setBuddy(m_brand);

    m_all = new QRadioButton(QStringLiteral("&Todos"), this);
    m_all->setObjectName(QStringLiteral("optTodos"));
    m_available = new QRadioButton(QStringLiteral("&Disponibles"), this);
    m_available->setObjectName(QStringLiteral("optDisponibles"));
    m_sold = new QRadioButton(QStringLiteral("&Vendidos"), this);
    m_sold->setObjectName(QStringLiteral("optVendidos"));
    m_all->setChecked(true);
    auto* soldChoice = new QButtonGroup(this);
    for (QRadioButton* button : {m_all, m_available, m_sold}) {
        soldChoice->addButton(button);
    }

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("lstVehiculos"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // Fixed row heights: the view never measures thousands of rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Font height plus 6 pixels: a 15-pixel font gives 21-pixel rows.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->installEventFilter(this);
    m_filter->installEventFilter(this);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCuenta"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Cerrar"));
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* top = new QHBoxLayout;
    top->addWidget(filterLabel);
    top->addWidget(m_filter, 1);
    top->addSpacing(8);
    top->addWidget(brandLabel);
    top->addWidget(m_brand);
    top->addSpacing(8);
    top->addWidget(m_all);
    top->addWidget(m_available);
    top->addWidget(m_sold);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(bottom);

    connect(m_filter, &QLineEdit::textChanged, m_model, &InventoryModel::setFilterText);
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { chooseRow(m_table->currentIndex().row()); });
    // Entry 0 is "(todas)" and -1 means an empty box; both become nullopt, which lifts the brand
    // filter. Index 1 and above pass the entry's text.
    connect(m_brand, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model->setBrand(index > 0 ? std::optional<QString>(m_brand->itemText(index)) : std::nullopt);
    });
    // buttonClicked fires once per click, after the checked states have changed. A toggled signal
    // would come twice, for the button switched off and the one switched on.
    connect(soldChoice, &QButtonGroup::buttonClicked, this, &frmInventario::applySoldChoice);
    connect(
        m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { chooseRow(index.row()); });
    connect(m_model, &InventoryModel::countsChanged, this, [this] {
        updateCount();
        reselect();
    });
    connect(m_model, &InventoryModel::brandsChanged, this, &frmInventario::refillBrands);
    // Rows added or removed one at a time (New, Delete) move the selection: put it back on the shown record.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &frmInventario::reselect);

    refillBrands();
    // Must come before restoreSettings() and fitColumns(), which index it by column without a
    // bounds check.
    m_setByHand.assign(InventoryModel::ColumnCount, false);
    restoreSettings();
    fitColumns();
    // Connected only after the stored and fitted widths are in place, so those resizes do not
    // count as the operator's. A later resize marks its column, and saveSettings() then keeps its
    // width.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!m_fitting && column >= 0 && column < InventoryModel::ColumnCount) {
            m_setByHand[static_cast<std::size_t>(column)] = true;
        }
    });
    updateCount();
    reselect();
}

// The table and the model are children, deleted by the base class destructor after this body, so
// saveSettings() can still read them.
frmInventario::~frmInventario()
{
    // The program ends without closing its windows.
    saveSettings();
}

void frmInventario::focusFilter()
{
    m_filter->setFocus(Qt::ShortcutFocusReason);
    m_filter->selectAll();
}

void frmInventario::selectRecord(int record)
{
    const int row = m_model->rowOf(record);
    if (row < 0) {
        return;
    }
    // With no current cell the column is -1, raised to 0; otherwise the operator's column is kept
    // while the row changes.
    const QModelIndex index = m_model->index(row, std::max(m_table->currentIndex().column(), 0));
    m_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

// Falling back to the first row leaves CurrentRecord alone. If record 7 is filtered out, the first
// row is selected, and once 7 is listed again the next call returns to it. With no rows, nothing
// is selected.
void frmInventario::reselect()
{
    if (m_model->rowOf(m_session.CurrentRecord) >= 0) {
        selectRecord(m_session.CurrentRecord);
    } else if (m_model->rowCount() > 0) {
        selectRecord(m_model->recordAt(0));
    }
}

void frmInventario::refillBrands()
{
    const QString chosen = m_brand->currentIndex() > 0 ? m_brand->currentText() : QString();
    // Clearing and filling the box would emit currentIndexChanged and so overwrite the model's
    // brand filter. While blocked, the box cannot report a real change either, which is why a
    // vanished brand is handed to the model directly below.
    const QSignalBlocker quiet(m_brand);
    m_brand->clear();
    m_brand->addItem(QStringLiteral("(todas)"));
    m_brand->addItems(m_model->brands());
    // The match is exact, case included: a chosen "Mazda" does not find "MAZDA". The result is
    // then -1, and the box shows entry 0.
    const int again = chosen.isEmpty() ? 0 : m_brand->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_brand->setCurrentIndex(std::max(again, 0));
    if (!chosen.isEmpty() && again < 0) {
        // The chosen brand is gone from the catalog: list every brand again.
        m_model->setBrand(std::nullopt);
    }
}

void frmInventario::applySoldChoice()
{
    m_model->setSoldChoice(m_sold->isChecked()        ? InventoryModel::SoldChoice::Sold
                           : m_available->isChecked() ? InventoryModel::SoldChoice::Available
                                                      : InventoryModel::SoldChoice::All);
}

void frmInventario::updateCount()
{
    const QLocale locale;
    const int total = m_model->recordCount();
    // The noun agrees with the total, not with the rows shown: "0 de 1 vehículo", but "1 de 8
    // vehículos".
    m_count->setText(QStringLiteral("%1 de %2 %3")
                         .arg(locale.toString(m_model->rowCount()),
                              locale.toString(total),
                              total == 1 ? QStringLiteral("vehículo") : QStringLiteral("vehículos")));
}

// The row is -1 when the table has no current index. A negative record from the model emits
// nothing.
void frmInventario::chooseRow(int row)
{
    const int record = m_model->recordAt(row);
    if (record >= 0) {
        Q_EMIT recordChosen(record);
    }
}

bool frmInventario::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseRow(m_table->currentIndex().row());
            return true;
        }
    }
    // Down goes from the words into the list, onto the row Enter would choose, as in a search box.
    if (watched == m_filter && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        if (!m_table->currentIndex().isValid()) {
            selectRecord(m_model->recordAt(0));
        }
        // The key is consumed, so this first Down only moves the focus and the current row stays
        // put; the next Down moves to the row below. With an empty list the key goes on to the
        // line edit.
        m_table->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmInventario::closeEvent(QCloseEvent* event)
{
    saveSettings();
    // Closing only hides the window, as WA_DeleteOnClose is not set here, so it can be shown again
    // with its filter intact.
    event->accept();
}

void frmInventario::restoreSettings()
{
    const QSettings settings(m_settingsFile, QSettings::IniFormat);
    const QSize size = settings.value(kSizeKey).toSize();
    // A missing size or one under 200 by 150 is dropped whole: 180 by 400 opens as 960 by 520.
    resize(size.isValid() && size.width() >= 200 && size.height() >= 150 ? size : QSize(960, 520));
    // A place on a screen no longer attached is forgotten: the window would open out of sight.
    const QVariant place = settings.value(kPlaceKey);
    // Tests a point just inside the top left corner, so a window slightly off the edge still
    // counts: a stored (-30, 0) is tested at (10, 10).
    if (place.canConvert<QPoint>() && QGuiApplication::screenAt(place.toPoint() + QPoint(40, 10)) != nullptr) {
        move(place.toPoint());
        // Keeps frmPrincipal::mnuInventario_Click() from placing the window itself.
        m_placeRemembered = true;
    }
    // A width the operator set stays; the other columns fit what they hold.
    const QStringList widths = settings.value(kWidthsKey).toStringList();
    for (int column = 0; column < m_model->columnCount(); ++column) {
        bool ok = false;
        // A list shorter than the columns, or an empty entry, leaves ok false, and fitColumns()
        // sizes that column later.
        const int width = column < widths.size() ? widths[column].toInt(&ok) : 0;
        if (ok && width >= 10 && width <= 2000) {
            m_table->setColumnWidth(column, width);
            // Set directly, because the sectionResized handler is not connected yet.
            m_setByHand[static_cast<std::size_t>(column)] = true;
        }
    }
    bool ok = false;
    int sortColumn = settings.value(kSortColumnKey).toInt(&ok);
    if (!ok || sortColumn < 0 || sortColumn >= InventoryModel::ColumnCount) {
        sortColumn = InventoryModel::Codigo;
    }
    const Qt::SortOrder order = settings.value(kDescendingKey).toBool() ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The indicator first: enabling sorting sorts by it.
    m_table->horizontalHeader()->setSortIndicator(sortColumn, order);
    m_table->setSortingEnabled(true);
}

void frmInventario::fitColumns()
{
    const QScopedValueRollback fitting(m_fitting, true);
    // Wide enough for the longest text of the first rows and for every brand, but never so wide that one column
    // crowds the others out.
    const int widest = std::max(fontMetrics().averageCharWidth() * 40, 200);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (m_setByHand[static_cast<std::size_t>(column)]) {
            continue;
        }
        m_table->resizeColumnToContents(column);
        int width = m_table->columnWidth(column);
        if (column == InventoryModel::Marca) {
            const QFontMetrics metrics(m_table->font());
            // Room for the cell's margins, which the bare text width lacks: a style margin of 2
            // gives 2 * (2 + 1) + 1 = 7 pixels.
            const int padding =
                2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) + 1;
            for (const QString& brand : m_model->brands()) {
                width = std::max(width, metrics.horizontalAdvance(brand) + padding);
            }
        }
        m_table->setColumnWidth(column, std::min(width, widest));
    }
}

void frmInventario::saveSettings() const
{
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.setValue(kSizeKey, size());
    // pos() includes the window frame and so does move(), so the stored place comes back without
    // drifting.
    settings.setValue(kPlaceKey, pos());
    QStringList widths;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // An empty entry holds the place of a column not sized by hand, so positions still match
        // columns on reading: with only the second of three set to 80, the list is "", "80", "".
        widths.append(m_setByHand[static_cast<std::size_t>(column)] ? QString::number(m_table->columnWidth(column))
                                                                    : QString());
    }
    settings.setValue(kWidthsKey, widths);
    settings.setValue(kSortColumnKey, m_model->sortColumn());
    settings.setValue(kDescendingKey, m_model->sortOrder() == Qt::DescendingOrder);
}
