#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The earlier versions of the catalog, kept as "respaldos/tesmar-AAAAMMDD-HHMMSS-nNNNNNN.xml" beside it: the local
// time of the copy, then its number, one more than the newest copy's. Copies are ordered by that number, never by the
// time, which goes back when the clock is set back. Copies made before they were numbered
// ("tesmar-AAAAMMDD-HHMMSS.xml", "-2", "-3"… within one second) count as older than every numbered one, ordered by
// their time. Files of other names in that folder are never touched.
class BackupFolder
{
public:
    using Clock = std::function<QDateTime()>;
    // How many copies are kept when the settings say nothing.
    static constexpr int DefaultKeep = 30;

    // catalogPath: the catalog file. keep: how many copies to keep, the newest; 0 keeps none and makes none.
    // clock: the time of a new copy (default: the system clock).
    explicit BackupFolder(QString catalogPath, int keep = DefaultKeep, Clock clock = {});

    // "respaldos" beside the catalog file.
    QString folder() const;
    int keep() const { return m_keep; }

    enum class Status
    {
        Made,
        // Nothing to copy (no file), or a copy is not needed: the newest copy holds the same bytes, or it is less
        // than a minute old.
        NotNeeded,
        // Backups are turned off (keep 0).
        Off,
        Failed,
    };
    struct Result
    {
        Status status = Status::NotNeeded;
        // The copy made (Made).
        QString path;
        // Why it failed (Failed), in Spanish.
        QString error;
        explicit operator bool() const { return status != Status::Failed; }
    };

    // Copies the catalog file into the folder, unless the newest copy is the same file or, unless force, was taken
    // less than a minute before now; then deletes the oldest copies beyond keep(), never the one just made. The copy
    // appears whole or not at all.
    Result backUp(bool force = false);

    struct Entry
    {
        QString path;
        // The time in the file name.
        QDateTime taken;
        qint64 size = 0;
        // Vehicles in the copy; -1 when it is not a catalog that opens.
        int vehicles = -1;
        bool readable() const { return vehicles >= 0; }
    };
    // Every copy in the folder, newest first, each opened to count its vehicles.
    QList<Entry> list() const;

    // Puts copy backupPath in the catalog's place: the current file is copied into the folder first (even when
    // backups are off or the last copy is recent), then the copy's bytes replace the catalog file all at once.
    // Fails, changing nothing, when the copy does not open as a catalog or the current file cannot be kept.
    Result restore(const QString& backupPath);

    // Vehicles in the catalog file at path; -1 when it does not open as a catalog.
    static int vehiclesIn(const QString& path);
    // The time a copy's file name carries; invalid for a name that is not a copy's.
    static QDateTime timeOfName(const QString& fileName);

private:
    struct Named
    {
        QString path;
        QDateTime taken;
        // The copy's number; 0 for a copy made before copies were numbered.
        qint64 number = 0;
        // The "-2", "-3"… of an unnumbered copy made within the same second as another.
        int sameSecond = 1;
    };
    // Oldest first.
    QList<Named> copies() const;
    Result makeCopy(bool force, bool honourKeep);
    void prune(const QString& justMade);

    QString m_catalogPath;
    int m_keep;
    Clock m_clock;
};
