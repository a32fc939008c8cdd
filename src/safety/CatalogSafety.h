#pragma once

#include "BackupFolder.h"
#include "DiskStamp.h"
#include "SaveGuard.h"

#include <QObject>

#include <functional>

class CatalogSession;

// Guards every save of the session: asks before overwriting a catalog file that changed on disk since it was
// opened or last saved (a file that is gone is simply written again), and keeps the file about to be replaced in the
// backup folder. A backup that cannot be made does not stop the save; it is reported once per instance (once per
// program run).
class CatalogSafety : public QObject, public SaveGuard
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Asked when the file changed on disk; true overwrites it. Unset: the save goes on.
        std::function<bool(const QString& catalogPath)> confirmOverwrite;
        // Told, once, that backups cannot be made and why.
        std::function<void(const QString& text)> warn;
    };

    // Installs itself as the session's save guard (and removes itself again when destroyed).
    // keep: how many backups to keep (0: none made). clock: the time of a backup (default: the system clock).
    CatalogSafety(CatalogSession& session,
                  Hooks hooks,
                  int keep = BackupFolder::DefaultKeep,
                  BackupFolder::Clock clock = {});
    ~CatalogSafety() override;

    bool beforeSave(const QString& catalogPath) override;

    // Whether the catalog file differs from what was last opened or saved (false before the first open).
    bool changedOnDisk() const;
    // The backup folder of the open catalog.
    BackupFolder backups() const;
    // Replaces the catalog file by backup copy backupPath, the current file kept first (BackupFolder::restore).
    // The session still holds the old document: reopen it afterwards.
    BackupFolder::Result restore(const QString& backupPath);

    // "respaldos/cantidad" of the settings file iniFile: the default when missing, negative or not a number.
    static int keepSetting(const QString& iniFile);

private:
    void stamp();

    CatalogSession& m_session;
    Hooks m_hooks;
    int m_keep;
    BackupFolder::Clock m_clock;
    DiskStamp m_stamp;
    bool m_warned = false;
};
