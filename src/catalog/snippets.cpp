#include "snippets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool FolderExists(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (path.endsWith(QDir::separator())) {
        return info.isDir();
    }
    return info.exists();
}

bool FileExists(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QDir::separator())) {
        return false;
    }
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

QString FileNameFromPath(const QString& path)
{
    return path.section(QDir::separator(), -1);
}

void DeleteFileIfExists(const QString& path)
{
    if (FileExists(path)) {
        QFile::remove(path);
    }
}
