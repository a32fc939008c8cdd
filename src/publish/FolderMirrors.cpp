#include "FolderMirrors.h"

#include "FileSha256.h"
#include "SiteUpload.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

namespace {

const QString HomePage = QStringLiteral("index.html");

// The SHA-256 of a gallery picture, kept for the program's life while its size and time stay: a gallery holds
// far more bytes than the thumbnails, and its pictures, once written, rarely change.
QByteArray knownSha256Of(const QFileInfo& info)
{
    struct Known
    {
        qint64 size;
        qint64 modified;
        QByteArray sha256;
    };
    static QMutex mutex;
    static QHash<QString, Known> known;
    const QString path = info.absoluteFilePath();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    {
        const QMutexLocker lock(&mutex);
        const auto it = known.constFind(path);
        if (it != known.constEnd() && it->size == info.size() && it->modified == modified) {
            return it->sha256;
        }
    }
    const QByteArray sha256 = fileSha256(path);
    if (!sha256.isEmpty()) {
        const QMutexLocker lock(&mutex);
        known.insert(path, {info.size(), modified, sha256});
    }
    return sha256;
}

bool byName(const PhotoFile& a, const PhotoFile& b)
{
    return a.name < b.name;
}

} // namespace

struct FolderMirrors::File
{
    PhotoFile photo; // its bare name in the folder
    QString localPath;
    Stage stage = Stage::Pages;
};

struct FolderMirrors::Folder
{
    QString remote; // without a trailing "/"
    PublishPlanner::Deletions deletions = PublishPlanner::Deletions::AnyPhoto;
    QList<File> files;

    // What the run found and did.
    std::optional<QStringList> remoteNames;
    bool missing = false; // the server said the folder is not there
    bool made = false;    // created by this run
    std::optional<QList<PhotoFile>> manifest;
    std::optional<QByteArray> manifestText; // as read; nothing when there was none
    PublishPlan plan;
    QList<PhotoFile> published; // files the server holds as they are
    QSet<QString> deleted;

    QString path(const QString& name) const { return remote + u'/' + name; }
    bool uploads(const QString& name) const { return plan.uploads.contains(name); }
};

FolderMirrors::FolderMirrors(FtpClient& client, Callbacks callbacks)
    : m_client(client)
    , m_callbacks(std::move(callbacks))
{}

FolderMirrors::~FolderMirrors() = default;

bool FolderMirrors::mayHaveLeftPart(const FtpStatus& status)
{
    // Refused before a byte was sent: the local file is missing or the path is not one.
    return status.code != FtpError::FileNotFound && status.code != FtpError::InvalidUrl;
}

void FolderMirrors::addGallery(const QString& localPhotoFolder, const QString& remotePhotoFolder)
{
    const QString gallery = QDir(localPhotoFolder).filePath(QStringLiteral("galeria"));
    if (!QFileInfo(gallery).isDir()) {
        return;
    }
    // The web pictures and, in a folder of their own, their previews under the same names.
    for (const QString& sub : {QString(), QStringLiteral("/480")}) {
        auto folder = std::make_unique<Folder>();
        folder->remote = remotePhotoFolder + QStringLiteral("/galeria") + sub;
        // Only the pictures: a file being written has another name until it is complete.
        const QFileInfoList found =
            QDir(gallery + sub)
                .entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        for (const QFileInfo& info : found) {
            folder->files.append(
                {{info.fileName(), info.size(), knownSha256Of(info)}, info.filePath(), Stage::Gallery});
        }
        m_folders.push_back(std::move(folder));
    }
}

