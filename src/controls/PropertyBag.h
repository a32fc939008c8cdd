#pragma once

#include "ButtonPicture.h"
#include "ColorValue.h"

#include <QFont>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The values a form keeps for one button instance: key -> value, in the order written. The typed
// reads return the absent value given when the key is missing or holds a value of another kind,
// so a damaged store never fails a load.
class PropertyBag
{
public:
    PropertyBag() = default;
    // A bag over stored values (key order is then the map's order).
    explicit PropertyBag(const QVariantMap& values);

    // Stored value under key, or absent when there is none.
    QVariant ReadProperty(const QString& key, const QVariant& absent = {}) const;
    // Stores value under key unless it equals absent; an earlier value under key is then removed,
    // since reading falls back to the absent value anyway.
    void WriteProperty(const QString& key, const QVariant& value, const QVariant& absent = {});

    // Integer under key in the 32-bit (16-bit) range, or absent. Doubles count when integral.
    qint32 ReadInt32(const QString& key, qint32 absent) const;
    qint16 ReadInt16(const QString& key, qint16 absent) const;
    // Boolean under key (a bool, a number, or "true"/"false"), or absent.
    bool ReadBool(const QString& key, bool absent) const;
    // Colour value under key (any integer from -2^31 to 2^32 - 1, taken as 32 bits), or absent.
    ColorValue ReadColor(const QString& key, ColorValue absent) const;
    // String under key, or absent.
    QString ReadString(const QString& key, const QString& absent) const;
    // Picture under key, or nullopt.
    OptionalPicture ReadPicture(const QString& key) const;
    // Font under key, or absent.
    QFont ReadFont(const QString& key, const QFont& absent) const;

    bool Contains(const QString& key) const { return m_values.contains(key); }
    // Keys in the order they were first written (map order for a bag over stored values).
    const QStringList& Keys() const { return m_order; }
    const QVariantMap& Values() const { return m_values; }

private:
    QVariantMap m_values;
    QStringList m_order;
};
