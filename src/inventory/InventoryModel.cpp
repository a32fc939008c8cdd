/*
 * Presents the catalog's vehicles as a table that can be sorted and filtered, keeping a small
 * state per record and reading cell texts from the document when they are asked for. m_records
 * holds the states by record number, m_order lists the record numbers in sort order and m_rows
 * those laid out as rows, with each state's row pointing back into m_rows. Sort and filter calls
 * derive m_rows from m_order, while the session's signals patch one record or start over with
 * rebuild. Sort keys must exist before sortRecords runs, and haystacks before a word filter is
 * applied.
 */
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

// The columns that show a field, in column order (the photo count comes after them).
constexpr std::array<VehicleField, InventoryModel::Fotos> kFields = {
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

// Where a record lists its gallery photos (VehicleCatalog::galleryNames): counted, never read.
const QString kGallery = QStringLiteral("Galeria");
const QString kGalleryEntry = QStringLiteral("Imagen");

// SoldFlag::isChecked without a string of its own: sold unless exactly "No".
bool markedSold(const std::optional<QStringView>& vendido)
{
    // The comparison is exact: a missing element and "No" are unsold, while "Sí", "no" and an
    // empty element all count as sold.
    return vendido && *vendido != SoldFlag::toText(false);
}

// What the Vendido column shows: the main window's box as a word; nothing for a record without the element.
QString soldText(const std::optional<QStringView>& vendido)
{
    if (!vendido) {
        return QString();
    }
    return markedSold(vendido) ? QStringLiteral("Sí") : QStringLiteral("No");
}

// The view points into the caller's string, so text has to outlive the result.
std::optional<QStringView> viewOf(const std::optional<QString>& text)
{
    return text ? std::optional<QStringView>(*text) : std::nullopt;
}

// The element names of the columns in the order records hold them, which lets the one-pass read find each
// child at the first try; position[column] is where a column's text comes in what it returns.
struct ColumnElements
{
    QStringList names;
    std::array<std::size_t, InventoryModel::ColumnCount> position{};
};

const ColumnElements& columnElements()
{
    // Built once at the first call and shared after that, since the fields and their order do not
    // change while the program runs.
    static const ColumnElements elements = [] {
        ColumnElements e;
        for (VehicleField field : VehicleRecord::fields()) {
            const auto column = std::find(kFields.begin(), kFields.end(), field);
            // Fields that no column shows are left out of the names, so they are not read either.
            if (column != kFields.end()) {
                // Taken before the name is appended, so it is the index that name is about to get:
                // the third name appended gets position 2.
                e.position[static_cast<std::size_t>(column - kFields.begin())] =
                    static_cast<std::size_t>(e.names.size());
                e.names.append(VehicleRecord::elementName(field));
            }
        }
        return e;
    }();
    return elements;
}

// Returns a reference into texts, valid only as long as that vector is. Fotos has no text and its
// position stays at the default 0, so the result means nothing for that column.
const std::optional<QStringView>& textOf(const std::vector<std::optional<QStringView>>& texts, int column)
{
    return texts[columnElements().position[static_cast<std::size_t>(column)]];
}

} // namespace

InventoryModel::InventoryModel(CatalogSession& session, const QLocale& locale, QObject* parent)
    : QAbstractTableModel(parent)
    , m_session(session)
    , m_locale(locale)
    , m_collator(locale)
{
    connect(&session, &CatalogSession::recordChanged, this, &InventoryModel::onRecordChanged);
    connect(&session, &CatalogSession::recordInserted, this, &InventoryModel::onRecordInserted);
    connect(&session, &CatalogSession::recordRemoved, this, &InventoryModel::onRecordRemoved);
    connect(&session, &CatalogSession::reloaded, this, &InventoryModel::rebuild);
    // The signals report only later changes, so what the catalog already holds is read here.
    rebuild();
}

InventoryModel::~InventoryModel() = default;

// ---- Reading the document ----

