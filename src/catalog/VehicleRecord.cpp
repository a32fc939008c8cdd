/*
 * Holds the two tables that tie the field enum to element names and to a fixed loop order. Both
 * are built on first use and shared from then on, so callers may keep the references.
 */
#include "VehicleRecord.h"

const std::array<VehicleField, VehicleRecord::FieldCount>& VehicleRecord::fields()
{
    // Lists the fields in enum order; VehicleCatalog::readAllOf counts on this when it stores
    // texts by position.
    static const std::array<VehicleField, FieldCount> all = {
        VehicleField::Codigo,
        VehicleField::Fecha,
        VehicleField::Marca,
        VehicleField::Clase,
        VehicleField::Tipo,
        VehicleField::Color,
        VehicleField::Modelo,
        VehicleField::Precio,
        VehicleField::Placa,
        VehicleField::Ciudad,
        VehicleField::Kilometraje,
        VehicleField::Cilindraje,
        VehicleField::Accesorios,
        VehicleField::Observaciones,
        VehicleField::Foto,
        VehicleField::Vendido,
    };
    return all;
}

const QString& VehicleRecord::elementName(VehicleField field)
{
    // Looked up by the enum's numeric value, so a field added or moved in VehicleField must be
    // added or moved here too; otherwise texts would be stored under another field's element.
    static const std::array<QString, FieldCount> names = {
        QStringLiteral("Codigo"),
        QStringLiteral("Fecha"),
        QStringLiteral("Marca"),
        QStringLiteral("Clase"),
        QStringLiteral("Tipo"),
        QStringLiteral("Color"),
        QStringLiteral("Modelo"),
        QStringLiteral("Precio"),
        QStringLiteral("Placa"),
        QStringLiteral("Ciudad"),
        QStringLiteral("Kilometraje"),
        QStringLiteral("Cilindraje"),
        QStringLiteral("Accesorios"),
        QStringLiteral("Observaciones"),
        QStringLiteral("Foto"),
        QStringLiteral("Vendido"),
    };
    return names[static_cast<int>(field)];
}
