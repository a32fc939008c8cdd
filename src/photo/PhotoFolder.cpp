#include "PhotoFolder.h"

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

AttachedPhoto PhotoFolder::Attach(const QString& strPickedFile, QSize previewMax)
{
    ReducedPicture picture = m_loader->LoadReduced(strPickedFile, previewMax);
    const QString name = QFileInfo(strPickedFile).fileName();
    const std::optional<QString> target = FilePath(name);
    if (!target) {
        throw RaisedError(52,
                          ProgramName(),
                          QStringLiteral("«%1» no es un nombre de archivo válido para una foto.")
                              .arg(QDir::toNativeSeparators(strPickedFile)));
    }
    MakeFolder();
    SaveDIBToJPEG(*picture.thumbnail, *target, ThumbnailQuality);
    return {name, picture.size, std::move(picture.preview)};
}

std::optional<cDIBSection> PhotoFolder::LoadPhoto(const QString& name) const
{
    const std::optional<QString> path = FilePath(name);
    if (!path || !QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    return m_loader->LoadPicture(*path);
}

void PhotoFolder::Remove(const QString& name) const
{
    const std::optional<QString> path = FilePath(name);
    if (!path) {
        return;
    }
    const QFileInfo info(*path);
    if (info.isFile() || info.isSymLink()) {
        // A link goes, never what it points to.
        QFile::remove(*path);
    }
}

void PhotoFolder::MakeFolder() const
{
    if (QFileInfo(m_folder).isDir() || QDir().mkdir(m_folder)) {
        return;
    }
    throw RaisedError(75,
                      ProgramName(),
                      QStringLiteral("No se pudo crear la carpeta de fotos «%1». Compruebe que se puede escribir "
                                     "en la carpeta del programa.")
                          .arg(QDir::toNativeSeparators(m_folder)));
}
