/*
 * Keeps button values in a map, with a separate key list that records the order of first writing;
 * the two must change together, as they do in WriteProperty. The typed reads look a key up, check
 * the variant's real type and range, and return the caller's absent value instead of forcing a
 * conversion. The number reads share IntegerOf, so they accept the same kinds of number and differ
 * only in range.
 */
#include "PropertyBag.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Gives nullopt for an invalid variant too, which is how a missing key ends up as the absent value
// in the callers. Bools and strings are not numbers here; ReadBool deals with them before it calls
// this.
std::optional<qint64> IntegerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar: {
        return qint64(value.toULongLong());
    }
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // A value above 2^63 - 1 would turn negative in the cast below.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(unsignedValue);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Up to 9.0e15, just under 2^53, a double holds whole numbers exactly. So 3.0 gives 3,
        // while 2.5, NaN and infinities give nothing.
        if (!std::isfinite(number) || number != std::trunc(number) || std::abs(number) > 9.0e15) {
            return std::nullopt;
        }
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

PropertyBag::PropertyBag(const QVariantMap& values)
    : m_values(values)
    , m_order(values.keys())
{}

QVariant PropertyBag::ReadProperty(const QString& key, const QVariant& absent) const
{
    return m_values.value(key, absent);
}

void PropertyBag::WriteProperty(const QString& key, const QVariant& value, const QVariant& absent)
{
    // An invalid value with the default absent value also compares equal, so writing an empty
    // QVariant removes the key.
    if (value == absent) {
        m_values.remove(key);
        m_order.removeAll(key);
        return;
    }
    // A key that is rewritten keeps its place; one that was removed and is written again goes to
    // the end.
    if (!m_values.contains(key)) {
        m_order.append(key);
    }
    m_values.insert(key, value);
}

qint32 PropertyBag::ReadInt32(const QString& key, qint32 absent) const
{
    const std::optional<qint64> number = IntegerOf(m_values.value(key));
    // Out-of-range numbers are refused, not cut down: 70000 read as 16 bits gives absent, not
    // 4464.
    if (!number || *number < std::numeric_limits<qint32>::min() || *number > std::numeric_limits<qint32>::max()) {
        return absent;
    }
    return qint32(*number);
}

qint16 PropertyBag::ReadInt16(const QString& key, qint16 absent) const
{
    const std::optional<qint64> number = IntegerOf(m_values.value(key));
    if (!number || *number < std::numeric_limits<qint16>::min() || *number > std::numeric_limits<qint16>::max()) {
        return absent;
    }
    return qint16(*number);
}

bool PropertyBag::ReadBool(const QString& key, bool absent) const
{
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true") {
            return true;
        }
        if (text == u"false") {
            return false;
        }
        return absent;
    }
    const std::optional<qint64> number = IntegerOf(value);
    // Any non-zero number is true, so a stored -1 reads as true.
    return number ? *number != 0 : absent;
}

ColorValue PropertyBag::ReadColor(const QString& key, ColorValue absent) const
{
    // Signed and unsigned forms of a reference meet: -2147483633 and 2147483663 both become
    // 0x8000000F.
    const std::optional<qint64> number = IntegerOf(m_values.value(key));
    if (!number || *number < std::numeric_limits<qint32>::min() || *number > qint64(0xFFFFFFFF)) {
        return absent;
    }
    // Negative 32-bit values are how signed stores keep system colour references.
    return ColorValue(quint64(*number) & 0xFFFFFFFFu);
}

QString PropertyBag::ReadString(const QString& key, const QString& absent) const
{
    const QVariant value = m_values.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : absent;
}

OptionalPicture PropertyBag::ReadPicture(const QString& key) const
{
    const QVariant value = m_values.value(key);
    // Compares the exact type, so a plain image stored under the key is not converted to a
    // picture.
    if (value.metaType() == QMetaType::fromType<ButtonPicture>()) {
        return value.value<ButtonPicture>();
    }
    return std::nullopt;
}

QFont PropertyBag::ReadFont(const QString& key, const QFont& absent) const
{
    const QVariant value = m_values.value(key);
    return value.typeId() == QMetaType::QFont ? value.value<QFont>() : absent;
}