void FolderMirrors::addSite(const SiteUpload& site, const QString& remoteFolder)
{
    // One remote folder per folder of the site: the files beside the catalog first, so a parent is made first.
    QHash<QString, Folder*> byFolder;
    const auto folderFor = [&](const QString& sub) {
        if (Folder* known = byFolder.value(sub)) {
            return known;
        }
        auto folder = std::make_unique<Folder>();
        folder->remote = sub.isEmpty() ? remoteFolder : remoteFolder + u'/' + sub;
        // Beside the catalog live files of others: only what a run put there is ever deleted.
        folder->deletions = PublishPlanner::Deletions::Published;
        Folder* made = folder.get();
        byFolder.insert(sub, made);
        m_folders.push_back(std::move(folder));
        return made;
    };
    folderFor(QString());
    const QSet<QString> indexes(site.indexes.cbegin(), site.indexes.cend());
    for (const PhotoFile& file : site.files) {
        const qsizetype slash = file.name.lastIndexOf(u'/');
        const QString sub = slash < 0 ? QString() : file.name.left(slash);
        const QString name = file.name.mid(slash + 1);
        if (name.isEmpty() || sub.startsWith(u'/') || sub.contains(QLatin1String(".."))) {
            continue; // the builder makes no such path
        }
        const Stage stage = file.name == HomePage         ? Stage::Home
                            : indexes.contains(file.name) ? Stage::Indexes
                                                          : Stage::Pages;
        folderFor(sub)->files.append({{name, file.size, file.sha256}, QDir(site.folder).filePath(file.name), stage});
    }
}

bool FolderMirrors::isEmpty() const
{
    return m_folders.empty();
}

FtpBatchHooks FolderMirrors::hooks() const
{
    return {{}, m_callbacks.halted};
}

void FolderMirrors::read(bool sendAll)
{
    QList<FtpRequest> requests;
    for (const auto& folder : m_folders) {
        requests.append({FtpRequest::Kind::List, folder->remote + u'/', {}});
        requests.append({FtpRequest::Kind::Get, folder->path(PublishPlanner::ManifestName), {}});
    }
    const QList<FtpReply> replies = m_client.runTogether(requests, {});
    for (std::size_t i = 0; i < m_folders.size(); ++i) {
        Folder& folder = *m_folders[i];
        const FtpReply& listed = replies[qsizetype(2 * i)];
        const FtpReply& got = replies[qsizetype(2 * i + 1)];
        if (listed.status) {
            folder.remoteNames = listed.names;
        } else if (listed.status.code == FtpError::ExtendedError) {
            // Refused: taken for a folder not made yet, which holds nothing.
            folder.missing = true;
            folder.remoteNames = QStringList();
        }
        if (got.status) {
            folder.manifestText = got.contents;
            if (folder.remoteNames) {
                folder.manifest = PublishPlanner::parseManifest(got.contents);
            }
        }
        QList<PhotoFile> local;
        for (const File& file : folder.files) {
            local.append(file.photo);
        }
        folder.plan = PublishPlanner::plan(local, folder.manifest, folder.remoteNames, folder.deletions);
        if (sendAll) {
            for (const PhotoFile& photo : folder.plan.current) {
                folder.plan.uploads.append(photo.name);
            }
            folder.plan.current.clear();
        }
        folder.published = folder.plan.current;
    }
}

