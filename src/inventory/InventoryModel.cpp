#include "InventoryModel.h"

#include "CGoXML.h"
#include "CatalogSession.h"
#include "DateText.h"
#include "NumberKey.h"
#include "SearchFold.h"
#include "SoldFlag.h"
#include "VehicleCatalog.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::array<VehicleField, InventoryModel::ColumnCount> kFields = {
    VehicleField::Codigo,
    VehicleField::Marca,
    VehicleField::Modelo,
    VehicleField::Tipo,
    VehicleField::Color,
    VehicleField::Placa,
    VehicleField::Precio,
    VehicleField::Kilometraje,
    VehicleField::Ciudad,
    VehicleField::Fecha,
    VehicleField::Vendido,
};

const QString& allRecordsPath()
{
    static const QString path = QStringLiteral("/Catalogo/Vehiculo");
    return path;
}

// What the Vendido column shows: the main window's box as a word; nothing for a record without the element.
QString soldText(const std::optional<QString>& vendido)
{
    if (!vendido) {
        return QString();
    }
    return SoldFlag::isChecked(*vendido) ? QStringLiteral("Sí") : QStringLiteral("No");
}

} // namespace

InventoryModel::InventoryModel(CatalogSession& session, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent)
    , m_session(session)
    , m_locale(locale)
    , m_collator(locale)
{
    m_collator.setNumericMode(true);
    connect(&session, &CatalogSession::recordChanged, this, &InventoryModel::onRecordChanged);
    connect(&session, &CatalogSession::recordInserted, this, &InventoryModel::onRecordInserted);
    connect(&session, &CatalogSession::recordRemoved, this, &InventoryModel::onRecordRemoved);
    connect(&session, &CatalogSession::reloaded, this, &InventoryModel::rebuild);
    rebuild();
}

InventoryModel::~InventoryModel() = default;

// ---- Reading the document ----

void InventoryModel::rebuild()
{
    beginResetModel();
    m_entries.clear();
    m_brandCounts.clear();
    for (ColumnKeys& keys : m_keys) {
        keys = ColumnKeys();
    }

    const int count = std::min(m_session.catalog().count(), static_cast<int>(VehicleCatalog::MaxRecords));
    if (count > 0) {
        m_entries.resize(static_cast<std::size_t>(count));
        const CGoXML& doc = m_session.CatalogDoc();
        // One pass over the records per column, instead of one path lookup per cell.
        for (int column = 0; column < ColumnCount; ++column) {
            std::vector<std::optional<QString>> texts =
                doc.ReadChildTexts(allRecordsPath(), VehicleRecord::elementName(kFields[column]));
            const std::size_t n = std::min(texts.size(), m_entries.size());
            for (std::size_t i = 0; i < n; ++i) {
                Entry& entry = m_entries[i];
                if (column == Vendido) {
                    entry.sold = texts[i] && SoldFlag::isChecked(*texts[i]);
                    entry.texts[column] = soldText(texts[i]);
                } else if (texts[i]) {
                    entry.texts[column] = std::move(*texts[i]);
                }
            }
        }
        for (Entry& entry : m_entries) {
            finishEntry(entry);
            countBrand(entry.texts[Marca], 1);
        }
    }

    m_order.resize(m_entries.size());
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = static_cast<int>(i);
    }
    buildKeys(m_sortColumn);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return lessThan(a, b); });
    m_rows.clear();
    m_rowOf.assign(m_entries.size(), -1);
    for (int record : m_order) {
        if (accepts(record)) {
            m_rowOf[static_cast<std::size_t>(record)] = static_cast<int>(m_rows.size());
            m_rows.push_back(record);
        }
    }
    endResetModel();
    Q_EMIT countsChanged();
    Q_EMIT brandsChanged();
}

void InventoryModel::readEntry(int record, Entry& entry) const
{
    const CGoXML& doc = m_session.CatalogDoc();
    for (int column = 0; column < ColumnCount; ++column) {
        std::optional<QString> text = doc.ReadNode(VehicleCatalog::fieldPath(record, kFields[column]));
        if (column == Vendido) {
            entry.sold = text && SoldFlag::isChecked(*text);
            entry.texts[column] = soldText(text);
        } else {
            entry.texts[column] = text ? std::move(*text) : QString();
        }
    }
    finishEntry(entry);
}

