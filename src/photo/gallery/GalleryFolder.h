#pragma once

#include "PhotoFolder.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class PictureLoader;
struct WebPictures;

// The gallery photos of every vehicle, in the sub-folder "galeria" of the photo folder: each photo a web picture
// under its name there and a preview under the same name in "galeria/480". A record lists its photos by name
// (VehicleCatalog::galleryNames).
//
// Names come from the catalog, which is outside input: only a bare file name is ever joined to the folder, so an
// entry such as "../x.jpg" or "/home/x.jpg" is never opened, written or deleted.
//
// Not for use from several threads at once: the worker pool (GalleryPool) stores one photo at a time.
class GalleryFolder
{
public:
    // The most photos a vehicle's gallery holds.
    static constexpr int MaxPhotos = 60;

    // photoFolder: the folder of the vehicles' thumbnails ("jpg" beside the catalog).
    explicit GalleryFolder(QString photoFolder);

    const QString& Folder() const { return m_folder; }
    QString PreviewFolder() const;
    // Full paths of the web picture and of the preview of that name; nullopt when the name is not a bare file name.
    std::optional<QString> WebPath(const QString& name) const;
    std::optional<QString> PreviewPath(const QString& name) const;

    struct Stored
    {
        // The name the photo was stored under, or the name of the vehicle's photo holding the same picture.
        QString name;
        // True when nothing was written because one of own holds the same picture.
        bool duplicate = false;
    };
    // Stores a photo of a vehicle whose gallery holds own: unless one of own already holds this very web picture,
    // writes the preview and then the web picture, each complete or not at all, under a name no other vehicle's
    // photo and no file of the folder has (FreePhotoName of the picked file's stem and ".jpg").
    // namedByOthers: every other vehicle's gallery names.
    // Throws RaisedError, leaving no file of the new name behind: 75 when the folders cannot be made, 58 when no
    // free name is left, 26001 when a file cannot be written.
    Stored Store(const WebPictures& pictures,
                 const QString& pickedFile,
                 const QStringList& own,
                 const QStringList& namedByOthers) const;

    // Deletes the web picture and preview of each name that is a bare file name and no other vehicle names
    // (compared ignoring case). Never fails. Returns the names kept because another vehicle names them.
    QStringList Remove(const QStringList& names, const QStringList& namedByOthers) const;

    // Removes what an interrupted write left in the gallery's folders: the temporary file a write makes beside a photo
    // ("<name>.jpg.XXXXXX", on a file system that cannot make an unnamed one, and while a photo is replaced), once it
    // is older than a minute, so that a write still under way is never cut short. A name that named lists is never
    // touched, nor is any photo. Never fails. Returns how many files were removed.
    int SweepLeftovers(const QStringList& named) const;

    // Turns the photo a quarter clockwise or counter-clockwise: the web picture without decoding it (lossless),
    // the preview made again from it. Throws RaisedError (the photo named): 53 when it is missing or not a bare
    // name, 481 when it cannot be turned losslessly or is damaged, 26001 when it cannot be written back.
    void Turn(const QString& name, bool clockwise) const;

    // Makes the vehicle's thumbnail (the 186 x 134 photo of the photo folder, for the record's Foto) from the web
    // picture of that name, with the free-name rule of the main photo (PhotoFolder::Attach). Throws Attach's
    // errors, and 53 when the photo is missing or not a bare name.
    AttachedPhoto MakeCover(const QString& name,
                            const QString& ownFoto,
                            const QStringList& fotoOfOthers,
                            std::shared_ptr<PictureLoader> loader = {}) const;

private:
    void MakeFolders() const;

    QString m_photoFolder;
    QString m_folder;
};