namespace {

// Whether the server holds a file of this name that no manifest of the program names.
bool isForeign(const QString& name,
               const std::optional<QStringList>& remoteNames,
               const std::optional<QList<PhotoFile>>& manifest)
{
    if (!remoteNames || !remoteNames->contains(name, Qt::CaseInsensitive)) {
        return false;
    }
    return !manifest || std::none_of(manifest->cbegin(), manifest->cend(), [&](const PhotoFile& published) {
        return published.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

QStringList FolderMirrors::foreignFiles() const
{
    QStringList found;
    for (const auto& folder : m_folders) {
        if (folder->deletions != PublishPlanner::Deletions::Published) {
            continue; // the gallery's folders are the program's own
        }
        for (const QString& name : folder->plan.uploads) {
            if (isForeign(name, folder->remoteNames, folder->manifest)) {
                found.append(folder->path(name));
            }
        }
    }
    return found;
}

void FolderMirrors::keepForeignFiles()
{
    for (const auto& folder : m_folders) {
        if (folder->deletions != PublishPlanner::Deletions::Published) {
            continue;
        }
        folder->plan.uploads.removeIf(
            [&](const QString& name) { return isForeign(name, folder->remoteNames, folder->manifest); });
    }
}

int FolderMirrors::uploads() const
{
    int count = 0;
    for (const auto& folder : m_folders) {
        count += int(folder->plan.uploads.size());
    }
    return count;
}

int FolderMirrors::uploads(Stage stage) const
{
    int count = 0;
    for (const auto& folder : m_folders) {
        for (const File& file : folder->files) {
            count += file.stage == stage && folder->uploads(file.photo.name) ? 1 : 0;
        }
    }
    return count;
}

void FolderMirrors::makeFolders(Stage stage)
{
    for (const auto& folder : m_folders) {
        if (!folder->missing || folder->made) {
            continue;
        }
        const bool needed = std::any_of(folder->files.cbegin(), folder->files.cend(), [&](const File& file) {
            return file.stage == stage && folder->uploads(file.photo.name);
        });
        if (needed && !m_callbacks.halted()) {
            // A failure is not told here: the uploads into it then say why.
            folder->made = bool(m_client.makefolder(folder->remote));
        }
    }
}

bool FolderMirrors::send(Stage stage)
{
    if (m_callbacks.halted()) {
        return uploads(stage) == 0;
    }
    makeFolders(stage);
    struct Sending
    {
        Folder* folder;
        const File* file;
        bool direct;
    };
    QList<Sending> sending;
    QList<FtpRequest> puts;
    for (const auto& folder : m_folders) {
        for (const File& file : folder->files) {
            if (file.stage != stage || !folder->uploads(file.photo.name)) {
                continue;
            }
            const bool direct = folder->plan.additions.contains(file.photo.name);
            sending.append({folder.get(), &file, direct});
            puts.append({FtpRequest::Kind::Put,
                         folder->path(direct ? file.photo.name : PublishPlanner::temporaryName(file.photo.name)),
                         file.localPath});
        }
    }
    bool allSent = true;
    const auto arrived = [this](Folder& folder, const File& file) {
        folder.published.append(file.photo);
        m_callbacks.fileDone();
    };
    const auto failed = [this, &allSent](const Folder& folder, const File& file, const FtpStatus& status) {
        allSent = false;
        m_callbacks.failed(folder.path(file.photo.name), status);
    };
    const QList<FtpReply> sent = m_client.runTogether(puts, hooks());
    QList<qsizetype> renames;
    QList<FtpRequest> moves;
    QList<FtpRequest> partial;
    for (qsizetype i = 0; i < sending.size(); ++i) {
        const Sending& s = sending[i];
        if (!sent[i].performed) {
            allSent = false; // stopped before it started
        } else if (!sent[i].status) {
            failed(*s.folder, *s.file, sent[i].status);
            if (mayHaveLeftPart(sent[i].status)) {
                partial.append({FtpRequest::Kind::Delete, puts[i].remote, {}});
            }
        } else if (s.direct) {
            arrived(*s.folder, *s.file);
        } else {
            renames.append(i);
            moves.append({FtpRequest::Kind::Rename, puts[i].remote, s.file->photo.name});
        }
    }
    if (m_callbacks.cancelled()) {
        return false;
    }
    // The changed files take their places together, and those that arrived whole are not left under a
    // temporary name even by a stopped run.
    const QList<FtpReply> moved = m_client.runTogether(moves, {});
    for (qsizetype k = 0; k < renames.size(); ++k) {
        const Sending& s = sending[renames[k]];
        FtpStatus status = moved[k].status;
        if (!status && !m_callbacks.cancelled()) {
            // A server that never renames over a file: written in place, which at worst is a plain upload.
            status = m_client.putfile(s.folder->path(s.file->photo.name), s.file->localPath);
            partial.append({FtpRequest::Kind::Delete, moves[k].remote, {}});
        }
        if (status) {
            arrived(*s.folder, *s.file);
        } else {
            failed(*s.folder, *s.file, status);
        }
    }
    if (!partial.isEmpty() && !m_callbacks.cancelled()) {
        m_client.runTogether(partial, {});
    }
    return allSent;
}

int FolderMirrors::staleFiles() const
{
    int count = 0;
    for (const auto& folder : m_folders) {
        count += int(folder->plan.deletions.size());
    }
    return count;
}

void FolderMirrors::deleteStale()
{
    struct Deleting
    {
        Folder* folder;
        QString name;
        bool stale; // not a leftover temporary file, whose failure is nobody's concern
    };
    QList<Deleting> deleting;
    QList<FtpRequest> deletes;
    for (const auto& folder : m_folders) {
        for (const QString& name : folder->plan.deletions) {
            deleting.append({folder.get(), name, true});
            deletes.append({FtpRequest::Kind::Delete, folder->path(name), {}});
        }
        for (const QString& name : folder->plan.leftovers) {
            deleting.append({folder.get(), name, false});
            deletes.append({FtpRequest::Kind::Delete, folder->path(name), {}});
        }
    }
    const QList<FtpReply> replies = m_client.runTogether(deletes, hooks());
    for (qsizetype i = 0; i < deleting.size(); ++i) {
        const Deleting& d = deleting[i];
        if (replies[i].status) {
            d.folder->deleted.insert(d.name);
        } else if (d.stale && replies[i].performed) {
            m_callbacks.failed(d.folder->path(d.name), replies[i].status);
        }
    }
}

void FolderMirrors::writeManifests()
{
    if (m_callbacks.cancelled()) {
        return;
    }
    struct Writing
    {
        Folder* folder;
        std::unique_ptr<QTemporaryFile> local;
    };
    std::vector<Writing> writing;
    QList<FtpRequest> puts;
    for (const auto& folder : m_folders) {
        if (folder->missing && !folder->made && folder->published.isEmpty()) {
            continue; // nothing arrived there: the folder may well not exist
        }
        QList<PhotoFile> holds = folder->published;
        // What the server still holds though the computer lacks it stays named, so a later run deletes it.
        QSet<QString> listed;
        for (const PhotoFile& photo : holds) {
            listed.insert(photo.name);
        }
        if (folder->manifest) {
            for (const PhotoFile& photo : *folder->manifest) {
                const bool onServer = !folder->remoteNames || folder->remoteNames->contains(photo.name);
                const bool local = std::any_of(folder->files.cbegin(), folder->files.cend(), [&](const File& file) {
                    return file.photo.name == photo.name;
                });
                if (onServer && !local && !folder->deleted.contains(photo.name) && !listed.contains(photo.name)) {
                    holds.append(photo);
                }
            }
        }
        std::sort(holds.begin(), holds.end(), byName);
        const QByteArray text = PublishPlanner::formatManifest(holds);
        if (folder->manifestText == text) {
            continue;
        }
        auto local = std::make_unique<QTemporaryFile>();
        if (!local->open() || local->write(text) != text.size() || !local->flush()) {
            continue; // the next run then sends this folder's files once more
        }
        puts.append({FtpRequest::Kind::Put,
                     folder->path(PublishPlanner::temporaryName(PublishPlanner::ManifestName)),
                     local->fileName()});
        writing.push_back({folder.get(), std::move(local)});
    }
    // Failures are not the operator's concern: without a manifest the next run sends the folder's files once.
    const QList<FtpReply> sent = m_client.runTogether(puts, {});
    QList<FtpRequest> moves;
    QList<std::size_t> moving;
    for (std::size_t i = 0; i < writing.size(); ++i) {
        if (sent[qsizetype(i)].status) {
            moves.append({FtpRequest::Kind::Rename, puts[qsizetype(i)].remote, PublishPlanner::ManifestName});
            moving.append(i);
        }
    }
    const QList<FtpReply> moved = m_client.runTogether(moves, {});
    for (qsizetype k = 0; k < moving.size(); ++k) {
        if (!moved[k].status && !m_callbacks.cancelled()) {
            const Writing& w = writing[moving[k]];
            m_client.putfile(w.folder->path(PublishPlanner::ManifestName), w.local->fileName());
            m_client.deletefile(moves[k].remote);
        }
    }
}
