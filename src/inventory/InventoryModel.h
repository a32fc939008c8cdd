#pragma once

#include "SortCollator.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QLocale>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CatalogSession;

// The records of the session's document as a table of twelve columns (eleven fields and the number of photos in
// the record's gallery), filtered by typed words, brand and sold state, and sorted by any column. Rows are the
// records that pass the filter, in sort order. Cells are read from the document when shown; the model keeps only
// what the filter and the sort need, and follows the session's announcements: a changed record updates its row in
// place (it keeps its place until the next sort or filter change, which judge it like any other), an inserted or
// removed record adds or drops one row, a reload rebuilds everything.
//
// Sorting: Fotos by the count, Precio and Kilometraje by the number their digits form, Fecha by date (texts
// without a number or a date go last in either order), the other columns by text in the locale's collation with
// numbers compared by value ("T-2" before "T-10"). Equal keys keep document order.
class InventoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        Codigo,
        Marca,
        Modelo,
        Tipo,
        Color,
        Placa,
        Precio,
        Kilometraje,
        Ciudad,
        Fecha,
        Vendido,
        // Not a field: how many photos the record's gallery lists (empty when none); not searched by the words.
        Fotos,
        ColumnCount,
    };

    enum class SoldChoice
    {
        All,
        Available,
        Sold,
    };

    // locale: the collation of the text columns and the reading of Fecha (DateText).
    explicit InventoryModel(CatalogSession& session, const QLocale& locale = QLocale(), QObject* parent = nullptr);
    ~InventoryModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Sorts the rows by the column; a column out of range is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Keeps the records where every word of the text appears in some column (case and accents ignored).
    void setFilterText(const QString& typed);
    // Keeps the records of exactly this brand; nullopt for every brand.
    void setBrand(const std::optional<QString>& brand);
    void setSoldChoice(SoldChoice choice);

    // The record shown in the row; -1 when the row does not exist.
    int recordAt(int row) const;
    // The row that shows the record; -1 when the filter hides it or it does not exist.
    int rowOf(int record) const;
    // Records listed, filtered or not (at most VehicleCatalog::MaxRecords); 0 when no document is loaded.
    int recordCount() const { return static_cast<int>(m_records.size()); }
    // Each non-empty Marca text of the listed records once, in the locale's collation.
    QStringList brands() const;
    // Sold unless its Vendido text is exactly "No", as the main window's box; a record without the element is
    // available.
    bool isSold(int record) const;

    // Reads every record again (what a reload does).
    void rebuild();

Q_SIGNALS:
    // The number of rows or of records changed.
    void countsChanged();
    // brands() changed.
    void brandsChanged();

private:
    // What the model keeps of one record.
    struct RowState
    {
        // The folded texts of every column, one per line, for the word filter; made when words are first typed.
        QString haystack;
        QString brand;
        // The row that shows the record; -1 when it has none.
        int row = -1;
        bool sold = false;
        // The photos of its gallery.
        int photos = 0;
        // accepts() of the record under the current filter, kept up to date at every change of either.
        bool passes = false;
        // Changed since the rows were last laid out: its row stayed where it was, so it may be out of sort order
        // or no longer pass.
        bool held = false;
    };
    // A collation key: its first eight bytes as a number, which settles most comparisons without memcmp, and the
    // bytes after them.
    struct TextKey
    {
        quint64 head = 0;
        std::string rest;
    };
    // Sort keys of one column, per record; built the first time the column is sorted.
    struct ColumnKeys
    {
        bool built = false;
        std::vector<TextKey> text;
        std::vector<std::optional<qint64>> number;
    };
    using Texts = std::vector<std::optional<QStringView>>;

    // Reads the record's columns and counts its gallery photos in one pass and hands them to use; false when the
    // record does not exist.
    bool readRecord(int record, const std::function<void(const Texts&, int photos)>& use) const;
    // The record's filter texts (when they are kept) and photo count; its passes, row and held are left to the
    // caller.
    RowState makeState(const Texts& texts, int photos);
    static QString haystackOf(const Texts& texts);
    // Makes every record's haystack, once: opening the list needs none, the first typed word needs them all.
    void buildHaystacks();
    static bool isNumeric(int column);
    void buildKeys(int column);
    void setKeys(int column, int record, const std::optional<QStringView>& text);
    void setKeys(int record, const Texts& texts);
    // Sorts m_order by the sort column.
    void sortRecords();
    bool lessThan(int a, int b) const;
    // The one rule of what the list shows: the record passes the sold choice, the brand and every word.
    bool accepts(const RowState& state) const;
    // After a change of the filter: judges every record again; narrowing: only records that passed can pass.
    void applyFilter(bool narrowing);
    // The rows laid out afresh: every record that passes, in sort order, none held.
    std::vector<int> passingInOrder() const;
    void setRows(std::vector<int> rows);
    void renumberRows(std::size_t fromRow);
    // Moves the record to its place in m_order after its keys changed.
    void reorder(int record);
    // Counts the brand; returns the listed text, shared between records.
    QString countBrand(const QString& brand, int delta);

    void onRecordChanged(int record);
    void onRecordInserted(int record);
    void onRecordRemoved(int record);
    void appendRecord(int record);

    CatalogSession& m_session;
    QLocale m_locale;
    SortCollator m_collator;

    // Invariants, between any two calls:
    // - m_records has one state per listed record, by record index; its passes is accepts() of it now.
    // - m_order holds every listed record once, in sort order (a changed record moves in it at once).
    // - m_rows, the rows, are the records whose row is set, and row is the record's place in it. Laying the rows
    //   out (open, sort, filter change) makes them the records that pass, in m_order's order. Between layouts a
    //   changed record keeps its row and is held; the records not held stay in m_order's order, so a new
    //   record goes among them.
    std::vector<RowState> m_records;
    // Every record's haystack is made (and kept current by every change); never false while m_words has a word.
    bool m_haystacks = false;
    // Reused for each collation key while the keys are built.
    std::string m_keyBuffer;
    std::array<ColumnKeys, ColumnCount> m_keys;
    std::vector<int> m_order;
    std::vector<int> m_rows;
    // How many listed records carry each Marca text.
    QHash<QString, int> m_brandCounts;

    int m_sortColumn = Codigo;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QStringList m_words;
    std::optional<QString> m_brand;
    SoldChoice m_sold = SoldChoice::All;
};