void InventoryModel::rebuild()
{
    beginResetModel();
    m_records.clear();
    m_brandCounts.clear();
    // Haystacks go with the old records. They are made in this pass only while a word filter is
    // set; otherwise buildHaystacks makes them when words are next typed.
    m_haystacks = !m_words.isEmpty();
    for (ColumnKeys& keys : m_keys) {
        keys = ColumnKeys();
    }

    // Records past MaxRecords are not listed. onRecordRemoved brings the next one in when a listed
    // record goes.
    const int count = std::min(m_session.catalog().count(), static_cast<int>(VehicleCatalog::MaxRecords));
    if (count > 0) {
        m_records.reserve(static_cast<std::size_t>(count));
        // The keys of the sort column come with the same pass.
        ColumnKeys& keys = m_keys[static_cast<std::size_t>(m_sortColumn)];
        // Dates are keyed once per distinct text, below.
        keys.built = m_sortColumn != Fecha;
        if (isNumeric(m_sortColumn)) {
            keys.number.resize(static_cast<std::size_t>(count));
        } else {
            keys.text.resize(static_cast<std::size_t>(count));
        }
        // One pass over the records, instead of one path lookup per cell, reading only the columns needed now:
        // decoding the others for every record would cost more than the rest of opening.
        std::vector<int> columns;
        for (int column = 0; column < Fotos; ++column) {
            // Marca and Vendido are needed for every record because makeState fills the brand
            // count and the sold flag from them. Haystacks need all the text columns.
            if (m_haystacks || column == Marca || column == Vendido || (keys.built && column == m_sortColumn)) {
                columns.push_back(column);
            }
        }
        const ColumnElements& all = columnElements();
        // Puts the wanted columns into the order in which records hold their elements. The names
        // are built from this sorted list, so read[k] in the callback belongs to columns[k].
        std::sort(columns.begin(), columns.end(), [&all](int a, int b) {
            return all.position[static_cast<std::size_t>(a)] < all.position[static_cast<std::size_t>(b)];
        });
        QStringList names;
        for (int column : columns) {
            names.append(all.names.at(static_cast<qsizetype>(all.position[static_cast<std::size_t>(column)])));
        }
        // The columns not read stay Null in the texts handed on.
        Texts texts(static_cast<std::size_t>(all.names.size()));
        m_session.CatalogDoc().ReadChildTexts(
            allRecordsPath(),
            names,
            kGallery,
            kGalleryEntry,
            [this, count, &keys, &columns, &all, &texts](std::size_t i, const Texts& read, int photos) {
                // The read covers the whole catalog, so records beyond the limit still arrive here
                // and have to be ignored. The key vectors have only count entries.
                if (i >= static_cast<std::size_t>(count)) {
                    return;
                }
                for (std::size_t k = 0; k < columns.size(); ++k) {
                    texts[all.position[static_cast<std::size_t>(columns[k])]] = read[k];
                }
                // The state goes in before its keys are set because the Fotos key is taken from
                // m_records. Records are appended as they arrive, which makes a record's number
                // its index here.
                m_records.push_back(makeState(texts, photos));
                if (keys.built) {
                    setKeys(m_sortColumn, static_cast<int>(i), textOf(texts, m_sortColumn));
                }
            });
    }

    m_order.resize(m_records.size());
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        m_order[i] = static_cast<int>(i);
    }
    // Runs before passingInOrder, which looks only at the passes flags and does not test the
    // filter itself.
    for (RowState& state : m_records) {
        state.passes = accepts(state);
    }
    // Returns at once when the pass above has made the keys. For Fecha it reads the column now,
    // with its cache of dates.
    buildKeys(m_sortColumn);
    sortRecords();
    m_rows = passingInOrder();
    renumberRows(0);
    endResetModel();
    Q_EMIT countsChanged();
    Q_EMIT brandsChanged();
}

// Hands the texts to use during the read instead of returning them, as they are views and not
// copies. False means that use was not called, so callers can leave their own state untouched.
bool InventoryModel::readRecord(int record, const std::function<void(const Texts&, int photos)>& use) const
{
    bool found = false;
    m_session.CatalogDoc().ReadChildTexts(VehicleCatalog::recordPath(record),
                                          columnElements().names,
                                          kGallery,
                                          kGalleryEntry,
                                          [&use, &found](std::size_t, const Texts& texts, int photos) {
                                              use(texts, photos);
                                              found = true;
                                          });
    return found;
}

