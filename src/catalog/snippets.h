#pragma once

#include <QString>

// Small file helpers. None of them throws or reports an error. (The photo folder's own file work is PhotoFolder's.)

// True when the path names an existing plain file that is not hidden (folders are false).
bool FileExists(const QString& path);
