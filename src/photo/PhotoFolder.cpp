/*
 * Stores, finds and deletes the thumbnails of one folder, passing each name through the bare-name
 * check before it becomes a path. Attaching decodes the picked picture first, then settles the
 * name against the folder and the other records, and writes last, so a refusal on the way leaves
 * the existing photos untouched. Loading and removing start from a stored name and treat an
 * unusable one as no photo.
 */
#include "PhotoFolder.h"

#include "PhotoNames.h"
#include "PictureFileLoader.h"
#include "ProgramName.h"
#include "RaisedError.h"
#include "Thumbnail.h"
#include "mIntelJPEGLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

PhotoFolder::PhotoFolder(QString folder, std::shared_ptr<PictureLoader> loader)
    : m_folder(std::move(folder))
    , m_loader(loader ? std::move(loader) : std::make_shared<PictureFileLoader>())
{}

PhotoFolder::~PhotoFolder() = default;

bool PhotoFolder::IsBareFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    // Both separators: a catalog written elsewhere may hold either.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(u'\0'));
}

std::optional<QString> PhotoFolder::FilePath(const QString& name) const
{
    if (!IsBareFileName(name)) {
        return std::nullopt;
    }
    return m_folder + QLatin1Char('/') + name;
}

namespace {

// The name of the thumbnail of a picked file: the thumbnail is always a JPEG, so a name that does
// not say so ("IMG_0042.HEIC", "foto.png") becomes its stem with ".jpg", and the web site gets JPEGs only.
QString JpegName(const QString& pickedName)
{
    // The last dot counts: "foto.tar.png" gives "foto.tar.jpg" and "foto." gives "foto.jpg". With
    // no dot (-1) or just a leading one (0) there is no stem to cut, so the name stays.
    const qsizetype dot = pickedName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return pickedName;
    }
    const QString extension = pickedName.mid(dot + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") || extension == QLatin1String("jpe") ||
        extension == QLatin1String("jfif")) {
        return pickedName;
    }
    return pickedName.left(dot) + QStringLiteral(".jpg");
}

} // namespace

AttachedPhoto PhotoFolder::Attach(const QString& strPickedFile,
                                  QSize previewMax,
                                  const QString& ownName,
                                  const QStringList& namedByOthers)
{
    // Must come before MakeFolder: a picture the loader refuses throws here, with nothing created
    // on disk.
    ReducedPicture picture = m_loader->LoadReduced(strPickedFile, previewMax);
    const QString pickedName = QFileInfo(strPickedFile).fileName();
    if (!IsBareFileName(pickedName)) {
        throw RaisedError(52,
                          ProgramName(),
                          QStringLiteral("«%1» no es un nombre de archivo válido para una foto.")
                              .arg(QDir::toNativeSeparators(strPickedFile)));
    }
    const QString wanted = JpegName(pickedName);
    MakeFolder();
    // Hidden and system entries and subfolders take up a name too. One listing serves every
    // candidate FreePhotoName tries, without going back to the disk.
    const QStringList entries =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString name = FreePhotoName(wanted, ownName, namedByOthers, [&entries](const QString& candidate) {
        return entries.contains(candidate, Qt::CaseInsensitive);
    });
    if (name.isEmpty()) {
        throw RaisedError(58,
                          ProgramName(),
                          QStringLiteral("No queda ningún nombre libre para la foto «%1» en la carpeta de fotos.").arg(wanted));
    }
    // The dereference holds because name derives from the checked pickedName, or is ownName
    // differing from it in letter case at most.
    SaveDIBToJPEG(*picture.thumbnail, *FilePath(name), ThumbnailQuality);
    return {name, wanted, picture.size, std::move(picture.preview)};
}

std::optional<cDIBSection> PhotoFolder::LoadPhoto(const QString& name) const
{
    const std::optional<QString> path = FilePath(name);
    if (!path || !QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    return m_loader->LoadPicture(*path);
}

bool PhotoFolder::Remove(const QString& name, const QStringList& namedByOthers) const
{
    const std::optional<QString> path = FilePath(name);
    if (!path) {
        return false;
    }
    // Decided before the disk is looked at, so the answer is true even when no such file exists.
    if (namedByOthers.contains(name, Qt::CaseInsensitive)) {
        return true;
    }
    const QFileInfo info(*path);
    // isFile follows links, so a link whose target is gone passes only through isSymLink.
    if (info.isFile() || info.isSymLink()) {
        // A link goes, never what it points to.
        QFile::remove(*path);
    }
    return false;
}

void PhotoFolder::MakeFolder() const
{
    // mkdir creates the last level alone, so the parent must exist; a plain file already bearing
    // the folder's name also ends in error 75.
    if (QFileInfo(m_folder).isDir() || QDir().mkdir(m_folder)) {
        return;
    }
    throw RaisedError(75,
                      ProgramName(),
                      QStringLiteral("No se pudo crear la carpeta de fotos «%1». Compruebe que se puede escribir "
                                     "en la carpeta del programa.")
                          .arg(QDir::toNativeSeparators(m_folder)));
}
