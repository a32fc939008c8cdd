#pragma once

#include <QString>
#include <QStringList>

// Files an interrupted save leaves behind: the hidden temporary copies of the catalog beside it and in the backup
// folder, and the hidden temporary thumbnails in the photo folder. Only to be removed while the catalog lock is
// held, since another running program's save-in-progress looks the same.
namespace SaveLeftovers {

// The leftovers there are now, for catalogPath and photoFolder.
QStringList find(const QString& catalogPath, const QString& photoFolder);
// Removes them; returns the paths that were removed.
QStringList remove(const QString& catalogPath, const QString& photoFolder);

} // namespace SaveLeftovers
