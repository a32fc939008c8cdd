#include "SaveLeftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void collect(QStringList& found, const QString& folder, const QString& pattern)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList({pattern}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        found.push_back(entry.filePath());
    }
}

} // namespace

QStringList SaveLeftovers::find(const QString& catalogPath, const QString& photoFolder)
{
    QStringList found;
    const QFileInfo catalog(catalogPath);
    // The atomic writer's temporary file: "." + target name + ".tmp" + random suffix, beside the target.
    const QString catalogTemp = QLatin1Char('.') + catalog.fileName() + QStringLiteral(".tmp");
    collect(found, catalog.absolutePath(), catalogTemp + QLatin1Char('*'));
    // The same writer's, for the copies in the backup folder.
    collect(found, catalog.dir().filePath(QStringLiteral("respaldos")), QStringLiteral(".tesmar-*.xml.tmp*"));
    // The thumbnail writer's: ".tesmar-" + random hex + ".tmp".
    collect(found, photoFolder, QStringLiteral(".tesmar-*.tmp"));
    return found;
}

QStringList SaveLeftovers::remove(const QString& catalogPath, const QString& photoFolder)
{
    QStringList removed;
    for (const QString& path : find(catalogPath, photoFolder)) {
        if (QFile::remove(path)) {
            removed.push_back(path);
        }
    }
    return removed;
}
