#include "SampleCatalog.h"

#include "CatalogPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

SampleCatalog::Result failure(const QString& what, const QString& path)
{
    return {SampleCatalog::Status::Failed, what + QStringLiteral(": ") + QDir::toNativeSeparators(path)};
}

// Copies keep the source's mode; the operator's copies must be writable whatever the installed files' mode is.
bool copyWritable(const QString& from, const QString& to)
{
    return QFile::copy(from, to) &&
           QFile::setPermissions(to, QFile::permissions(to) | QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

SampleCatalog::Result SampleCatalog::copy(const QString& sampleFolder, const QString& targetFolder)
{
    const QString catalog = CatalogPaths::catalogFile(targetFolder);
    if (QFileInfo::exists(catalog)) {
        return {Status::CatalogExists, QString()};
    }
    const QString sampleCatalog = CatalogPaths::catalogFile(sampleFolder);
    if (!QFileInfo(sampleCatalog).isFile()) {
        return failure(QStringLiteral("No se encontró el catálogo de muestra"), sampleCatalog);
    }
    const QDir samplePhotos(QDir(sampleFolder).filePath(QStringLiteral("jpg")));
    const QDir photos(QDir(targetFolder).filePath(QStringLiteral("jpg")));
    if (!QDir().mkpath(photos.path())) {
        return failure(QStringLiteral("No se pudo crear la carpeta"), photos.path());
    }
    for (const QFileInfo& photo : samplePhotos.entryInfoList(QDir::Files)) {
        const QString target = photos.filePath(photo.fileName());
        // A photo of the same name is kept: the operator's file wins over the sample's.
        if (!QFileInfo::exists(target) && !copyWritable(photo.filePath(), target)) {
            return failure(QStringLiteral("No se pudo copiar la foto"), target);
        }
    }
    // The catalog last: a copy cut short leaves no catalog, and the next start completes it.
    if (!copyWritable(sampleCatalog, catalog)) {
        return failure(QStringLiteral("No se pudo copiar el catálogo"), catalog);
    }
    return {Status::Copied, QString()};
}
