#pragma once

#include <QString>

#include <array>
#include <optional>

// The sixteen fields of a vehicle, in the order in which a record's elements are created and written back.
enum class VehicleField
{
    Codigo,
    Fecha,
    Marca,
    Clase,
    Tipo,
    Color,
    Modelo,
    Precio,
    Placa,
    Ciudad,
    Kilometraje,
    Cilindraje,
    Accesorios,
    Observaciones,
    Foto,
    Vendido,
};

// One vehicle as texts, one per field. A field read from a record that lacks its element is Null (nullopt).
struct VehicleRecord
{
    static constexpr int FieldCount = 16;
    // All fields in table order, for loops over the record.
    static const std::array<VehicleField, FieldCount>& fields();
    // The element name of a field ("Codigo", "Fecha", ...).
    static const QString& elementName(VehicleField field);

    std::optional<QString>& operator[](VehicleField field) { return values[static_cast<int>(field)]; }
    const std::optional<QString>& operator[](VehicleField field) const { return values[static_cast<int>(field)]; }

    std::array<std::optional<QString>, FieldCount> values;
};