void InventoryModel::finishEntry(Entry& entry) const
{
    qsizetype length = ColumnCount;
    for (const QString& text : entry.texts) {
        length += text.size();
    }
    entry.haystack.clear();
    entry.haystack.reserve(length);
    for (const QString& text : entry.texts) {
        SearchFold::appendFolded(entry.haystack, text);
        // Words never hold a line break, so none matches across two columns.
        entry.haystack.append(u'\n');
    }
}

void InventoryModel::countBrand(const QString& brand, int delta)
{
    if (brand.isEmpty()) {
        return;
    }
    int& n = m_brandCounts[brand];
    n += delta;
    if (n <= 0) {
        m_brandCounts.remove(brand);
    }
}

QStringList InventoryModel::brands() const
{
    QStringList list = m_brandCounts.keys();
    std::sort(list.begin(), list.end(), [this](const QString& a, const QString& b) {
        const int order = m_collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return list;
}

bool InventoryModel::isSold(int record) const
{
    return record >= 0 && record < recordCount() && m_entries[static_cast<std::size_t>(record)].sold;
}

// ---- Table ----

int InventoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int InventoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InventoryModel::data(const QModelIndex& index, int role) const
{
    const int record = recordAt(index.row());
    if (record < 0 || index.column() < 0 || index.column() >= ColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_entries[static_cast<std::size_t>(record)].texts[static_cast<std::size_t>(index.column())];
    }
    if (role == Qt::TextAlignmentRole && isNumeric(index.column()) && index.column() != Fecha) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant InventoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const std::array<QString, ColumnCount> titles = {
        QStringLiteral("Código"),
        QStringLiteral("Marca"),
        QStringLiteral("Modelo"),
        QStringLiteral("Tipo"),
        QStringLiteral("Color"),
        QStringLiteral("Placa"),
        QStringLiteral("Precio"),
        QStringLiteral("Kilometraje"),
        QStringLiteral("Ciudad"),
        QStringLiteral("Fecha"),
        QStringLiteral("Vendido"),
    };
    return titles[static_cast<std::size_t>(section)];
}

int InventoryModel::recordAt(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)] : -1;
}

int InventoryModel::rowOf(int record) const
{
    return record >= 0 && record < recordCount() ? m_rowOf[static_cast<std::size_t>(record)] : -1;
}

// ---- Sorting ----

bool InventoryModel::isNumeric(int column)
{
    return column == Precio || column == Kilometraje || column == Fecha;
}

void InventoryModel::setKeys(int column, int record)
{
    ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
    const QString& text = m_entries[static_cast<std::size_t>(record)].texts[static_cast<std::size_t>(column)];
    const auto at = static_cast<std::size_t>(record);
    if (column == Fecha) {
        const std::optional<QDate> date = DateText::fromText(text, m_locale);
        keys.number[at] = date ? std::optional<qint64>(date->toJulianDay()) : std::nullopt;
    } else if (isNumeric(column)) {
        keys.number[at] = NumberKey::fromText(text);
    } else {
        keys.text[at] = m_collator.sortKey(text);
    }
}

void InventoryModel::buildKeys(int column)
{
    ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
    if (keys.built) {
        return;
    }
    keys.built = true;
    if (isNumeric(column)) {
        keys.number.assign(m_entries.size(), std::nullopt);
    } else {
        keys.text.assign(m_entries.size(), std::nullopt);
    }
    if (column == Fecha) {
        // Catalogs repeat dates a lot, and reading one through the locale is slow.
        QHash<QString, std::optional<qint64>> seen;
        for (int record = 0; record < recordCount(); ++record) {
            const QString& text = m_entries[static_cast<std::size_t>(record)].texts[Fecha];
            const auto found = seen.constFind(text);
            if (found != seen.constEnd()) {
                keys.number[static_cast<std::size_t>(record)] = *found;
            } else {
                setKeys(column, record);
                seen.insert(text, keys.number[static_cast<std::size_t>(record)]);
            }
        }
        return;
    }
    for (int record = 0; record < recordCount(); ++record) {
        setKeys(column, record);
    }
}

