/*
 * Reads and writes the dealer's data as one group of an ini file, and derives the accent colour
 * and the phone list from the raw texts. One table ties text keys to members, and load and save
 * both walk it, so the two stay in step. The sold days are a number and are handled beside the
 * table in both.
 */
#include "DealerData.h"

#include "settings/IniFile.h"

#include <QRegularExpression>

namespace {

const QString kGroup = QStringLiteral("concesionario");
const QString kDefaultAccent = QStringLiteral("#bb0000");

struct Key
{
    const char* name;
    QString DealerData::*member;
};

// A text member added to the struct is neither read nor written until it has a row here; renaming
// a key leaves the value in existing files unread.
const Key kKeys[] = {
    {"nombre", &DealerData::name},
    {"presentacion", &DealerData::presentation},
    {"direccion", &DealerData::address},
    {"ciudad", &DealerData::city},
    {"telefonos", &DealerData::phones},
    {"whatsapp", &DealerData::whatsapp},
    {"correo", &DealerData::email},
    {"horario", &DealerData::hours},
    {"logo", &DealerData::logo},
    {"color", &DealerData::accentColor},
    {"direccion_publica", &DealerData::publicAddress},
    {"moneda", &DealerData::currency},
};

} // namespace

QString DealerData::accent() const
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString trimmed = accentColor.trimmed();
    return hex.match(trimmed).hasMatch() ? trimmed.toLower() : kDefaultAccent;
}

QStringList DealerData::phoneList() const
{
    static const QRegularExpression separators(QStringLiteral("[,;\\n]"));
    QStringList result;
    for (const QString& phone : phones.split(separators)) {
        if (!phone.trimmed().isEmpty()) {
            result.append(phone.trimmed());
        }
    }
    return result;
}

DealerData DealerData::load(const QString& path, bool* ok)
{
    IniFile file;
    const bool read = file.load(path);
    if (ok != nullptr) {
        *ok = read;
    }
    DealerData data;
    for (const Key& key : kKeys) {
        if (const std::optional<QString> value = file.value(kGroup, QLatin1String(key.name))) {
            data.*key.member = *value;
        }
    }
    // Text that does not parse as an int, or is negative, keeps the default of 7; a larger value
    // is capped, so "9000" gives 3650.
    if (const std::optional<QString> days = file.value(kGroup, QStringLiteral("dias_vendido"))) {
        bool number = false;
        const int value = days->trimmed().toInt(&number);
        if (number && value >= 0) {
            data.soldDays = std::min(value, MaxSoldDays);
        }
    }
    return data;
}

bool DealerData::save(const QString& path) const
{
    IniFile file;
    // The present file is loaded first, so that its other lines survive; a failed read stops here,
    // before anything is written.
    if (!file.load(path)) {
        return false;
    }
    for (const Key& key : kKeys) {
        file.setValue(kGroup, QLatin1String(key.name), this->*key.member);
    }
    file.setValue(kGroup, QStringLiteral("dias_vendido"), QString::number(soldDays));
    return file.save(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
}
