#pragma once

#include <QString>

#include <functional>

class ServerCatalog;

// Moves a whole catalog between a tesmar.xml (with its jpg folder beside it) and a server.
namespace CatalogCopy {

struct Result
{
    bool ok = false;
    // One Spanish line: what was copied, or why nothing was.
    QString message;

    explicit operator bool() const { return ok; }
};

// Told how much of the copy is done (vehicles and photos, out of total) as it goes on; false cancels it.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// Copies every record of the catalog file, in order, and every photo file of its jpg folder into the server's
// catalog, in one transaction. Refused, with nothing written, when the server's catalog is not empty or the file
// does not load, or cancelled through progress.
Result fileToServer(const QString& catalogFile, ServerCatalog& server, const Progress& progress = {});

// Writes the server's catalog as a new catalog file with its photos in the jpg folder beside it, a catalog the
// program opens. Refused when the file exists already (nothing is overwritten); a photo file already in that jpg
// folder with other bytes is kept, and said so. Cancelled through progress, the photos it had written are removed
// and no catalog file is written.
Result serverToFile(ServerCatalog& server, const QString& catalogFile, const Progress& progress = {});

} // namespace CatalogCopy
