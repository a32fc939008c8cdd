#include "VehicleRecord.h"

const std::array<VehicleField, VehicleRecord::FieldCount>& VehicleRecord::fields()
{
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

QString VehicleRecord::elementName(VehicleField field)
{
    static const std::array<const char*, FieldCount> names = {
        "Codigo",
        "Fecha",
        "Marca",
        "Clase",
        "Tipo",
        "Color",
        "Modelo",
        "Precio",
        "Placa",
        "Ciudad",
        "Kilometraje",
        "Cilindraje",
        "Accesorios",
        "Observaciones",
        "Foto",
        "Vendido",
    };
    return QString::fromLatin1(names[static_cast<int>(field)]);
}