// Besides building the state this adds one to the record's brand count. A caller that replaces an
// existing state must first take the old brand off with countBrand, or the brand would stay listed
// after its last vehicle is gone.
InventoryModel::RowState InventoryModel::makeState(const Texts& texts, int photos)
{
    RowState entry;
    entry.photos = photos;
    entry.sold = markedSold(textOf(texts, Vendido));
    const std::optional<QStringView>& brand = textOf(texts, Marca);
    // Looked up in place: only a brand not yet counted is copied.
    entry.brand = countBrand(brand ? QString::fromRawData(brand->data(), brand->size()) : QString(), 1);
    if (m_haystacks) {
        entry.haystack = haystackOf(texts);
    }
    return entry;
}

QString InventoryModel::haystackOf(const Texts& texts)
{
    // Only an estimate for reserve: one line break per column, the text lengths, and two more
    // characters for the word shown under Vendido.
    qsizetype length = ColumnCount;
    for (const std::optional<QStringView>& text : texts) {
        length += text ? text->size() : 0;
    }
    QString haystack;
    haystack.reserve(length + 2);
    for (int column = 0; column < Fotos; ++column) {
        if (column == Vendido) {
            // Uses the word the column shows rather than the stored text, so a search matches what
            // the operator sees.
            SearchFold::appendFolded(haystack, soldText(textOf(texts, Vendido)));
        } else if (const std::optional<QStringView>& text = textOf(texts, column)) {
            SearchFold::appendFolded(haystack, *text);
        }
        // Words never hold a line break, so none matches across two columns.
        haystack.append(u'\n');
    }
    return haystack;
}

// Makes the search texts of all records the first time words are typed. From then on makeState
// keeps them up to date for changed and added records, because m_haystacks stays set until a
// rebuild without words.
void InventoryModel::buildHaystacks()
{
    if (m_haystacks) {
        return;
    }
    m_haystacks = true;
    if (m_records.empty()) {
        return;
    }
    m_session.CatalogDoc().ReadChildTexts(
        allRecordsPath(), columnElements().names, [this](std::size_t i, const Texts& texts) {
            if (i < m_records.size()) {
                m_records[i].haystack = haystackOf(texts);
            }
        });
}

// Adds delta to the number of records with this brand and drops the brand at zero. It returns the
// string held as the map's key, so records of one brand share its data instead of each holding a
// copy. Empty brands are not counted, and taking away from an unknown brand does nothing.
QString InventoryModel::countBrand(const QString& brand, int delta)
{
    if (brand.isEmpty()) {
        return QString();
    }
    auto it = m_brandCounts.find(brand);
    if (it == m_brandCounts.end()) {
        if (delta <= 0) {
            return QString();
        }
        // A deep copy is needed: makeState passes a string that only wraps the document's
        // characters, and the key must outlive them.
        it = m_brandCounts.insert(QString(brand.constData(), brand.size()), 0);
    }
    *it += delta;
    // Copied before the erase below, which would leave the iterator and its key invalid.
    const QString listed = it.key();
    if (*it <= 0) {
        m_brandCounts.erase(it);
    }
    return listed;
}

QStringList InventoryModel::brands() const
{
    QStringList list = m_brandCounts.keys();
    std::sort(list.begin(), list.end(), [this](const QString& a, const QString& b) {
        const int order = m_collator.compare(a, b);
        // Brands that differ but compare equal under the locale are ordered by their plain
        // characters, so the list comes out the same each time.
        return order != 0 ? order < 0 : a < b;
    });
    return list;
}

bool InventoryModel::isSold(int record) const
{
    return record >= 0 && record < recordCount() && m_records[static_cast<std::size_t>(record)].sold;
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
    if (role == Qt::DisplayRole && index.column() == Fotos) {
        const int photos = m_records[static_cast<std::size_t>(record)].photos;
        return photos > 0 ? QString::number(photos) : QString();
    }
    if (role == Qt::DisplayRole) {
        // Read from the document on each call and not cached, so after an edit it is enough to
        // emit dataChanged for the row.
        const std::optional<QString> text = m_session.CatalogDoc().ReadNode(
            VehicleCatalog::fieldPath(record, kFields[static_cast<std::size_t>(index.column())]));
        return index.column() == Vendido ? soldText(text) : text.value_or(QString());
    }
    // Dates sort by number but are shown as text, so Fecha keeps the default alignment.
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
        QStringLiteral("Fotos"),
    };
    return titles[static_cast<std::size_t>(section)];
}

