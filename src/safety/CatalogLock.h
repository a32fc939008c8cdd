#pragma once

#include <QString>

#include <memory>

class QLockFile;

// Keeps a second copy of the program off an open catalog: a lock file beside the catalog, held while this object
// lives. A lock left by a process that no longer runs (killed, or from before a restart) is taken over.
class CatalogLock
{
public:
    // catalogPath: the catalog file; the lock is ".<name>.lock" in its folder.
    explicit CatalogLock(const QString& catalogPath);
    ~CatalogLock();
    CatalogLock(const CatalogLock&) = delete;
    CatalogLock& operator=(const CatalogLock&) = delete;

    enum class Status
    {
        Held,
        // Another running program holds it.
        HeldElsewhere,
        // The lock file cannot be made (folder not writable, missing, full disk).
        Unavailable,
    };
    // Takes the lock; a missing folder is not created (Unavailable). Returns Held when it is now ours.
    Status acquire();
    bool isHeld() const;
    QString lockPath() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
