#pragma once

#include <QDate>
#include <QHash>
#include <QString>

// The day each sold vehicle was first seen sold, by its page's slug, which decides how long it stays on the web
// site marked "Vendido". The catalog has no date of sale, so the program keeps one in a small file beside it
// (sitio-vendidos.txt: one "slug<TAB>yyyy-MM-dd" per line).
class SoldMemory
{
public:
    static QString fileName() { return QStringLiteral("sitio-vendidos.txt"); }

    // Reads the file; a missing or unreadable file, or a bad line, gives no dates for those vehicles.
    static SoldMemory load(const QString& path);
    // Writes the file through a temporary one; false when it could not be written.
    bool save(const QString& path) const;

    // The day slug was first seen sold; nothing when it is not known.
    std::optional<QDate> since(const QString& slug) const;
    // Records today for a slug seen sold that has no date yet; forgets slugs not in soldNow (sold no more, or
    // gone). True when something changed.
    bool update(const QHash<QString, bool>& soldNow, const QDate& today);

private:
    QHash<QString, QDate> m_since;
};
