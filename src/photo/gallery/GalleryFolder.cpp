/*
 * Keeps gallery photos on disk as pairs, a web JPEG and a smaller preview of the same name one
 * folder below. A photo name becomes a path only through WebPath and PreviewPath, which reject
 * anything but a bare file name. Store and Turn have both pictures ready in memory before they
 * call MakeFolders and hand the pair to WritePair. The object remembers just its folder paths, so
 * the directory is the real state and callers pass in the names other vehicles use. Calls that
 * write must not overlap, because Store picks a free name before any file claims it.
 */
#include "GalleryFolder.h"

#include "PhotoNames.h"
#include "ProgramName.h"
#include "RaisedError.h"
#include "WebPictures.h"
#include "mIntelJPEGLibrary.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString kGallery = QStringLiteral("galeria");
const QString kPreviews = QStringLiteral("480");
// A web picture is a few hundred kilobytes; anything far larger under its name is not one of ours.
constexpr qint64 MaxWebFileBytes = qint64(64) << 20;

QString Shown(const QString& name)
{
    return QStringLiteral("«") + name + QStringLiteral("»");
}

// Error 53 covers both a name that is not a bare file name and a photo that is not on disk; Turn
// and MakeCover call it before touching anything.
[[noreturn]] void Missing(const QString& name)
{
    throw RaisedError(53, ProgramName(), QStringLiteral("No se encontró la foto %1 de la galería.").arg(Shown(name)));
}

// Writes the file complete or not at all. Empty on success, otherwise the reason.
QString WriteWhole(QSaveFile& file, const QByteArray& bytes)
{
    // A short write counts as a failure too: write() returns -1 or the number of bytes taken, and
    // either differs from the full size.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // The reason is copied before cancelWriting, so that nothing done while cancelling can
        // replace it.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    // Success here means only that the bytes were accepted. The file appears under its final name
    // when the caller commits it.
    return {};
}

[[noreturn]] void WriteFailed(const QString& name, const QString& why)
{
    throw RaisedError(JpegLibraryError,
                      ProgramName(),
                      QStringLiteral("No se pudo guardar la foto %1 en la galería: %2").arg(Shown(name), why));
}

// Writes both files of a photo; each appears complete or not at all, and a failure of the second takes the first
// away again when it was new.
void WritePair(const QString& name,
               const QString& webPath,
               const QByteArray& web,
               const QString& previewPath,
               const QByteArray& preview,
               bool previewWasThere)
{
    // The preview goes first, so a new web picture shows up only once its preview is in place.
    QSaveFile previewFile(previewPath);
    // An empty why means the write went well and the commit is then tried. If the commit is what
    // failed, why is still empty and the reason comes from the file object.
    if (QString why = WriteWhole(previewFile, preview); !why.isEmpty() || !previewFile.commit()) {
        WriteFailed(name, why.isEmpty() ? previewFile.errorString() : why);
    }
    QSaveFile webFile(webPath);
    if (QString why = WriteWhole(webFile, web); !why.isEmpty() || !webFile.commit()) {
        // A preview that was there before the call is not deleted, since it was not created by
        // this write.
        if (!previewWasThere) {
            QFile::remove(previewPath);
        }
        WriteFailed(name, why.isEmpty() ? webFile.errorString() : why);
    }
}

