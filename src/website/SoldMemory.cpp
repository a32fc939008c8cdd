/*
 * Remembers a date per slug in a small text file, so that a state seen today can be dated on later
 * runs. The caller loads the dates, passes the current state to the update, and saves when that
 * reports a change; nothing is saved by itself.
 */
#include "SoldMemory.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

SoldMemory SoldMemory::load(const QString& path)
{
    SoldMemory memory;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return memory;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split('\t');
        if (parts.size() != 2) {
            continue;
        }
        const QDate date = QDate::fromString(QString::fromUtf8(parts[1]), Qt::ISODate);
        if (date.isValid() && !parts[0].isEmpty()) {
            // When a slug appears twice, the later line wins.
            memory.m_since.insert(QString::fromUtf8(parts[0]), date);
        }
    }
    return memory;
}

bool SoldMemory::save(const QString& path) const
{
    // QHash has no fixed order, so sorting makes the same dates give the same file.
    QStringList slugs = m_since.keys();
    std::sort(slugs.begin(), slugs.end());
    QByteArray text;
    for (const QString& slug : slugs) {
        text += slug.toUtf8() + '\t' + m_since.value(slug).toString(Qt::ISODate).toUtf8() + '\n';
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

std::optional<QDate> SoldMemory::since(const QString& slug) const
{
    const auto found = m_since.constFind(slug);
    if (found == m_since.cend()) {
        return std::nullopt;
    }
    return *found;
}

bool SoldMemory::update(const QHash<QString, bool>& soldNow, const QDate& today)
{
    bool changed = false;
    // Forgetting comes first. A vehicle sold, put back on sale and sold again gets a new date,
    // provided an update ran in between.
    for (auto it = m_since.begin(); it != m_since.end();) {
        if (!soldNow.value(it.key(), false)) {
            it = m_since.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (auto it = soldNow.cbegin(); it != soldNow.cend(); ++it) {
        // A slug that already has a date keeps it, so repeated updates do not move the day
        // forward.
        if (it.value() && !m_since.contains(it.key())) {
            m_since.insert(it.key(), today);
            changed = true;
        }
    }
    return changed;
}
