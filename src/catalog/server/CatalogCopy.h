#pragma once

#include <QString>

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

// Copies every record of the catalog file, in order, and every photo file of its jpg folder into the server's
// catalog, in one transaction. Refused, with nothing written, when the server's catalog is not empty or the file
// does not load.
Result fileToServer(const QString& catalogFile, ServerCatalog& server);

// Writes the server's catalog as a new catalog file with its photos in the jpg folder beside it, a catalog the
// program opens. Refused when the file exists already (nothing is overwritten); a photo file already in that jpg
// folder with other bytes is kept, and said so.
Result serverToFile(ServerCatalog& server, const QString& catalogFile);

} // namespace CatalogCopy