// Gives -1 for a row out of range, which also covers the row of an invalid index.
int InventoryModel::recordAt(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)] : -1;
}

int InventoryModel::rowOf(int record) const
{
    return record >= 0 && record < recordCount() ? m_records[static_cast<std::size_t>(record)].row : -1;
}

// ---- Sorting ----

bool InventoryModel::isNumeric(int column)
{
    // These columns keep their keys in ColumnKeys::number and the rest in ColumnKeys::text. Each
    // place that sizes, fills or compares keys has to make the same choice.
    return column == Precio || column == Kilometraje || column == Fecha || column == Fotos;
}

// Stores the sort key of one cell; the column's key vector must already reach this record. Dates
// become Julian day numbers, so consecutive days differ by 1. A number or date that cannot be read
// leaves the key empty, which lessThan puts last.
void InventoryModel::setKeys(int column, int record, const std::optional<QStringView>& text)
{
    ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
    const auto at = static_cast<std::size_t>(record);
    if (column == Fotos) {
        keys.number[at] = m_records[at].photos;
    } else if (column == Fecha) {
        const std::optional<QDate> date = text ? DateText::fromText(text->toString(), m_locale) : std::nullopt;
        keys.number[at] = date ? std::optional<qint64>(date->toJulianDay()) : std::nullopt;
    } else if (isNumeric(column)) {
        keys.number[at] = text ? NumberKey::fromText(*text) : std::nullopt;
    } else {
        TextKey& key = keys.text[at];
        std::string& bytes = m_keyBuffer;
        if (text) {
            m_collator.key(*text, bytes);
        } else {
            // A missing text gets the smallest key there is, so it comes first in ascending order
            // and last in descending order, unlike missing numbers.
            bytes.clear();
        }
        key.head = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            // The first byte ends up highest, so comparing two heads as integers equals comparing
            // their bytes in order. Short keys are filled with zeros: the bytes 41 42 give
            // 0x4142000000000000.
            key.head = key.head << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
        }
        // The rest is short enough to stay inside the string object for most texts.
        key.rest.assign(bytes, std::min<std::size_t>(8, bytes.size()));
    }
}

// Refreshes only the columns whose keys are built. The others are read in full by buildKeys when
// they are first sorted by, so the record's current text is picked up then.
void InventoryModel::setKeys(int record, const Texts& texts)
{
    for (int column = 0; column < ColumnCount; ++column) {
        if (m_keys[static_cast<std::size_t>(column)].built) {
            setKeys(column, record, column == Fotos ? std::nullopt : textOf(texts, column));
        }
    }
}

// Makes the keys of a column the first time it is sorted by. They are kept when another column is
// chosen, so coming back to it costs no further read of the document.
void InventoryModel::buildKeys(int column)
{
    ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
    if (keys.built) {
        return;
    }
    keys.built = true;
    if (isNumeric(column)) {
        keys.number.assign(m_records.size(), std::nullopt);
    } else {
        keys.text.assign(m_records.size(), TextKey());
    }
    if (column == Fotos) {
        for (int record = 0; record < recordCount(); ++record) {
            setKeys(column, record, std::nullopt);
        }
        return;
    }
    std::vector<std::optional<QString>> texts = m_session.CatalogDoc().ReadChildTexts(
        allRecordsPath(), VehicleRecord::elementName(kFields[static_cast<std::size_t>(column)]));
    // Makes the list as long as m_records: records beyond the limit are cut off, and missing
    // entries count as records without the text.
    texts.resize(m_records.size());
    // Catalogs repeat dates a lot, and reading one through the locale is slow.
    QHash<QString, std::optional<qint64>> dates;
    for (int record = 0; record < recordCount(); ++record) {
        const std::optional<QString>& text = texts[static_cast<std::size_t>(record)];
        if (column == Fecha && text) {
            const auto found = dates.constFind(*text);
            if (found != dates.constEnd()) {
                keys.number[static_cast<std::size_t>(record)] = *found;
                continue;
            }
            setKeys(column, record, viewOf(text));
            // Dates that could not be read are stored too, as an empty key, so the same bad text
            // is not tried again.
            dates.insert(*text, keys.number[static_cast<std::size_t>(record)]);
        } else {
            setKeys(column, record, viewOf(text));
        }
    }
}

