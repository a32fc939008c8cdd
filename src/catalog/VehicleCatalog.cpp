/*
 * Maps record indexes and fields to node paths and does its work through the CGoXML document it
 * refers to, which must outlive it. It caches nothing: counts and texts are taken from the
 * document at each call, so an index is good only until a record before it is removed. Single
 * records are reached by indexed path, while the lists over all records mostly use a bulk read of
 * child texts.
 */
#include "VehicleCatalog.h"

#include "CGoXML.h"

#include <QSet>

#include <algorithm>

namespace {
const QString kAllRecords = QStringLiteral("/Catalogo/Vehiculo");
const QString kRoot = QStringLiteral("/Catalogo");
const QString kRecordElement = QStringLiteral("Vehiculo");
const QString kGallery = QStringLiteral("Galeria");
const QString kGalleryEntry = QStringLiteral("Imagen");

// Appends i in decimal without a temporary string.
void appendDecimal(QString& text, int i)
{
    // Twelve places are enough for the longest int, "-2147483648", at eleven characters. The
    // digits are filled in from the end, since the lowest one comes out first.
    char16_t digits[12];
    int pos = 12;
    // Negated as unsigned, because the lowest int has no positive counterpart and negating it as
    // int would overflow.
    unsigned int magnitude = i < 0 ? 0u - static_cast<unsigned int>(i) : static_cast<unsigned int>(i);
    do {
        digits[--pos] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (i < 0) {
        digits[--pos] = u'-';
    }
    text.append(QStringView(digits + pos, 12 - pos));
}

} // namespace

VehicleCatalog::VehicleCatalog(CGoXML& doc)
    : m_doc(doc)
{}

QString VehicleCatalog::recordPath(int index)
{
    QString path;
    // Room for the two brackets and up to eleven characters of index, so the appends need no
    // second allocation; fieldPath adds one more for the slash.
    path.reserve(kAllRecords.size() + 13);
    path.append(kAllRecords).append(u'[');
    appendDecimal(path, index);
    path.append(u']');
    return path;
}

QString VehicleCatalog::fieldPath(int index, VehicleField field)
{
    const QString& name = VehicleRecord::elementName(field);
    QString path;
    path.reserve(kAllRecords.size() + 14 + name.size());
    path.append(kAllRecords).append(u'[');
    appendDecimal(path, index);
    path.append(u"]/").append(name);
    return path;
}

int VehicleCatalog::count() const
{
    return m_doc.NodeCount(kAllRecords);
}

VehicleRecord VehicleCatalog::read(int index) const
{
    VehicleRecord record;
    for (VehicleField field : VehicleRecord::fields()) {
        record[field] = m_doc.ReadNode(fieldPath(index, field));
    }
    return record;
}

int VehicleCatalog::writeBack(int index, const VehicleRecord& record)
{
    int written = 0;
    // A Null field is passed over, so the document keeps the text it had there. A failed write is
    // not counted and does not stop the fields after it.
    for (VehicleField field : VehicleRecord::fields()) {
        // A character the document cannot hold (a pasted control character) would make the write fail and lose
        // the whole field; it is dropped instead.
        if (record[field] && m_doc.WriteNode(fieldPath(index, field), CGoXML::StorableText(*record[field]))) {
            ++written;
        }
    }
    return written;
}

VehicleCatalog::AppendResult VehicleCatalog::append(const VehicleRecord& record)
{
    AppendResult result;
    // At the limit of 32767 records the last index is 32766; one more record could not be counted
    // in 16 bits.
    if (count() >= MaxRecords) {
        result.refusedFull = true;
        return result;
    }
    m_doc.InsertNode(kRoot, kRecordElement, std::nullopt, QString(), std::nullopt, 1);
    // Counted again after the insert: the new element is the last one, so with 5 records before,
    // the count is 6 and the index 5. The field elements below need this index for their parent
    // path.
    result.index = count() - 1;
    const QString parent = recordPath(result.index);
    // Each field gets an element even when it is Null, because writeBack fills existing elements
    // only and could never store a text in a missing one.
    for (VehicleField field : VehicleRecord::fields()) {
        m_doc.InsertNode(parent,
                         VehicleRecord::elementName(field),
                         CGoXML::StorableText(record[field].value_or(QString())),
                         QString(),
                         std::nullopt,
                         1);
    }
    return result;
}

bool VehicleCatalog::remove(int index)
{
    return m_doc.DeleteNode(recordPath(index));
}

QStringList VehicleCatalog::brandList(int count) const
{
    QStringList brands;
    // The set only speeds up the "already listed?" test; the list keeps first-occurrence order.
    QSet<QString> seen;
    // One pass over the records: this runs on every display.
    const std::vector<std::optional<QString>> marcas =
        m_doc.ReadChildTexts(kAllRecords, VehicleRecord::elementName(VehicleField::Marca));
    // A count of -1 (no document) is raised to 0 before the cast; as an unsigned number it would
    // be huge and let every record through. A count above the number of records is cut to that
    // number.
    const std::size_t n = std::min(marcas.size(), static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<QString>& brand = marcas[i];
        if (brand && !seen.contains(*brand)) {
            seen.insert(*brand);
            brands.append(*brand);
        }
    }
    return brands;
}

QStringList VehicleCatalog::photoNames(int except) const
{
    QStringList names;
    const std::vector<std::optional<QString>> fotos =
        m_doc.ReadChildTexts(kAllRecords, VehicleRecord::elementName(VehicleField::Foto));
    for (std::size_t i = 0; i < fotos.size(); ++i) {
        // The position in the list serves as the record index, so entries without a text must keep
        // their place in it. An except of -1 equals no position and leaves nothing out.
        if (static_cast<int>(i) != except && fotos[i] && !fotos[i]->isEmpty()) {
            names.append(*fotos[i]);
        }
    }
    return names;
}

QStringList VehicleCatalog::galleryNames(int index) const
{
    QStringList names;
    // The first "Galeria" only: a path without its index would count the entries of every copy.
    const QString entries = recordPath(index) + u'/' + kGallery + QStringLiteral("[0]/") + kGalleryEntry;
    const int n = m_doc.NodeCount(entries);
    // NodeCount may give -1, which must not reach reserve; the loop below then does not run
    // either.
    names.reserve(std::max(n, 0));
    for (int k = 0; k < n; ++k) {
        QString path = entries;
        path.append(u'[');
        appendDecimal(path, k);
        path.append(u']');
        // An entry that gives no text is listed as an empty string, so position k in the list
        // stays the k-th "Imagen".
        names.append(m_doc.ReadNode(path).value_or(QString()));
    }
    return names;
}

bool VehicleCatalog::setGalleryNames(int index, const QStringList& names)
{
    const QString record = recordPath(index);
    // Checked before anything is deleted, so a wrong index or an absent document leaves everything
    // as it was.
    if (m_doc.NodeCount(record) != 1) {
        return false;
    }
    // The path carries no index, so it still finds a copy after another has gone. The loop deletes
    // as many times as there were copies and stops early when a delete fails, so it cannot run
    // forever.
    const QString gallery = record + u'/' + kGallery;
    // Every copy goes: a second one left behind would be read as the gallery once the first is replaced.
    for (int n = m_doc.NodeCount(gallery); n > 0 && m_doc.DeleteNode(gallery); --n) {
    }
    if (names.isEmpty()) {
        return true;
    }
    // With the old copies gone, this is the record's one "Galeria", and the path without an index
    // used for the entries below means just this element.
    m_doc.InsertNode(record, kGallery, std::nullopt, QString(), std::nullopt, 1);
    for (const QString& name : names) {
        m_doc.InsertNode(gallery, kGalleryEntry, CGoXML::StorableText(name), QString(), std::nullopt, 1);
    }
    return true;
}

QStringList VehicleCatalog::galleryNamesOfOthers(int except) const
{
    QStringList names;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (i != except) {
            names.append(galleryNames(i));
        }
    }
    return names;
}

std::vector<VehicleRecord> VehicleCatalog::readAllOf(const CGoXML& doc)
{
    // Built once, in the order of fields(). The callback relies on that order: text k belongs to
    // the field with value k and goes straight into values[k].
    static const QStringList names = [] {
        QStringList list;
        for (const VehicleField field : VehicleRecord::fields()) {
            list.append(VehicleRecord::elementName(field));
        }
        return list;
    }();
    std::vector<VehicleRecord> records;
    doc.ReadChildTexts(QStringLiteral("/Catalogo/Vehiculo"),
                       names,
                       [&records](std::size_t, const std::vector<std::optional<QStringView>>& texts) {
                           VehicleRecord record;
                           for (std::size_t k = 0; k < texts.size(); ++k) {
                               if (texts[k]) {
                                   // The views are copied into strings of the record's own, so the
                                   // result does not depend on the document's memory. A missing
                                   // element leaves the field Null.
                                   record.values[k] = texts[k]->toString();
                               }
                           }
                           records.push_back(std::move(record));
                       });
    return records;
}
