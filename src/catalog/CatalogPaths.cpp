/*
 * Builds the catalog's path by joining text, without touching the disk.
 */
#include "CatalogPaths.h"

#include <QDir>

namespace CatalogPaths {

QString catalogFile(const QString& programFolder)
{
    return programFolder + QDir::separator() + QStringLiteral("tesmar.xml");
}

} // namespace CatalogPaths