// Sorts all records, not only those that pass, so a later filter change can pick its rows from
// m_order without sorting again.
void InventoryModel::sortRecords()
{
    const ColumnKeys& keys = m_keys[static_cast<std::size_t>(m_sortColumn)];
    if (isNumeric(m_sortColumn)) {
        std::sort(m_order.begin(), m_order.end(), [this](int a, int b) { return lessThan(a, b); });
        return;
    }
    // The first bytes of the keys side by side settle most comparisons without reaching the keys themselves.
    std::vector<std::pair<quint64, int>> heads;
    heads.reserve(m_order.size());
    for (int record : m_order) {
        heads.emplace_back(keys.text[static_cast<std::size_t>(record)].head, record);
    }
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::sort(heads.begin(), heads.end(), [this, ascending](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return ascending ? a.first < b.first : a.first > b.first;
        }
        // Equal heads say nothing about the order yet: the keys may differ after the eighth byte,
        // and full ties go by record number.
        return lessThan(a.second, b.second);
    });
    for (std::size_t i = 0; i < heads.size(); ++i) {
        m_order[i] = heads[i].second;
    }
}

// Orders two records by the current sort column and direction. Records without a number come last
// in both directions, and ties go by ascending record number in both. Two different records are
// therefore never equal, which gives each one a single place in m_order.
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
    const TextKey& ka = keys.text[ia];
    const TextKey& kb = keys.text[ib];
    const int order = ka.head != kb.head ? (ka.head < kb.head ? -1 : 1) : ka.rest.compare(kb.rest);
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
    m_sortColumn = column;
    m_sortOrder = order;
    buildKeys(column);
    sortRecords();
    std::vector<int> rows = passingInOrder();
    // Rows held after a change may come or go with the new layout; a reordering of the same rows keeps the
    // selection and the other persistent indexes.
    const bool sameRows = rows.size() == m_rows.size() && std::all_of(rows.cbegin(), rows.cend(), [this](int r) {
                              // A record with a row is in the present layout. With equal sizes and
                              // no record listed twice, this holding for each new row means both
                              // lists contain the same records.
                              return m_records[static_cast<std::size_t>(r)].row >= 0;
                          });
    if (!sameRows) {
        // A reset is used because rows come or go, for example when an edited record that no
        // longer passes was still held in view.
        setRows(std::move(rows));
        return;
    }

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> records;
    records.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) {
        // Persistent indexes are tied to records here, while m_rows still has the old layout.
        // Their new rows are looked up once it is replaced.
        records.push_back(recordAt(index.row()));
    }
    m_rows = std::move(rows);
    renumberRows(0);
    for (int record : m_rows) {
        // Each row is now at its sorted place, so appendRecord may use it as a landmark again.
        m_records[static_cast<std::size_t>(record)].held = false;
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

bool InventoryModel::accepts(const RowState& state) const
{
    if ((m_sold == SoldChoice::Sold && !state.sold) || (m_sold == SoldChoice::Available && state.sold)) {
        return false;
    }
    // A brand filter set to an empty text picks the records without a brand, since countBrand
    // gives those an empty string.
    if (m_brand && state.brand != *m_brand) {
        return false;
    }
    // Every word must occur, in whatever column. With no words this is true at once, so the
    // haystacks may then be missing.
    return std::all_of(
        m_words.cbegin(), m_words.cend(), [&state](const QString& word) { return state.haystack.contains(word); });
}

std::vector<int> InventoryModel::passingInOrder() const
{
    std::vector<int> rows;
    for (int record : m_order) {
        if (m_records[static_cast<std::size_t>(record)].passes) {
            rows.push_back(record);
        }
    }
    return rows;
}

// Replaces the laid-out rows as a model reset. The records of the old rows are cleared first, so
// one that drops out reports row -1 through rowOf instead of its former place.
void InventoryModel::setRows(std::vector<int> rows)
{
    beginResetModel();
    for (int record : m_rows) {
        RowState& state = m_records[static_cast<std::size_t>(record)];
        state.row = -1;
        state.held = false;
    }
    m_rows = std::move(rows);
    renumberRows(0);
    endResetModel();
    Q_EMIT countsChanged();
}

void InventoryModel::applyFilter(bool narrowing)
{
    for (RowState& state : m_records) {
        // When the filter only got tighter, a record that failed before still fails, so it is not
        // tested again.
        if (state.passes || !narrowing) {
            state.passes = accepts(state);
        }
    }
    setRows(passingInOrder());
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
        // Going from "toy" to "toyota" narrows, as the old word is inside the new one; going from
        // "toyota" to "toy" does not, and all records are tested again. From no words at all, each
        // change narrows.
        return std::any_of(words.cbegin(), words.cend(), [&old](const QString& w) { return w.contains(old); });
    });
    m_words = std::move(words);
    if (!m_words.isEmpty()) {
        // Must come before applyFilter: without haystacks no record would match a word.
        buildHaystacks();
    }
    applyFilter(narrowing);
}

