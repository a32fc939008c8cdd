#pragma once

#include <QByteArray>
#include <QString>

// What a file held at one moment: whether it existed, its size and a digest of its bytes. A file touched or
// rewritten with the same bytes counts as unchanged.
class DiskStamp
{
public:
    // An empty stamp: taken of nothing.
    DiskStamp() = default;
    // The stamp of the file at path now (a missing or unreadable file gives a stamp of "absent").
    static DiskStamp of(const QString& path);

    bool isTaken() const { return m_taken; }
    bool exists() const { return m_exists; }
    // False when either stamp was never taken; otherwise whether both saw the same bytes (or both no file).
    bool sameAs(const DiskStamp& other) const;
    // Whether the file at path still holds what this stamp saw. Reads the file only when its size is the same.
    bool stillMatches(const QString& path) const;

private:
    bool m_taken = false;
    bool m_exists = false;
    qint64 m_size = -1;
    QByteArray m_digest;
};
