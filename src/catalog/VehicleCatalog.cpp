#include "VehicleCatalog.h"

#include "CGoXML.h"

#include <QSet>

namespace {
const QString kAllRecords = QStringLiteral("/Catalogo/Vehiculo");
const QString kRoot = QStringLiteral("/Catalogo");
const QString kRecordElement = QStringLiteral("Vehiculo");
} // namespace

VehicleCatalog::VehicleCatalog(CGoXML& doc)
    : m_doc(doc)
{}

QString VehicleCatalog::recordPath(int index)
{
    return kAllRecords + u'[' + QString::number(index) + u']';
}

QString VehicleCatalog::fieldPath(int index, VehicleField field)
{
    return kAllRecords + u'[' + QString::number(index) + u"]/" + VehicleRecord::elementName(field);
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
    for (VehicleField field : VehicleRecord::fields()) {
        if (record[field] && m_doc.WriteNode(fieldPath(index, field), *record[field])) {
            ++written;
        }
    }
    return written;
}

VehicleCatalog::AppendResult VehicleCatalog::append(const VehicleRecord& record)
{
    AppendResult result;
    if (count() >= MaxRecords) {
        result.refusedFull = true;
        return result;
    }
    m_doc.InsertNode(kRoot, kRecordElement, std::nullopt, QString(), std::nullopt, 1);
    result.index = count() - 1;
    const QString parent = recordPath(result.index);
    for (VehicleField field : VehicleRecord::fields()) {
        m_doc.InsertNode(
            parent, VehicleRecord::elementName(field), record[field].value_or(QString()), QString(), std::nullopt, 1);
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
    for (int i = 0; i < count; ++i) {
        std::optional<QString> brand = m_doc.ReadNode(fieldPath(i, VehicleField::Marca));
        if (brand && !seen.contains(*brand)) {
            seen.insert(*brand);
            brands.append(*brand);
        }
    }
    return brands;
}