// The keys of a record appended at the end of the listed records, when the column has keys.
void InventoryModel::insertKeys(int column, int record)
{
    ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
    if (!keys.built) {
        return;
    }
    if (isNumeric(column)) {
        keys.number.insert(keys.number.begin() + record, std::nullopt);
    } else {
        keys.text.insert(keys.text.begin() + record, std::nullopt);
    }
    setKeys(column, record);
}

bool InventoryModel::lessThan(int a, int b) const
{
    const ColumnKeys& keys = m_keys[static_cast<std::size_t>(m_sortColumn)];
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    const auto ia = static_cast<std::size_t>(a);
    const auto ib = static_cast<std::size_t>(b);
    if (isNumeric(m_sortColumn)) {
        const std::optional<qint64>& ka = keys.number[ia];
        const std::optional<qint64>& kb = keys.number[ib];
        if (ka.has_value() != kb.has_value()) {
            return ka.has_value();
        }
        if (ka && *ka != *kb) {
            return ascending ? *ka < *kb : *ka > *kb;
        }
        return a < b;
    }
    const int order = keys.text[ia]->compare(*keys.text[ib]);
    if (order != 0) {
        return ascending ? order < 0 : order > 0;
    }
    return a < b;
}

void InventoryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount) {
        return;
    }
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        records.push_back(recordAt(index.row()));
    }

    m_sortColumn = column;
    m_sortOrder = order;
    buildKeys(column);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return lessThan(a, b); });
    m_rows.clear();
    for (int record : m_order) {
        const int row = m_rowOf[static_cast<std::size_t>(record)];
        if (row >= 0) {
            m_rowOf[static_cast<std::size_t>(record)] = static_cast<int>(m_rows.size());
            m_rows.push_back(record);
        }
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = rowOf(records[static_cast<std::size_t>(i)]);
        after.append(row >= 0 ? index(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- Filter ----

bool InventoryModel::accepts(int record) const
{
    const Entry& entry = m_entries[static_cast<std::size_t>(record)];
    if ((m_sold == SoldChoice::Sold && !entry.sold) || (m_sold == SoldChoice::Available && entry.sold)) {
        return false;
    }
    if (m_brand && entry.texts[Marca] != *m_brand) {
        return false;
    }
    return std::all_of(
        m_words.cbegin(), m_words.cend(), [&entry](const QString& word) { return entry.haystack.contains(word); });
}

void InventoryModel::setRows(std::vector<int> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOf.assign(m_entries.size(), -1);
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        m_rowOf[static_cast<std::size_t>(m_rows[row])] = static_cast<int>(row);
    }
    endResetModel();
    Q_EMIT countsChanged();
}

void InventoryModel::applyFilter(bool narrowing)
{
    std::vector<int> rows;
    const std::vector<int>& candidates = narrowing ? m_rows : m_order;
    rows.reserve(candidates.size());
    for (int record : candidates) {
        if (accepts(record)) {
            rows.push_back(record);
        }
    }
    setRows(std::move(rows));
}

void InventoryModel::setFilterText(const QString& typed)
{
    QStringList words = SearchFold::words(typed);
    if (words == m_words) {
        return;
    }
    // Typing on narrows the list: a record that passes the new words passed the old ones when each old word is
    // part of a new one.
    const bool narrowing = std::all_of(m_words.cbegin(), m_words.cend(), [&words](const QString& old) {
        return std::any_of(words.cbegin(), words.cend(), [&old](const QString& w) { return w.contains(old); });
    });
    m_words = std::move(words);
    applyFilter(narrowing);
}

void InventoryModel::setBrand(const std::optional<QString>& brand)
{
    if (brand == m_brand) {
        return;
    }
    const bool narrowing = !m_brand;
    m_brand = brand;
    applyFilter(narrowing);
}

void InventoryModel::setSoldChoice(SoldChoice choice)
{
    if (choice == m_sold) {
        return;
    }
    const bool narrowing = m_sold == SoldChoice::All;
    m_sold = choice;
    applyFilter(narrowing);
}

// ---- Following the document ----

void InventoryModel::onRecordChanged(int record)
{
    if (record < 0 || record >= recordCount()) {
        return;
    }
    Entry& entry = m_entries[static_cast<std::size_t>(record)];
    const QString oldBrand = entry.texts[Marca];
    readEntry(record, entry);
    const QString& newBrand = entry.texts[Marca];
    if (oldBrand != newBrand) {
        const bool newListed = newBrand.isEmpty() || m_brandCounts.contains(newBrand);
        countBrand(oldBrand, -1);
        const bool oldGone = !oldBrand.isEmpty() && !m_brandCounts.contains(oldBrand);
        countBrand(newBrand, 1);
        if (oldGone || !newListed) {
            Q_EMIT brandsChanged();
        }
    }
    for (int column = 0; column < ColumnCount; ++column) {
        if (m_keys[static_cast<std::size_t>(column)].built) {
            setKeys(column, record);
        }
    }
    // The row stays where it is until the next sort or filter: a row that jumps away while the operator edits
    // it would be lost from sight.
    const int row = rowOf(record);
    if (row >= 0) {
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
    }
}

void InventoryModel::onRecordInserted(int record)
{
    if (record != recordCount() || record >= VehicleCatalog::MaxRecords) {
        // Not the next record in order: what the model holds no longer matches the document.
        if (record < recordCount()) {
            rebuild();
        }
        return;
    }
    appendRecord(record);
    Q_EMIT countsChanged();
}

void InventoryModel::appendRecord(int record)
{
    Entry entry;
    readEntry(record, entry);
    countBrand(entry.texts[Marca], 1);
    m_entries.push_back(std::move(entry));
    for (int column = 0; column < ColumnCount; ++column) {
        insertKeys(column, record);
    }
    const auto compare = [this](int a, int b) { return lessThan(a, b); };
    m_order.insert(std::upper_bound(m_order.begin(), m_order.end(), record, compare), record);
    m_rowOf.push_back(-1);
    if (accepts(record)) {
        const auto at = std::upper_bound(m_rows.begin(), m_rows.end(), record, compare);
        const int row = static_cast<int>(at - m_rows.begin());
        beginInsertRows(QModelIndex(), row, row);
        m_rows.insert(at, record);
        for (std::size_t r = static_cast<std::size_t>(row); r < m_rows.size(); ++r) {
            m_rowOf[static_cast<std::size_t>(m_rows[r])] = static_cast<int>(r);
        }
        endInsertRows();
    }
    Q_EMIT brandsChanged();
}

void InventoryModel::onRecordRemoved(int record)
{
    if (record < 0 || record >= recordCount()) {
        return;
    }
    const int row = rowOf(record);
    if (row >= 0) {
        beginRemoveRows(QModelIndex(), row, row);
    }
    const auto at = static_cast<std::size_t>(record);
    countBrand(m_entries[at].texts[Marca], -1);
    m_entries.erase(m_entries.begin() + record);
    for (ColumnKeys& keys : m_keys) {
        if (keys.built && !keys.number.empty()) {
            keys.number.erase(keys.number.begin() + record);
        }
        if (keys.built && !keys.text.empty()) {
            keys.text.erase(keys.text.begin() + record);
        }
    }
    // Later records move down one index.
    const auto renumber = [record](std::vector<int>& records) {
        records.erase(std::remove(records.begin(), records.end(), record), records.end());
        for (int& r : records) {
            if (r > record) {
                --r;
            }
        }
    };
    renumber(m_order);
    renumber(m_rows);
    m_rowOf.assign(m_entries.size(), -1);
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        m_rowOf[static_cast<std::size_t>(m_rows[r])] = static_cast<int>(r);
    }
    if (row >= 0) {
        endRemoveRows();
    }
    // A catalog larger than the listed records brings the next one into reach.
    if (m_session.catalog().count() > recordCount() && recordCount() < VehicleCatalog::MaxRecords) {
        appendRecord(recordCount());
    }
    Q_EMIT countsChanged();
    Q_EMIT brandsChanged();
}
