#pragma once

#include "PublishPlanner.h"

#include <QList>
#include <QString>
#include <QStringList>

// The dealer's web site as built on the computer, for a run to publish beside the catalog.
struct SiteUpload
{
    // The local folder holding the files.
    QString folder;
    // Each file by its path under the folder ("index.html", "vehiculo/renault-clio-7.html"), size and SHA-256.
    QList<PhotoFile> files;
    // The paths of the pages and lists that link the others (the index pages, the sitemap): they go up after
    // the pages they link, "index.html" last of all.
    QStringList indexes;
    // Why the site could not be built, in Spanish; nothing is sent then.
    QString error;
};
