#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A photo as the publishing run compares it: its bare name, size and SHA-256 (lower-case hex).
struct PhotoFile
{
    QString name;
    qint64 size = 0;
    QByteArray sha256;

    bool operator==(const PhotoFile&) const = default;
};

// What a run that uploads only changes does with the remote photo folder.
struct PublishPlan
{
    QStringList uploads;      // local photos to upload (new, changed, or lost by the server), in local order
    QStringList additions;    // those of the uploads that may go up under their own name: the server lists
                              // no file of that name (in any case) and the manifest names none, so no
                              // page shows one yet and a cut upload is never taken for a published photo
    QStringList deletions;    // remote files that are no longer local (which ones: PublishPlanner::Deletions)
    QStringList leftovers;    // remote temporary files an earlier, cut run left behind
    QList<PhotoFile> current; // local photos the server already holds as they are
};

// The rules of publishing only what changed, on plain values: no server, disk or window.
namespace PublishPlanner {

// Which remote files a plan deletes once the computer no longer has them.
enum class Deletions
{
    AnyPhoto,  // every photo name the server lists (isDeletablePhotoName): the folder is the program's own
    Published, // only the files the manifest names: the folder also holds files the program did not put there
};

// Name of the manifest the run keeps in the remote photo folder.
inline const QString ManifestName = QStringLiteral(".tesmar-publicado");

// The plan for these local photos, the manifest read from the server (nothing when it was
// missing, unreadable or not one of ours: then every photo is uploaded once) and the names
// the server lists in the photo folder (nothing when it could not be listed: then every
// photo is uploaded and nothing deleted). deletions: which of the names the computer lacks go.
PublishPlan plan(const QList<PhotoFile>& local,
                 const std::optional<QList<PhotoFile>>& manifest,
                 const std::optional<QStringList>& remoteNames,
                 Deletions deletions = Deletions::AnyPhoto);

// The manifest's text: a header line, then one line per photo: name, size and SHA-256, by tabs.
QByteArray formatManifest(const QList<PhotoFile>& photos);
// The photos of a manifest's text; nothing when the text is not a whole manifest of ours.
std::optional<QList<PhotoFile>> parseManifest(const QByteArray& text);

// A name a run may delete as a photo: a plain "*.jpg" name (any case) of the folder itself,
// not "." or "..", without "/", "\" or control characters.
bool isDeletablePhotoName(const QString& name);
// The name a file is uploaded under before it is renamed into place, and whether a name is one.
QString temporaryName(const QString& name);
bool isTemporaryName(const QString& name);

} // namespace PublishPlanner
