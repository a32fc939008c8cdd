#pragma once

#include <QString>

#include <optional>

// Where the catalog and its photos live: beside the program.
namespace CatalogPaths {

// program folder + separator + "tesmar.xml".
QString catalogFile(const QString& programFolder);
// program folder + separator + "jpg" + separator (the form used to test for it and to build file paths).
QString photoFolder(const QString& programFolder);
// program folder + separator + "jpg" (the form used to create it).
QString photoFolderToCreate(const QString& programFolder);
// True when the name can safely be joined to the photo folder: not empty, not "." or "..", no path
// separator ('/' or '\'), no drive prefix, not absolute and no control characters.
bool isBareFileName(const QString& name);
// The photo's path in the photo folder; nullopt when the name is not a bare file name (it names no photo).
std::optional<QString> photoFile(const QString& programFolder, const QString& name);

} // namespace CatalogPaths
