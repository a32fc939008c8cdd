/*
 * Decides from plain values which photos a run sends, deletes or leaves alone, and converts the
 * manifest to and from text. The plan trusts a manifest entry only while the server also lists
 * that file. Parsing is all or nothing: one bad line rejects the whole manifest, and the plan then
 * treats every photo as unpublished. The name checks guard both manifest lines and deletions,
 * since callers append these names to a remote folder path.
 */
#include "PublishPlanner.h"

#include <QHash>
#include <QSet>

namespace {

const QByteArray ManifestHeader = "# tesmar-publicado 1";
const QString TemporarySuffix = QStringLiteral(".tesmar-tmp");

// Tabs and line breaks are control characters too, so an accepted name cannot break up a manifest
// line.
bool isPlainName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')) {
        return false;
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// Upper-case digits are refused because hashes are compared byte for byte.
bool isSha256Hex(const QByteArray& text)
{
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace PublishPlanner {

PublishPlan plan(const QList<PhotoFile>& local,
                 const std::optional<QList<PhotoFile>>& manifest,
                 const std::optional<QStringList>& remoteNames,
                 Deletions deletions)
{
    PublishPlan result;
    const QSet<QString> remote =
        remoteNames ? QSet<QString>(remoteNames->begin(), remoteNames->end()) : QSet<QString>();
    QHash<QString, PhotoFile> published;
    // Without a listing this stays empty, so no photo counts as current. When a name occurs twice,
    // the later entry wins.
    if (manifest && remoteNames) {
        for (const PhotoFile& photo : *manifest) {
            published.insert(photo.name, photo);
        }
    }
    // Names the server or the manifest know, in any case: a server may not tell cases apart.
    QSet<QString> known;
    if (remoteNames) {
        for (const QString& name : *remoteNames) {
            known.insert(name.toCaseFolded());
        }
        // A name the server lost but the manifest still holds counts as known: it is uploaded, but
        // not as an addition.
        if (manifest) {
            for (const PhotoFile& photo : *manifest) {
                known.insert(photo.name.toCaseFolded());
            }
        }
    }
    QSet<QString> localNames;
    for (const PhotoFile& photo : local) {
        localNames.insert(photo.name);
        const auto it = published.constFind(photo.name);
        // Name, size and hash must all match and the server must still list the file; a photo of
        // the same size with another hash is uploaded.
        if (it != published.constEnd() && *it == photo && remote.contains(photo.name)) {
            result.current.append(photo);
        } else {
            result.uploads.append(photo.name);
            // If the server lists "FOTO.JPG", a local "foto.jpg" is an upload but no addition,
            // because both fold to the same name.
            if (remoteNames && !known.contains(photo.name.toCaseFolded())) {
                result.additions.append(photo.name);
            }
        }
    }
    if (remoteNames) {
        for (const QString& name : *remoteNames) {
            // Tested first, so a temporary file lands in leftovers and never in deletions.
            if (isTemporaryName(name) && isPlainName(name)) {
                result.leftovers.append(name);
            } else if (localNames.contains(name)) {
                continue;
            } else if (deletions == Deletions::AnyPhoto ? isDeletablePhotoName(name)
                                                        : isPlainName(name) && published.contains(name)) {
                result.deletions.append(name);
            }
        }
    }
    return result;
}

QByteArray formatManifest(const QList<PhotoFile>& photos)
{
    QByteArray text = ManifestHeader + '\n';
    for (const PhotoFile& photo : photos) {
        if (!isPlainName(photo.name)) {
            continue; // a line of its own could not hold it; such a photo is simply sent every time
        }
        text += photo.name.toUtf8() + '\t' + QByteArray::number(photo.size) + '\t' + photo.sha256 + '\n';
    }
    return text;
}

std::optional<QList<PhotoFile>> parseManifest(const QByteArray& text)
{
    if (!text.endsWith('\n')) {
        return std::nullopt; // cut short
    }
    // Dropping the final line break avoids an empty last line. A header alone gives an empty list,
    // not a failure.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    if (lines.isEmpty() || lines.front() != ManifestHeader) {
        return std::nullopt;
    }
    QList<PhotoFile> photos;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The name comes first and may hold tabs of its own: the last two fields are read from the end.
        const qsizetype hashTab = line.lastIndexOf('\t');
        // The guard matters at 0, since a start of -1 would make lastIndexOf search from the end.
        // In "a.jpg", tab, "10", tab, hash, the tabs are at 5 and 8, so the size is the 2
        // characters from 6.
        const qsizetype sizeTab = hashTab > 0 ? line.lastIndexOf('\t', hashTab - 1) : -1;
        if (sizeTab <= 0) {
            return std::nullopt;
        }
        PhotoFile photo;
        photo.name = QString::fromUtf8(line.left(sizeTab));
        bool ok = false;
        photo.size = line.mid(sizeTab + 1, hashTab - sizeTab - 1).toLongLong(&ok);
        photo.sha256 = line.mid(hashTab + 1);
        if (!ok || photo.size < 0 || !isSha256Hex(photo.sha256) || !isPlainName(photo.name)) {
            return std::nullopt;
        }
        photos.append(photo);
    }
    return photos;
}

bool isDeletablePhotoName(const QString& name)
{
    return isPlainName(name) && name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive);
}

QString temporaryName(const QString& name)
{
    return name + TemporarySuffix;
}

bool isTemporaryName(const QString& name)
{
    // The suffix alone is no temporary name, as no file name precedes it.
    return name.endsWith(TemporarySuffix) && name.size() > TemporarySuffix.size();
}

} // namespace PublishPlanner
