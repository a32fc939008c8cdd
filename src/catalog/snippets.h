#pragma once

#include <QString>

// Small file helpers. None of them throws or reports an error.

// True when the path names an existing folder or file. A path ending in the separator is true only for an
// existing folder.
bool FolderExists(const QString& path);
// True when the path names an existing plain file that is not hidden (folders are false).
bool FileExists(const QString& path);
// The last element of the path split at the native separator (the whole text when it holds none).
QString FileNameFromPath(const QString& path);
// Deletes the file when FileExists is true for it; every failure is ignored and a folder is never touched.
void DeleteFileIfExists(const QString& path);
