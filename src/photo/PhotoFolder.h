#pragma once

#include "cDIBSection.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PictureLoader;

// A photo just attached: what the main window shows and stores.
struct AttachedPhoto
{
    // The bare file name of the photo in the photo folder, for txtFoto and the record's Foto field.
    QString name;
    // The name the picked file gave (its own name, or its stem and ".jpg" when its extension is
    // not a JPEG's); differs from name when that one was taken.
    QString wanted;
    // The picked picture's own size, upright: the proportions for fitting the photo box.
    QSize size;
    // What the photo box shows: the picked picture itself, reduced as PreviewImage (Thumbnail.h) does.
    QImage preview;
};

// The folder of vehicle photos (normally "jpg" beside the program): one JPEG
// thumbnail per photo, named after the file the operator picked.
//
// A photo name comes from the catalog, which is outside input: only a bare file
// name is ever joined to the folder, so no name can reach a file elsewhere.
//
// The main window's attach button, after its file dialog and a FileExists check:
//     try {
//         AttachedPhoto photo = photos.Attach(pickedPath);
//         Image1 shows photo.preview; sResizePicture with photo.size; txtFoto = photo.name;
//         swap the buttons.
//     } catch (const RaisedError& e) {
//         warning box with e.description(); nothing on the form has changed.
//     }
// and its remove button: photos.Remove(txtFoto), then clear the box and swap the buttons.
// Showing a record's photo: LoadPhoto(txtFoto), which may raise for a damaged file.
class PhotoFolder
{
public:
    // folder: the photo folder's path. loader: reads the picked pictures
    // (default: a PictureFileLoader with its default pixel budget).
    explicit PhotoFolder(QString folder, std::shared_ptr<PictureLoader> loader = {});
    ~PhotoFolder();
    PhotoFolder(const PhotoFolder&) = delete;
    PhotoFolder& operator=(const PhotoFolder&) = delete;

    // True for a name that stays inside a folder when joined to it: not empty, not "." or "..",
    // holding no "/", "\" or NUL character.
    static bool IsBareFileName(const QString& name);

    const QString& Folder() const { return m_folder; }
    // Full path of the photo file of that name; nullopt when the name is not a bare file name.
    std::optional<QString> FilePath(const QString& name) const;

    // Loads the picked picture (its thumbnail and a preview of at most previewMax, through the
    // loader's LoadReduced), makes the photo folder if it is missing, and writes the thumbnail
    // there, always as a JPEG: under the picked file's own name when its extension is a JPEG's
    // (.jpg, .jpeg, .jpe, .jfif in any case), otherwise under its stem and ".jpg" (IMG_0042.HEIC
    // gives IMG_0042.jpg). When that name is
    // taken by another vehicle's photo or a file that is not ownName, the thumbnail takes a free
    // name instead (FreePhotoName); the file already there is never touched. ownName: the shown
    // record's photo, which a re-attach replaces. namedByOthers: every other record's photo name.
    // Returns the names, the picture's size and the preview.
    // Throws RaisedError, leaving every photo file as it was (only the folder may have been
    // made): the loader's refusals (unreadable, damaged, too large); 52 when the picked path
    // ends in no file name; 75 when the folder cannot be made; sSaveThumbnail's errors (9 for
    // a picture one pixel wide or high, 26001 when the file cannot be written).
    AttachedPhoto Attach(const QString& strPickedFile,
                         QSize previewMax = QSize(440, 440),
                         const QString& ownName = {},
                         const QStringList& namedByOthers = {});

    // The stored photo of that name, for showing a record: nullopt when the name is not a bare
    // file name or no such plain file is in the folder. Throws the loader's RaisedError when
    // the file is there but cannot be read as a picture.
    std::optional<cDIBSection> LoadPhoto(const QString& name) const;

    // Deletes the photo file of that name if it is there and no other record names it (catalogs
    // may share files: namedByOthers holds every other record's photo name, compared ignoring
    // case). Never fails: a name that is not a bare file name, a missing file, a folder, a file
    // that cannot be deleted are all left alone. True when the file was kept for another record.
    bool Remove(const QString& name, const QStringList& namedByOthers = {}) const;

private:
    void MakeFolder() const;

    QString m_folder;
    std::shared_ptr<PictureLoader> m_loader;
};
