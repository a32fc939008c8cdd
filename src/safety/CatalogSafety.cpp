#include "CatalogSafety.h"

#include "CatalogSession.h"

#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <utility>

CatalogSafety::CatalogSafety(CatalogSession& session, Hooks hooks, int keep, BackupFolder::Clock clock)
    : m_session(session)
    , m_hooks(std::move(hooks))
    , m_keep(keep)
    , m_clock(std::move(clock))
{
    m_session.setSaveGuard(this);
    connect(&m_session, &CatalogSession::reloaded, this, &CatalogSafety::stamp);
    connect(&m_session, &CatalogSession::saved, this, &CatalogSafety::stamp);
    if (!m_session.CatalogPath.isEmpty()) {
        stamp();
    }
}

CatalogSafety::~CatalogSafety()
{
    m_session.setSaveGuard(nullptr);
}

void CatalogSafety::stamp()
{
    m_stamp = DiskStamp::of(m_session.CatalogPath);
}

bool CatalogSafety::changedOnDisk() const
{
    return m_stamp.isTaken() && !m_stamp.stillMatches(m_session.CatalogPath);
}

BackupFolder CatalogSafety::backups() const
{
    return BackupFolder(m_session.CatalogPath, m_keep, m_clock);
}

bool CatalogSafety::beforeSave(const QString& catalogPath)
{
    // A file that is gone has nothing to overwrite: the save just puts it back.
    const bool changed = m_stamp.isTaken() && QFileInfo::exists(catalogPath) && !m_stamp.stillMatches(catalogPath);
    if (changed && m_hooks.confirmOverwrite && !m_hooks.confirmOverwrite(catalogPath)) {
        return false;
    }
    // The other program's version is about to be overwritten: keep it even when the last backup is recent.
    const BackupFolder::Result kept = BackupFolder(catalogPath, m_keep, m_clock).backUp(changed);
    if (!kept && !m_warned) {
        m_warned = true;
        if (m_hooks.warn) {
            m_hooks.warn(kept.error);
        }
    }
    return true;
}

BackupFolder::Result CatalogSafety::restore(const QString& backupPath)
{
    return backups().restore(backupPath);
}

int CatalogSafety::keepSetting(const QString& iniFile)
{
    const QSettings settings(iniFile, QSettings::IniFormat);
    bool ok = false;
    const int keep = settings.value(QStringLiteral("respaldos/cantidad")).toInt(&ok);
    if (!ok || keep < 0) {
        return BackupFolder::DefaultKeep;
    }
    // More copies than this only fill the disk with a list nobody can read.
    return std::min(keep, 1000);
}
