#include "CatalogPaths.h"

#include <QDir>

namespace CatalogPaths {

QString catalogFile(const QString& programFolder)
{
    return programFolder + QDir::separator() + QStringLiteral("tesmar.xml");
}

QString photoFolder(const QString& programFolder)
{
    return photoFolderToCreate(programFolder) + QDir::separator();
}

QString photoFolderToCreate(const QString& programFolder)
{
    return programFolder + QDir::separator() + QStringLiteral("jpg");
}

bool isBareFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..") {
        return false;
    }
    // Both separators are refused whatever the platform: the catalog may have been written on another system.
    if (name.contains(u'/') || name.contains(u'\\')) {
        return false;
    }
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter()) {
        return false;
    }
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return !QDir::isAbsolutePath(name);
}

std::optional<QString> photoFile(const QString& programFolder, const QString& name)
{
    if (!isBareFileName(name)) {
        return std::nullopt;
    }
    return photoFolder(programFolder) + name;
}

} // namespace CatalogPaths
