#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Replaces a file all at once: the new content goes to a temporary file in the
// same folder, which commit() flushes to disk and renames over the target. Until
// then, and whenever something fails, the target stays exactly as it was and the
// temporary file is removed. The new file keeps the replaced one's permission
// bits (and owner, where allowed); a symbolic link is followed, not replaced.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False when the target is a folder, when its permission bits forbid this user
    // to write it (even the superuser), or when the folder cannot take a file.
    bool open();
    // Appends to the temporary file. False on a write error (disk full...).
    bool write(const char* data, std::size_t size);
    // Flushes, then puts the new content in the target's place. False when anything failed.
    bool commit();

private:
    QString m_path;
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
};
