/*
 * Keeps numbered copies of the catalog file in a folder beside it, and can put one of them back. A
 * copy's file name carries its time and a running number, and copies() rebuilds the order from
 * those names on each call, so no index is stored. backUp and restore both go through makeCopy,
 * which decides whether a copy is due, writes it and, for backUp only, prunes the oldest ones.
 * restore first checks the chosen copy, then saves the current catalog, and only then overwrites
 * it.
 */
#include "BackupFolder.h"

#include "AtomicFile.h"
#include "CGoXML.h"
#include "RaisedError.h"
#include "VehicleCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Must agree with the first group of the pattern in copyName: makeCopy writes the time with this
// format and timeOfName reads it back.
const QString NameFormat = QStringLiteral("yyyyMMdd-HHmmss");

const QRegularExpression& copyName()
{
    // Group 1 is the time, group 2 a same-second counter, group 3 the running number; a name has
    // at most one of the last two. tesmar-20240131-235959-n000012.xml gives number 12, while
    // tesmar-20240131-235959-2.xml gives counter 2. The digit limits keep both values within int
    // and qint64.
    static const QRegularExpression pattern(
        QStringLiteral("^tesmar-(\\d{8}-\\d{6})(?:-(\\d{1,4})|-n(\\d{1,15}))?\\.xml$"));
    return pattern;
}

// An empty file gives an empty array, while nullopt means it could not be read; callers rely on
// the difference.
std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // QFile::readAll has no failure result of its own, so a read broken off halfway shows only in
    // error().
    if (file.error() != QFile::NoError) {
        return std::nullopt;
    }
    return bytes;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // The chain stops at the first failure, so commit is reached only after the whole content has
    // been written.
    AtomicFile file(path);
    return file.open() && file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.commit();
}

} // namespace

BackupFolder::BackupFolder(QString catalogPath, int keep, Clock clock)
    : m_catalogPath(std::move(catalogPath))
    , m_keep(std::max(keep, 0))
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        m_clock = [] { return QDateTime::currentDateTime(); };
    }
}

QString BackupFolder::folder() const
{
    return QFileInfo(m_catalogPath).dir().filePath(QStringLiteral("respaldos"));
}

QDateTime BackupFolder::timeOfName(const QString& fileName)
{
    const QRegularExpressionMatch match = copyName().match(fileName);
    if (!match.hasMatch()) {
        return {};
    }
    // Digits that fit the pattern can still be no date, such as 20240231-120000; the result is
    // then invalid and copies() leaves the file out.
    return QDateTime::fromString(match.captured(1), NameFormat);
}

QList<BackupFolder::Named> BackupFolder::copies() const
{
    QList<Named> found;
    const QDir dir(folder());
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("tesmar-*.xml")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = copyName().match(info.fileName());
        const QDateTime taken = timeOfName(info.fileName());
        if (!taken.isValid()) {
            continue;
        }
        // A name without a counter is the first of its second. One without a running number gets 0
        // from the empty capture, so it sorts before the numbered copies, which start at 1.
        const int sameSecond = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
        found.push_back({info.filePath(), taken, match.captured(3).toLongLong(), sameSecond});
    }
    // Oldest first, and the number outranks the time, so a clock set back can't reorder numbered
    // copies. makeCopy takes the newest from the back and prune deletes from the front.
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        if (a.number != b.number) {
            return a.number < b.number;
        }
        return a.taken != b.taken ? a.taken < b.taken : a.sameSecond < b.sameSecond;
    });
    return found;
}

BackupFolder::Result BackupFolder::backUp(bool force)
{
    return makeCopy(force, true);
}

