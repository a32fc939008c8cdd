#pragma once

#include "SiteBuilder.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

// Writes the site's files into its folder, touching only files whose bytes changed, and removes the pages the site
// no longer has. It writes nothing outside the folder: every path is checked, links inside the folder are replaced
// rather than followed, and only files it wrote itself (listed in the folder's ".tesmar-sitio") are ever removed.
class SiteWriter
{
public:
    explicit SiteWriter(QString folder);

    struct Result
    {
        bool ok = true;
        // Why the folder could not be written, in Spanish; empty when ok.
        QString error;
        int written = 0;
        int removed = 0;
        explicit operator bool() const { return ok; }
    };

    // Makes the folder hold exactly these files: the first time (or after a failure) by comparing with what is on
    // the disk; later by writing only what changes names.
    Result write(const SiteFiles& files, const SiteChanges& changes);

    // Where the pages find the photos from the disk: "img" in the folder becomes a link to photoFolder (a
    // relative one, so the catalog's folder can move). An "img" that is a real folder is left alone. False when
    // the link could not be made.
    bool linkPhotos(const QString& photoFolder);
    // Or: copies the named photos from photoFolder into the folder's img/ (only those missing or changed), so the
    // folder stands on its own. A name may lie in sub-folders ("galeria/480/x.jpg"), which are made alike. False, with a Spanish reason in error, when one could not be copied.
    bool copyPhotos(const QString& photoFolder, const QStringList& names, QString& error);

    // Whether a path given by the builder may be written: relative, made of plain name characters, no "." or ".."
    // parts, at most one folder deep.
    static bool isSafePath(const QString& path);

    const QString& folder() const { return m_folder; }

    // What the folder's list says of a file the writer wrote: its size and modification time on the disk right
    // after, and a hash of its bytes. A file whose size and time are still these holds those bytes, so a first
    // write after a start compares hashes, not the disk's contents.
    struct Stamp
    {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since the epoch
        quint64 hash = 0;
        bool operator==(const Stamp&) const = default;
    };
    // The hash a stamp keeps of a file's bytes.
    static quint64 contentHash(QByteArrayView bytes);

private:
    Result writeAll(const SiteFiles& files);
    bool writeFile(const QString& path, const QByteArray& bytes, QString& error);
    // The file's stamp now (size -1 when it is not a plain file); folder: an open descriptor of the folder, or -1.
    Stamp stampOnDisk(const QString& path, quint64 hash, int folder = -1) const;
    void loadManifest();
    bool saveManifest(const SiteFiles& files, QString& error);

    QString m_folder;
    // Whether the folder is known to hold the files of the last write.
    bool m_inStep = false;
    // The stamps of the files of the last write (or of the folder's list, before the first).
    QHash<QString, Stamp> m_stamps;
};
