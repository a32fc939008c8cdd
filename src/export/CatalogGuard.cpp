/*
 * Compares an export target with the catalog file and its jpg folder as resolved path text. All
 * three go through the same resolution, so a relative or linked path still matches. The first
 * match gives the message, and an empty string means no conflict.
 */
#include "CatalogGuard.h"

#include <QDir>
#include <QFileInfo>

namespace CatalogGuard {

namespace {

// The path with every link and "." or ".." resolved, as far as it exists; the rest appended as given.
QString resolved(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList tail;
    // canonicalFilePath is empty for a missing path, so missing names are set aside first: with
    // /a/link pointing to /b, /a/link/new.csv gives /b/new.csv.
    while (!info.exists() && !info.isRoot() && !info.fileName().isEmpty()) {
        tail.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString base = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString& part : tail) {
        base = QDir(base).filePath(part);
    }
    return base;
}

} // namespace

QString refusal(const QString& target, const QString& catalogFile)
{
    if (target.isEmpty() || catalogFile.isEmpty()) {
        return QString();
    }
    const QString to = resolved(target);
    const QString catalog = resolved(catalogFile);
    const QString photos = resolved(QDir(QFileInfo(catalogFile).absolutePath()).filePath(QStringLiteral("jpg")));
    if (to == catalog) {
        return QStringLiteral("«%1» es el catálogo mismo: elija otro nombre para el archivo exportado.")
            .arg(QDir::toNativeSeparators(target));
    }
    // The added slash keeps a sibling such as jpg2 from matching.
    if (to.startsWith(photos + u'/')) {
        return QStringLiteral("«%1» está en la carpeta de fotos del catálogo: elija otra carpeta para el archivo "
                              "exportado.")
            .arg(QDir::toNativeSeparators(target));
    }
    return QString();
}

} // namespace CatalogGuard
