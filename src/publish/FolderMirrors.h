#pragma once

#include "PublishPlanner.h"
#include "transport/FtpClient.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct SiteUpload;

// Folders a run publishes besides the catalog and the photos, each local folder into a remote folder of its own,
// changes only: the gallery (jpg/galeria to img/galeria, its previews jpg/galeria/480 to img/galeria/480, so a
// picture's path under img/ is its path under jpg/) and the web site (its files beside the catalog, its vehicle
// pages in vehiculo/). Each remote folder keeps a manifest (PublishPlanner::ManifestName) as the photo folder does.
//
// A run reads what the server holds (read), sends the files stage by stage (send: new files under their own
// names, changed ones under a temporary name renamed over the old one), deletes what the computer no longer has
// (deleteStale: in the gallery every photo the server lists, in the site only what a manifest names, so the
// dealer's own files beside the catalog are never touched) and writes the manifests of what arrived. A remote
// folder the server says it lacks is created before its first file goes up.
class FolderMirrors
{
public:
    // The order the files go up in: the gallery and the site's pages (before the catalog takes its place), the
    // site's index pages and lists (after it), then index.html alone.
    enum class Stage
    {
        Gallery,
        Pages,
        Indexes,
        Home,
    };

    // What the run hears from the mirrors.
    struct Callbacks
    {
        std::function<void(const QString& remotePath, const FtpStatus& status)> failed; // a failure to count
        std::function<void()> fileDone;                                                 // a file arrived
        std::function<bool()> halted; // stopped or cancelled: start no further transfer
        std::function<bool()> cancelled;
    };

    FolderMirrors(FtpClient& client, Callbacks callbacks);
    ~FolderMirrors();
    FolderMirrors(const FolderMirrors&) = delete;
    FolderMirrors& operator=(const FolderMirrors&) = delete;

    // Adds the gallery of the photo folder under remotePhotoFolder ("f/img"). Nothing is added when the computer
    // has no gallery folder: the server's gallery is then left as it is.
    void addGallery(const QString& localPhotoFolder, const QString& remotePhotoFolder);
    // Adds the web site's files under remoteFolder (the catalog's folder).
    void addSite(const SiteUpload& site, const QString& remoteFolder);
    bool isEmpty() const;

    // Reads each remote folder's listing and manifest (one batch) and decides what to send; with sendAll every
    // file goes up again.
    void read(bool sendAll);
    // The remote paths of the site's files that the server holds under the same name (in any case) though no
    // manifest of this program names them: files of others, such as a hand-made index.html, that the run would
    // replace.
    QStringList foreignFiles() const;
    // Leaves those files as they are: the site's files of those names are not sent.
    void keepForeignFiles();
    // The number of files to send, in one stage or in all.
    int uploads() const;
    int uploads(Stage stage) const;
    // Sends the files of a stage. False when one failed.
    bool send(Stage stage);
    // The number of files deleteStale would delete.
    int staleFiles() const;
    // Deletes the remote files the computer no longer has (and temporary files of a cut run).
    void deleteStale();
    // Writes the manifest of each folder whose contents changed, of what the server now holds.
    void writeManifests();

    // Whether a failed upload may have left part of its file on the server.
    static bool mayHaveLeftPart(const FtpStatus& status);

private:
    struct File;
    struct Folder;

    FtpBatchHooks hooks() const;
    void makeFolders(Stage stage);

    FtpClient& m_client;
    Callbacks m_callbacks;
    std::vector<std::unique_ptr<Folder>> m_folders;
};