void InventoryModel::setBrand(const std::optional<QString>& brand)
{
    if (brand == m_brand) {
        return;
    }
    // Only going from no brand to one can be treated as narrowing. Between two brands, records
    // that failed before may pass now.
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
    RowState& state = m_records[static_cast<std::size_t>(record)];
    // A copy, because state is overwritten below and the old brand is still needed for the
    // comparison after it.
    const QString oldBrand = state.brand;
    const qsizetype brandsBefore = m_brandCounts.size();
    const bool read = readRecord(record, [this, record, &state, &oldBrand](const Texts& texts, int photos) {
        countBrand(oldBrand, -1);
        // makeState returns a fresh state that knows nothing of the layout, so the row is carried
        // over by hand.
        const int row = state.row;
        state = makeState(texts, photos);
        state.row = row;
        setKeys(record, texts);
    });
    if (!read) {
        return;
    }
    state.passes = accepts(state);
    // Done even for a record that is not shown, because m_order has to stay sorted under the new
    // keys for later searches and filters.
    reorder(record);
    // The size alone is not enough: when the only "Seat" becomes the first "Fiat", one brand goes
    // and one comes, and only the missing old brand shows the change.
    if (oldBrand != state.brand && (brandsBefore != m_brandCounts.size() || !m_brandCounts.contains(oldBrand))) {
        Q_EMIT brandsChanged();
    }
    // The row stays where it is until the next sort or filter: a row that jumps away while the operator edits
    // it would be lost from sight.
    if (state.row >= 0) {
        // Marks a row that may no longer fit the sort order or the filter, so that appendRecord
        // does not take it as a landmark.
        state.held = true;
        Q_EMIT dataChanged(index(state.row, 0), index(state.row, ColumnCount - 1), {Qt::DisplayRole});
    }
}

void InventoryModel::reorder(int record)
{
    // Taken out before the search, because upper_bound needs a sorted range and this record may be
    // out of place after its keys changed.
    m_order.erase(std::find(m_order.begin(), m_order.end(), record));
    const auto compare = [this](int a, int b) { return lessThan(a, b); };
    m_order.insert(std::upper_bound(m_order.begin(), m_order.end(), record, compare), record);
}

void InventoryModel::onRecordInserted(int record)
{
    // Only a record that follows the last listed one can be appended. One inserted earlier shifts
    // the numbers of those after it, which calls for a rebuild; one past the listed range changes
    // nothing here.
    if (record != recordCount() || record >= VehicleCatalog::MaxRecords) {
        // Not the next record in order: what the model holds no longer matches the document.
        if (record < recordCount()) {
            rebuild();
        }
        return;
    }
    appendRecord(record);
    Q_EMIT countsChanged();
    Q_EMIT brandsChanged();
}

