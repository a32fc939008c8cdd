/*
 * Answers from the file's metadata alone; the file itself is not opened.
 */
#include "snippets.h"

#include <QDir>
#include <QFileInfo>

bool FileExists(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QDir::separator())) {
        return false;
    }
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}
