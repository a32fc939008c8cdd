#pragma once

#include <QString>

// An export must never take the place of the catalog or of its photos.
namespace CatalogGuard {

// Why the target may not be written: it is the catalog file, or a file in the photo folder beside it (links
// followed). Empty when it may.
QString refusal(const QString& target, const QString& catalogFile);

} // namespace CatalogGuard