// Returns an empty array when the path is not a file, is larger than MaxWebFileBytes or cannot be
// opened. The size is tested before reading, so an oversized file is never loaded.
QByteArray ReadWeb(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > MaxWebFileBytes || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

// m_folder is built from the member, not the parameter, which has already been moved from. This
// relies on m_photoFolder being declared before m_folder.
GalleryFolder::GalleryFolder(QString photoFolder)
    : m_photoFolder(std::move(photoFolder))
    , m_folder(m_photoFolder + QLatin1Char('/') + kGallery)
{}

QString GalleryFolder::PreviewFolder() const
{
    return m_folder + QLatin1Char('/') + kPreviews;
}

// Applies the same name test as PreviewPath, so once one of them has returned a path for a name,
// the other can be dereferenced without a check.
std::optional<QString> GalleryFolder::WebPath(const QString& name) const
{
    if (!PhotoFolder::IsBareFileName(name)) {
        return std::nullopt;
    }
    return m_folder + QLatin1Char('/') + name;
}

std::optional<QString> GalleryFolder::PreviewPath(const QString& name) const
{
    if (!PhotoFolder::IsBareFileName(name)) {
        return std::nullopt;
    }
    return PreviewFolder() + QLatin1Char('/') + name;
}

GalleryFolder::Stored GalleryFolder::Store(const WebPictures& pictures,
                                           const QString& pickedFile,
                                           const QStringList& own,
                                           const QStringList& namedByOthers) const
{
    // Same picture, same decoder, same encoder: the same bytes. Sizes are compared first, the bytes only on a match.
    for (const QString& name : own) {
        const std::optional<QString> path = WebPath(name);
        if (path && QFileInfo(*path).size() == pictures.web.size() && ReadWeb(*path) == pictures.web) {
            return {name, true};
        }
    }
    // Only the last extension is dropped: "rojo.lado.png" gives the stem "rojo.lado" and is
    // proposed as "rojo.lado.jpg".
    QString stem = QFileInfo(pickedFile).completeBaseName();
    if (!PhotoFolder::IsBareFileName(stem + QStringLiteral(".jpg"))) {
        stem = QStringLiteral("foto");
    }
    // Done after the search for a duplicate, so a picture the vehicle already has creates no
    // folders.
    MakeFolders();
    // Hidden and system entries and sub-folders are listed as well, because any of them would
    // occupy the name. The list is read once and serves every candidate tried below.
    const QStringList entries =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString name =
        FreePhotoName(stem + QStringLiteral(".jpg"), QString(), namedByOthers, [&entries](const QString& candidate) {
            // Case is ignored so that "Foto.jpg" blocks "foto.jpg"; on a file system that ignores
            // case they are one file, and the new photo would replace the old one.
            return entries.contains(candidate, Qt::CaseInsensitive);
        });
    if (name.isEmpty()) {
        throw RaisedError(58,
                          ProgramName(),
                          QStringLiteral("No queda ningún nombre libre para la foto %1 en la galería.")
                              .arg(Shown(QFileInfo(pickedFile).fileName())));
    }
    // Both paths are dereferenced directly, so FreePhotoName must return a bare file name here.
    const QString previewPath = *PreviewPath(name);
    // The free-name search looked at the gallery folder only, so a preview may already exist alone
    // under this name. WritePair is told, and leaves it if the web write fails.
    WritePair(name, *WebPath(name), pictures.web, previewPath, pictures.preview, QFileInfo::exists(previewPath));
    return {name, false};
}

// A name that is not bare is skipped and is not reported as kept. Deletion results are ignored, so
// a missing file or a second mention of the same name does no harm.
QStringList GalleryFolder::Remove(const QStringList& names, const QStringList& namedByOthers) const
{
    QStringList kept;
    for (const QString& name : names) {
        const std::optional<QString> web = WebPath(name);
        if (!web) {
            continue;
        }
        if (namedByOthers.contains(name, Qt::CaseInsensitive)) {
            kept.append(name);
            continue;
        }
        for (const QString& path : {*web, *PreviewPath(name)}) {
            const QFileInfo info(path);
            // A link goes, never what it points to; a folder is left alone.
            if (info.isSymLink() || info.isFile()) {
                QFile::remove(path);
            }
        }
    }
    return kept;
}

// For example, "rojo.jpg.aB3xY9" matches the pattern, while "rojo.jpg" does not. A catalog photo
// that happens to have such a name is protected by the test against named.
int GalleryFolder::SweepLeftovers(const QStringList& named) const
{
    // The name QSaveFile gives its temporary file: the photo's name and six letters or digits.
    static const QRegularExpression temporary(QStringLiteral("^.+\\.jpg\\.[A-Za-z0-9]{6}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Both sides of the age test are in UTC, so a change to or from summer time cannot make a
    // fresh file look old.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    for (const QString& folder : {m_folder, PreviewFolder()}) {
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            // The removal is the last condition, so a file is counted only if every test passed
            // and it was really deleted.
            if (temporary.match(name).hasMatch() && !named.contains(name, Qt::CaseInsensitive) &&
                (entry.isFile() || entry.isSymLink()) && entry.lastModified().toUTC() < before &&
                QFile::remove(entry.filePath())) {
                ++removed;
            }
        }
    }
    return removed;
}

void GalleryFolder::Turn(const QString& name, bool clockwise) const
{
    const std::optional<QString> web = WebPath(name);
    if (!web || !QFileInfo(*web).isFile()) {
        Missing(name);
    }
    // ReadWeb gives empty bytes for a file it cannot read, and the check below also catches an
    // empty result from the turn.
    const QByteArray turned = TurnedJpeg(ReadWeb(*web), clockwise);
    // Decoding the turned bytes serves two ends: it proves they are readable before they replace
    // the photo, and it supplies the pixels for the new preview.
    const QImage picture = QImage::fromData(turned, "JPEG");
    if (turned.isEmpty() || picture.isNull()) {
        throw RaisedError(481,
                          ProgramName(),
                          QStringLiteral("La foto %1 de la galería está dañada o no se puede girar sin perder calidad.")
                              .arg(Shown(name)));
    }
    // The target size is derived from the turned picture, whose sides have swapped, so the scaling
    // is told to hit that size exactly.
    const QByteArray preview = EncodeWebJpeg(
        picture.scaled(PreviewSizeOf(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The web picture exists at this point, but the preview folder may have been deleted since,
    // and WritePair needs it.
    MakeFolders();
    WritePair(name, *web, turned, *PreviewPath(name), preview, true);
}

// The photo folder itself, not the gallery below it, receives the thumbnail; the gallery's web
// picture serves as the source file for Attach.
AttachedPhoto GalleryFolder::MakeCover(const QString& name,
                                       const QString& ownFoto,
                                       const QStringList& fotoOfOthers,
                                       std::shared_ptr<PictureLoader> loader) const
{
    const std::optional<QString> web = WebPath(name);
    if (!web || !QFileInfo(*web).isFile()) {
        Missing(name);
    }
    PhotoFolder photos(m_photoFolder, std::move(loader));
    return photos.Attach(*web, QSize(440, 440), ownFoto, fotoOfOthers);
}

// The order matters because mkdir creates a single level: photo folder, gallery, then previews.
// The folder that holds the photo folder must already exist, otherwise the first step raises error
// 75.
void GalleryFolder::MakeFolders() const
{
    for (const QString& folder : {m_photoFolder, m_folder, PreviewFolder()}) {
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
            throw RaisedError(75,
                              ProgramName(),
                              QStringLiteral("No se pudo crear la carpeta de fotos «%1». Compruebe que se puede "
                                             "escribir en la carpeta del catálogo.")
                                  .arg(QDir::toNativeSeparators(folder)));
        }
    }
}