// With honourKeep false, as restore calls it, a copy is made even when keep is 0 and no older copy
// is deleted, so the one being restored stays. force lifts only the sixty-second rule, not the
// check for identical content.
BackupFolder::Result BackupFolder::makeCopy(bool force, bool honourKeep)
{
    if (honourKeep && m_keep == 0) {
        return {Status::Off, {}, {}};
    }
    if (!QFileInfo::exists(m_catalogPath)) {
        return {Status::NotNeeded, {}, {}};
    }
    // The same bytes in memory are compared and later written, so a change to the catalog
    // meanwhile can't produce a mixed copy.
    const std::optional<QByteArray> current = readAll(m_catalogPath);
    if (!current) {
        return {Status::Failed, {}, QStringLiteral("No se pudo leer el archivo %1.").arg(m_catalogPath)};
    }
    const QString where = folder();
    if (!QDir().mkpath(where) || !QFileInfo(where).isDir()) {
        return {Status::Failed, {}, QStringLiteral("No se pudo crear la carpeta de respaldos %1.").arg(where)};
    }

    const QDateTime now = m_clock();
    const QList<Named> existing = copies();
    if (!existing.isEmpty()) {
        const Named& newest = existing.back();
        // Comparing sizes first spares reading a copy that can't match. If the newest copy can't
        // be read, the comparison fails and a new one is made.
        if (QFileInfo(newest.path).size() == current->size() && readAll(newest.path) == current) {
            return {Status::NotNeeded, newest.path, {}};
        }
        // The newest copy is the last one made, whatever its time says; a clock set back since then gives a
        // negative age, which is no reason to skip a copy.
        const qint64 age = newest.taken.secsTo(now);
        // A copy 59 seconds old blocks an unforced one; at 60 seconds a new one is made.
        if (!force && age >= 0 && age < 60) {
            return {Status::NotNeeded, {}, {}};
        }
    }

    const QString stem = QStringLiteral("tesmar-") + now.toString(NameFormat) + QStringLiteral("-n");
    // The list is sorted by number, so its last entry holds the highest.
    const qint64 first = existing.isEmpty() ? 1 : existing.back().number + 1;
    QString path;
    // Only a file put there by hand can hold the number already.
    for (qint64 number = first; number < first + 100; ++number) {
        path = QDir(where).filePath(stem + QStringLiteral("%1.xml").arg(number, 6, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path)) {
            break;
        }
    }
    // If all hundred names were taken, path still names an existing file; failing here keeps it
    // from being overwritten.
    if (QFileInfo::exists(path) || !writeWhole(path, *current)) {
        return {Status::Failed, {}, QStringLiteral("No se pudo escribir la copia %1.").arg(path)};
    }
    // A copy is no easier to read for others than the catalog itself.
    QFile::setPermissions(path, QFile::permissions(m_catalogPath));
    if (honourKeep) {
        prune(path);
    }
    return {Status::Made, path, {}};
}

void BackupFolder::prune(const QString& justMade)
{
    QList<Named> existing = copies();
    // The copy just made holds the version the save replaces: it stays whatever the order says.
    existing.removeIf([&justMade](const Named& copy) { return copy.path == justMade; });
    // The new copy takes one of the places: with keep 3 and five others, the three oldest go and
    // two stay. takeFirst shortens the list even if the file can't be deleted, so the loop ends.
    while (existing.size() > std::max(m_keep - 1, 0)) {
        QFile::remove(existing.takeFirst().path);
    }
}

QList<BackupFolder::Entry> BackupFolder::list() const
{
    QList<Entry> entries;
    const QList<Named> existing = copies();
    for (auto it = existing.rbegin(); it != existing.rend(); ++it) {
        entries.push_back({it->path, it->taken, QFileInfo(it->path).size(), vehiclesIn(it->path)});
    }
    return entries;
}

// Returns -1 for a file that doesn't open as a document with exactly one Catalogo root. Zero is a
// valid count, which is why restore refuses only negative values.
int BackupFolder::vehiclesIn(const QString& path)
{
    try {
        CGoXML doc(nullptr, {}, QFileInfo(path).absolutePath());
        doc.Initialize(99);
        if (!doc.OpenFromFile(path, false) || doc.NodeCount(QStringLiteral("/Catalogo")) != 1) {
            return -1;
        }
        return VehicleCatalog(doc).count();
    } catch (const RaisedError&) {
        return -1;
    }
}

BackupFolder::Result BackupFolder::restore(const QString& backupPath)
{
    const std::optional<QByteArray> chosen = readAll(backupPath);
    if (!chosen || vehiclesIn(backupPath) < 0) {
        return {Status::Failed,
                {},
                QStringLiteral("La copia %1 está dañada o no se puede leer; no se restauró nada.").arg(backupPath)};
    }
    // Saved before the catalog is overwritten, so that the replaced version can be brought back; a
    // failure here leaves the catalog untouched.
    const Result kept = makeCopy(true, false);
    if (!kept) {
        return {Status::Failed, {}, kept.error + QStringLiteral(" No se restauró nada.")};
    }
    if (!writeWhole(m_catalogPath, *chosen)) {
        return {Status::Failed,
                {},
                QStringLiteral("No se pudo escribir el archivo %1; quedó como estaba.").arg(m_catalogPath)};
    }
    return {Status::Made, kept.path, {}};
}
