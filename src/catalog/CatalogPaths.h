#pragma once

#include <QString>

// Where the catalog lives: beside the program.
namespace CatalogPaths {

// program folder + separator + "tesmar.xml".
QString catalogFile(const QString& programFolder);

} // namespace CatalogPaths
