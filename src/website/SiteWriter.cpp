#include "SiteWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {

const QString kManifest = QStringLiteral(".tesmar-sitio");

QString couldNotWrite(const QString& path, const QString& why)
{
    return QStringLiteral("No se pudo escribir «%1» (%2). Compruebe que la carpeta del sitio web existe, que se "
                          "puede escribir en ella y que el disco no está lleno.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

SiteWriter::SiteWriter(QString folder)
    : m_folder(QDir::cleanPath(std::move(folder)))
{}

bool SiteWriter::isSafePath(const QString& path)
{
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        error = couldNotWrite(target, file.errorString());
        return false;
    }
    return true;
}

bool SiteWriter::saveManifest(const SiteFiles& files, QString& error)
{
    QByteArray text;
    for (const auto& [path, bytes] : files) {
        text += path.toUtf8() + '\n';
    }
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
    for (const auto& [path, bytes] : files) {
        QFile existing(m_folder + u'/' + path);
        const QFileInfo info(existing);
        if (info.isFile() && !info.isSymLink() && info.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == bytes) {
            continue;
        }
        existing.close();
        if (!writeFile(path, bytes, result.error)) {
            result.ok = false;
            return result;
        }
        ++result.written;
    }
    // Files an earlier write made that the site no longer has.
    QFile manifest(m_folder + u'/' + kManifest);
    if (manifest.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = manifest.readAll().split('\n');
        for (const QByteArray& line : lines) {
            const QString path = QString::fromUtf8(line);
            if (!path.isEmpty() && isSafePath(path) && files.find(path) == files.end()) {
                const QString stale = m_folder + u'/' + path;
                if (QFileInfo(stale).isFile() && QFile::remove(stale)) {
                    ++result.removed;
                }
            }
        }
    }
    if (!saveManifest(files, result.error)) {
        result.ok = false;
    }
    return result;
}

SiteWriter::Result SiteWriter::write(const SiteFiles& files, const SiteChanges& changes)
{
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
        ++result.written;
    }
    for (const QString& path : changes.removed) {
        const QString stale = m_folder + u'/' + path;
        if (isSafePath(path) && QFileInfo(stale).isFile() && QFile::remove(stale)) {
            ++result.removed;
        }
    }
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
    const QString target = QDir(m_folder).relativeFilePath(photoFolder);
    if (info.isSymLink()) {
        if (info.symLinkTarget() == QFileInfo(photoFolder).absoluteFilePath() || QFile::symLinkTarget(link) ==
                                                                                     QFileInfo(photoFolder).absoluteFilePath()) {
            return true;
        }
        QFile::remove(link);
    } else if (info.exists()) {
        return info.isDir();
    }
    return QFile::link(target, link);
}

bool SiteWriter::copyPhotos(const QString& photoFolder, const QStringList& names, QString& error)
{
    const QString folder = m_folder + QStringLiteral("/img");
    const QFileInfo info(folder);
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
        const bool bare = parts.size() <= 3 && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
            return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..") && !part.contains(u'\\');
        });
        if (done.contains(name) || !bare) {
            continue;
        }
        done.insert(name);
        // A gallery photo goes into the same sub-folder it has beside the catalog; a link there is not followed.
        QString subfolder = folder;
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
        if (copy.isFile() && !copy.isSymLink() && copy.size() == source.size() &&
            copy.lastModified() >= source.lastModified()) {
            continue;
        }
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
