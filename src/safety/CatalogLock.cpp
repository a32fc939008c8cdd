#include "CatalogLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

CatalogLock::CatalogLock(const QString& catalogPath)
{
    const QFileInfo catalog(catalogPath);
    m_path = catalog.dir().filePath(QLatin1Char('.') + catalog.fileName() + QStringLiteral(".lock"));
}

CatalogLock::~CatalogLock() = default;

CatalogLock::Status CatalogLock::acquire()
{
    if (isHeld()) {
        return Status::Held;
    }
    m_lock = std::make_unique<QLockFile>(m_path);
    // The program holds the lock for hours: only a dead holder makes it stale, never its age.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        return Status::Held;
    }
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    return error == QLockFile::LockFailedError ? Status::HeldElsewhere : Status::Unavailable;
}

bool CatalogLock::isHeld() const
{
    return m_lock && m_lock->isLocked();
}
