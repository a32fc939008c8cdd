#pragma once

class QString;

// Consulted by CatalogSession::save() once the document is known to be savable and before the catalog file is
// replaced: it may keep a copy of the file about to be replaced, or stop the save.
class SaveGuard
{
public:
    virtual ~SaveGuard() = default;
    // catalogPath: the file the save is about to replace. Returns false to stop the save (the file stays as it is).
    virtual bool beforeSave(const QString& catalogPath) = 0;
};