// Adds the record whose number equals recordCount(), either a new one or one that moved within the
// limit. The caller emits the count and brand signals.
void InventoryModel::appendRecord(int record)
{
    const bool read = readRecord(record, [this, record](const Texts& texts, int photos) {
        m_records.push_back(makeState(texts, photos));
        // The keys of all built columns grow together with m_records, so that setKeys below has an
        // entry to write to in each.
        for (int column = 0; column < ColumnCount; ++column) {
            ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
            if (keys.built && isNumeric(column)) {
                keys.number.resize(m_records.size());
            } else if (keys.built) {
                keys.text.resize(m_records.size());
            }
        }
        setKeys(record, texts);
    });
    if (!read) {
        return;
    }
    RowState& state = m_records.back();
    state.passes = accepts(state);
    const auto compare = [this](int a, int b) { return lessThan(a, b); };
    const auto place = m_order.insert(std::upper_bound(m_order.begin(), m_order.end(), record, compare), record);
    // A record that fails the filter still has its place in m_order, so a later filter change can
    // show it without a new sort.
    if (!state.passes) {
        return;
    }
    // Before the first row after it in sort order that has not moved since the rows were laid out.
    int row = static_cast<int>(m_rows.size());
    // Held rows are skipped because their position on screen may not match m_order. If the next
    // record in order is held and the one after it sits unheld at row 7, the new row becomes 7.
    // With no such record it goes to the end.
    for (auto next = place + 1; next != m_order.end(); ++next) {
        const RowState& later = m_records[static_cast<std::size_t>(*next)];
        if (later.row >= 0 && !later.held) {
            row = later.row;
            break;
        }
    }
    beginInsertRows(QModelIndex(), row, row);
    m_rows.insert(m_rows.begin() + row, record);
    renumberRows(static_cast<std::size_t>(row));
    endInsertRows();
}

// Restores the link from records back to rows after m_rows changed from fromRow on. Rows before
// that are taken to be right already.
void InventoryModel::renumberRows(std::size_t fromRow)
{
    for (std::size_t r = fromRow; r < m_rows.size(); ++r) {
        m_records[static_cast<std::size_t>(m_rows[r])].row = static_cast<int>(r);
    }
}
void InventoryModel::onRecordRemoved(int record)
{
    if (record < 0 || record >= recordCount()) {
        return;
    }
    const int row = rowOf(record);
    if (row >= 0) {
        // Has to be announced while the row still exists. A record that is filtered out has no
        // row, and then no row signals are sent.
        beginRemoveRows(QModelIndex(), row, row);
    }
    const auto at = static_cast<std::size_t>(record);
    // Must run before the erase, as the brand is read from the state that is about to go.
    countBrand(m_records[at].brand, -1);
    m_records.erase(m_records.begin() + record);
    for (int column = 0; column < ColumnCount; ++column) {
        ColumnKeys& keys = m_keys[static_cast<std::size_t>(column)];
        if (keys.built && isNumeric(column)) {
            keys.number.erase(keys.number.begin() + record);
        } else if (keys.built) {
            keys.text.erase(keys.text.begin() + record);
        }
    }
    // Later records move down one index.
    const auto renumber = [record](std::vector<int>& records) {
        // The record goes first and only then are the higher numbers lowered; otherwise the next
        // record would take the same number and be removed too. Removing 3 from 5, 3, 1, 4 leaves
        // 4, 1, 3.
        records.erase(std::remove(records.begin(), records.end(), record), records.end());
        for (int& r : records) {
            if (r > record) {
                --r;
            }
        }
    };
    renumber(m_order);
    renumber(m_rows);
    // All rows are numbered again, which also corrects the rows below the removed one.
    renumberRows(0);
    if (row >= 0) {
        endRemoveRows();
    }
    // A catalog larger than the listed records brings the next one into reach.
    if (m_session.catalog().count() > recordCount() && recordCount() < VehicleCatalog::MaxRecords) {
        // One record left, so one is added at most. It comes after endRemoveRows because
        // appendRecord may send its own insert signals, and the two must not be nested.
        appendRecord(recordCount());
    }
    Q_EMIT countsChanged();
    Q_EMIT brandsChanged();
}
