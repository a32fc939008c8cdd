/*
 * Brings a folder on disk into line with a set of generated files, and links or copies the photos
 * those pages show. A full pass loads the saved list of stamps, compares each file by stamp and
 * then by bytes, writes the ones that differ, removes listed files that are gone from the set and
 * saves the list again. Once a pass has succeeded, later writes trust the stamps in memory and
 * follow just the named changes. A failure while writing drops that trust, so the next write makes
 * a full pass again.
 */
#include "SiteWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// The leading dot keeps this name out of reach of isSafePath, so neither a generated file nor a
// line of the list can name the list itself.
const QString kManifest = QStringLiteral(".tesmar-sitio");

QString couldNotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("No se pudo escribir «%1» (%2). Compruebe que la carpeta del sitio web existe, que se "
                          "puede escribir en ella y que el disco no está lleno.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

// Cleaning drops a trailing slash, so the paths built below by adding a slash and a name have a
// single separator.
SiteWriter::SiteWriter(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
{}

bool SiteWriter::isSafePath(const QString& path)
{
    // A part cannot start with a dot, which rules out "." and ".." as well as hidden names.
    // "vehiculo/x.html" passes, while "a/b/c", "/x" and an empty path do not. The check after it
    // also refuses two dots inside a name, as in "a..b".
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*(/[A-Za-z0-9_-][A-Za-z0-9._-]*)?$"));
    return safe.match(path).hasMatch() && !path.contains(QLatin1String(".."));
}

bool SiteWriter::writeFile(const QString& path, const QByteArray& bytes, QString& error)
{
    if (!isSafePath(path)) {
        error = couldNotWrite(path, QStringLiteral("nombre no permitido"));
        return false;
    }
    const QString target = m_folder + u'/' + path;
    const QFileInfo info(target);
    // Asked before isDir, which follows links: a link to a folder would otherwise be taken for a
    // folder and refused instead of replaced.
    if (info.isSymLink()) {
        // A link could lead outside the folder: it is replaced by the file itself.
        if (!QFile::remove(target)) {
            error = couldNotWrite(target, QStringLiteral("hay un enlace con ese nombre"));
            return false;
        }
    } else if (info.isDir()) {
        error = couldNotWrite(target, QStringLiteral("hay una carpeta con ese nombre"));
        return false;
    }
    const QString parent = info.path();
    const QFileInfo parentInfo(parent);
    // Writing through a linked parent would land wherever the link leads. For a bare file name the
    // parent is the site's folder itself, so that may not be a link either.
    if (parentInfo.isSymLink()) {
        error = couldNotWrite(target, QStringLiteral("la carpeta es un enlace"));
        return false;
    }
    if (!parentInfo.isDir() && !QDir().mkpath(parent)) {
        error = couldNotWrite(target, QStringLiteral("no se pudo crear la carpeta"));
        return false;
    }
    // Written in place, without a flush to the disk per file: the site can always be made again, and a file cut
    // short differs from its bytes, so the next comparison writes it again.
    QFile file(target);
    // QFile buffers its output, so a full disk may show up only at the flush. Without that test a
    // short file could be reported as written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        error = couldNotWrite(target, file.errorString());
        return false;
    }
    return true;
}

quint64 SiteWriter::contentHash(QByteArrayView bytes)
{
    // FNV-1a over 8-byte words with a final mix: fast enough for the whole site at each start, and the same on
    // every machine (the list travels with the folder).
    // every machine (the list travels with the folder). Four lanes, so that the multiplications overlap.
    constexpr quint64 kPrime = 0x100000001b3ULL;
    // The length goes into the first lane, so inputs of different length start from different
    // states. Changing a constant here makes the hashes in saved lists stop matching, and the next
    // full pass then has to read the files to compare them.
    quint64 lanes[4] = {0xcbf29ce484222325ULL ^ quint64(bytes.size()), 0x9e3779b97f4a7c15ULL, 0xc2b2ae3d27d4eb4fULL,
                        0x165667b19e3779f9ULL};
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    // Takes whole 32-byte blocks, one 8-byte word per lane. 70 bytes give two rounds and leave 6
    // bytes for the tail loop; an input under 32 bytes skips this loop.
    for (; left >= 32; p += 32, left -= 32) {
        for (int lane = 0; lane < 4; ++lane) {
            quint64 word = 0;
            // memcpy reads a word from an address that need not be aligned to 8 bytes.
            std::memcpy(&word, p + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    quint64 hash = lanes[0];
    for (int lane = 1; lane < 4; ++lane) {
        hash = (hash ^ lanes[lane]) * kPrime;
        hash ^= hash >> 29;
    }
    for (; left > 0; ++p, --left) {
        // The cast to uchar keeps a byte of 0x80 or more from being sign-extended over the upper
        // bits of the word.
        hash = (hash ^ quint64(uchar(*p))) * kPrime;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// The hash is not computed from the disk: the caller passes the hash of the bytes it means to have
// there, and it is stored beside the real size and time.
SiteWriter::Stamp SiteWriter::stampOnDisk(const QString& path, quint64 hash, int folder) const
{
    struct stat info;
    // Neither call follows a link at the end of the path, so a link counts as no plain file and
    // gets size -1. That never equals a real length, which sends the file on to be written.
    const int status = folder >= 0 ? ::fstatat(folder, QFile::encodeName(path).constData(), &info, AT_SYMLINK_NOFOLLOW)
                                   : ::lstat(QFile::encodeName(m_folder + u'/' + path).constData(), &info);
    if (status != 0 || !S_ISREG(info.st_mode)) {
        return Stamp{};
    }
    return Stamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, hash};
}

void SiteWriter::loadManifest()
{
    m_stamps.clear();
    QFile manifest(m_folder + u'/' + kManifest);
    if (!manifest.open(QIODevice::ReadOnly)) {
        return;
    }
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    m_stamps.reserve(lines.size());
    for (const QByteArray& line : lines) {
        // "path" alone (a list without stamps: its files are compared with their bytes), or
        // "path<TAB>size<TAB>modified<TAB>hash".
        const QList<QByteArray> parts = line.split('\t');
        const QString path = QString::fromUtf8(parts[0]);
        // The check matters because listed paths may later be removed from the disk. It also drops
        // the empty piece after the last newline.
        if (path.isEmpty() || !isSafePath(path)) {
            continue;
        }
        Stamp stamp;
        bool ok = parts.size() == 4;
        if (ok) {
            bool sizeOk = false;
            bool timeOk = false;
            bool hashOk = false;
            stamp = Stamp{parts[1].toLongLong(&sizeOk), parts[2].toLongLong(&timeOk), parts[3].toULongLong(&hashOk, 16)};
            ok = sizeOk && timeOk && hashOk;
        }
        // A line with unreadable stamps still keeps its path, so the file can be removed when
        // stale. Its size of -1 matches nothing on disk, which forces a comparison by bytes.
        m_stamps.insert(path, ok ? stamp : Stamp{});
    }
}

bool SiteWriter::saveManifest(const SiteFiles& files, QString& error)
{
    QByteArray text;
    text.reserve(qsizetype(files.size()) * 80);
    for (const auto& [path, bytes] : files) {
        // A path without a stamp yields the default one, size -1, and is then listed by name
        // alone.
        const Stamp stamp = m_stamps.value(path);
        text += path.toUtf8();
        if (stamp.size >= 0) {
            text += '\t' + QByteArray::number(stamp.size) + '\t' + QByteArray::number(stamp.modified) + '\t' +
                    QByteArray::number(stamp.hash, 16);
        }
        text += '\n';
    }
    // The new list replaces the old one only at commit, so a failure before that leaves the
    // previous list whole.
    QSaveFile manifest(m_folder + u'/' + kManifest);
    manifest.setDirectWriteFallback(false);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) != text.size() || !manifest.commit()) {
        error = couldNotWrite(m_folder + u'/' + kManifest, manifest.errorString());
        return false;
    }
    return true;
}

SiteWriter::Result SiteWriter::writeAll(const SiteFiles& files)
{
    Result result;
    const QFileInfo folderInfo(m_folder);
    if (folderInfo.exists() && !folderInfo.isDir()) {
        return {false, couldNotWrite(m_folder, QStringLiteral("no es una carpeta")), 0, 0};
    }
    if (!folderInfo.exists() && !QDir().mkpath(m_folder)) {
        return {false, couldNotWrite(m_folder, QStringLiteral("no se pudo crear la carpeta")), 0, 0};
    }
    loadManifest();
    // The old list moves aside and m_stamps is filled again only with files confirmed or written
    // in this pass. The difference between the two is what has gone stale.
    QHash<QString, Stamp> listed = std::exchange(m_stamps, {});
    m_stamps.reserve(qsizetype(files.size()));
    // Paths are looked up from the folder, not walked from the root each time.
    const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeFolder = qScopeGuard([folder] {
        if (folder >= 0) {
            ::close(folder);
        }
    });
    // Catches a list that is longer though every current file matches: with a, b and c listed and
    // only a and b wanted, 3 differs from 2 and the list is saved again.
    bool listChanged = listed.size() != qsizetype(files.size());
    for (const auto& [path, bytes] : files) {
        const quint64 hash = contentHash(bytes);
        const Stamp onDisk = isSafePath(path) ? stampOnDisk(path, hash, folder) : Stamp{};
        // Unchanged since the last write, by the list: no need to read it.
        const auto known = listed.constFind(path);
        // onDisk carries the hash of the new bytes, so this one equality checks both that the disk
        // still has the listed size and time, and that the new content is the listed content. A
        // page changed to other text of the same length fails on the hash.
        if (onDisk.size == bytes.size() && known != listed.cend() && *known == onDisk) {
            m_stamps.insert(path, onDisk);
            continue;
        }
        listChanged = true;
        // Otherwise its bytes decide.
        QFile existing(m_folder + u'/' + path);
        if (onDisk.size == bytes.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) {
            m_stamps.insert(path, onDisk);
            continue;
        }
        // Releases the handle before writeFile truncates the same file.
        existing.close();
        if (!writeFile(path, bytes, result.error)) {
            result.ok = false;
            return result;
        }
        m_stamps.insert(path, stampOnDisk(path, hash));
        ++result.written;
    }
    // Files an earlier write made that the site no longer has.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        // Runs only after every write has succeeded, so a failed pass removes nothing.
        if (!m_stamps.contains(it.key())) {
            const QString stale = m_folder + u'/' + it.key();
            if (QFileInfo(stale).isFile() && QFile::remove(stale)) {
                ++result.removed;
            }
        }
    }
    // A list that already says all this is not written again.
    if ((listChanged || result.removed > 0) && !saveManifest(files, result.error)) {
        result.ok = false;
    }
    return result;
}

SiteWriter::Result SiteWriter::write(const SiteFiles& files, const SiteChanges& changes)
{
    // Falls back to the full pass when the folder has vanished since the last write, since the
    // stamps in memory would then describe files that no longer exist.
    if (!m_inStep || !QFileInfo(m_folder).isDir()) {
        Result result = writeAll(files);
        m_inStep = result.ok;
        return result;
    }
    Result result;
    for (const QString& path : changes.written) {
        const auto file = files.find(path);
        if (file == files.end()) {
            continue;
        }
        if (!writeFile(path, file->second, result.error)) {
            result.ok = false;
            m_inStep = false;
            return result;
        }
        // The stamp is taken after the write, because writing changes the modification time.
        m_stamps.insert(path, stampOnDisk(path, contentHash(file->second)));
        ++result.written;
    }
    for (const QString& path : changes.removed) {
        m_stamps.remove(path);
        const QString stale = m_folder + u'/' + path;
        if (isSafePath(path) && QFileInfo(stale).isFile() && QFile::remove(stale)) {
            ++result.removed;
        }
    }
    // The list is saved from all the files, not just the changed ones; the unchanged ones keep the
    // stamps already in m_stamps.
    if (!changes.isEmpty() && !saveManifest(files, result.error)) {
        result.ok = false;
        m_inStep = false;
    }
    return result;
}

bool SiteWriter::linkPhotos(const QString& photoFolder)
{
    const QString link = m_folder + QStringLiteral("/img");
    const QFileInfo info(link);
    // For a site in /cat/web and photos in /cat/jpg this gives "../jpg", which the system resolves
    // from the folder that holds the link.
    const QString target = QDir(m_folder).relativeFilePath(photoFolder);
    if (info.isSymLink()) {
        if (info.symLinkTarget() == QFileInfo(photoFolder).absoluteFilePath() || QFile::symLinkTarget(link) ==
                                                                                     QFileInfo(photoFolder).absoluteFilePath()) {
            return true;
        }
        // The link leads elsewhere. It has to go first, since a link cannot be made over an
        // existing name.
        QFile::remove(link);
    } else if (info.exists()) {
        // A real folder counts as success and a plain file as failure; both stay as they are.
        return info.isDir();
    }
    return QFile::link(target, link);
}

bool SiteWriter::copyPhotos(const QString& photoFolder, const QStringList& names, QString& error)
{
    const QString folder = m_folder + QStringLiteral("/img");
    const QFileInfo info(folder);
    // Copying through a link could write into the catalog's own photos. The link is tested by
    // itself because isDir is true for a link to a folder.
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        error = couldNotWrite(folder, QStringLiteral("no es una carpeta"));
        return false;
    }
    if (!info.exists() && !QDir().mkpath(folder)) {
        error = couldNotWrite(folder, QStringLiteral("no se pudo crear la carpeta"));
        return false;
    }
    QSet<QString> done;
    for (const QString& name : names) {
        const QStringList parts = name.split(u'/');
        // Allows up to two sub-folders and a file name. "../x.jpg" and "/x.jpg" (whose first part
        // is empty) are passed over without an error, as are repeated names.
        const bool bare = parts.size() <= 3 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
            return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(u'\\');
        });
        if (done.contains(name) || !bare) {
            continue;
        }
        done.insert(name);
        // A gallery photo goes into the same sub-folder it has beside the catalog; a link there is not followed.
        QString subfolder = folder;
        // Stops before the last part, the file name. Each level is checked before the next is
        // made, since mkdir creates a single level.
        for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
            subfolder += u'/' + parts[p];
            const QFileInfo sub(subfolder);
            if (sub.isSymLink() || (sub.exists() && !sub.isDir())) {
                error = couldNotWrite(subfolder, QStringLiteral("no es una carpeta"));
                return false;
            }
            if (!sub.exists() && !QDir().mkdir(subfolder)) {
                error = couldNotWrite(subfolder, QStringLiteral("no se pudo crear la carpeta"));
                return false;
            }
        }
        const QFileInfo source(photoFolder + u'/' + name);
        const QFileInfo copy(folder + u'/' + name);
        // Same size and not older than the source counts as up to date; the contents are not
        // compared.
        if (copy.isFile() && !copy.isSymLink() && copy.size() == source.size() &&
            copy.lastModified() >= source.lastModified()) {
            continue;
        }
        // QFile::copy refuses to overwrite. A broken link does not count as existing, so it is
        // tested separately.
        if (copy.exists() || copy.isSymLink()) {
            QFile::remove(copy.filePath());
        }
        if (!QFile::copy(source.filePath(), copy.filePath())) {
            error = couldNotWrite(copy.filePath(), QStringLiteral("no se pudo copiar la foto"));
            return false;
        }
    }
    return true;
}
