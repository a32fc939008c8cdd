/*
 * Copies a whole catalog, records, gallery lists and photo files, between a catalog file with its
 * photo folder and the server. Towards the server everything is gathered first and handed over in
 * a single import, which fetches the photo bytes through a callback. Towards a file the photos are
 * written first, then the document is built in memory and saved as the last step. Both report
 * progress in records plus photos, and a progress callback that returns false cancels the copy.
 */
#include "CatalogCopy.h"

#include "CGoXML.h"
#include "ServerCatalog.h"
#include "VehicleCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kPhotoFolder = QStringLiteral("jpg");

// Nullopt means the file could not be opened; an empty file gives an empty array, so the two stay
// distinct for the callers.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

CatalogCopy::Result failure(const QString& why)
{
    return CatalogCopy::Result{false, why};
}

} // namespace

CatalogCopy::Result
CatalogCopy::fileToServer(const QString& catalogFile, ServerCatalog& server, const Progress& progress)
{
    CGoXML doc;
    doc.Initialize(99);
    if (!doc.OpenFromFile(catalogFile, false)) {
        return failure(QStringLiteral("No se pudo leer el catálogo %1.").arg(QDir::toNativeSeparators(catalogFile)));
    }
    const std::vector<VehicleRecord> records = VehicleCatalog::readAllOf(doc);
    const QDir photos(QFileInfo(catalogFile).dir().filePath(kPhotoFolder));
    // Lists only the files directly in the photo folder. Files in its subfolders come in through
    // the gallery names below.
    QStringList photoNames = photos.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The gallery lists, and the pictures they name (both files of each, once): what else the gallery's folders hold
    // is no vehicle's.
    const VehicleCatalog catalog(doc);
    std::vector<QStringList> galleries(records.size());
    QStringList galleryFiles;
    for (std::size_t i = 0; i < records.size(); ++i) {
        galleries[i] = catalog.galleryNames(static_cast<int>(i));
        for (const QString& name : galleries[i]) {
            for (const QString& file : ServerCatalog::galleryFiles(name)) {
                // A picture that is named but not on disk is left out here, so it counts neither
                // in the total nor among the unreadable ones.
                if (QFileInfo(photos.filePath(file)).isFile()) {
                    galleryFiles.append(file);
                }
            }
        }
    }
    // Two vehicles, or two entries of one list, may name the same picture; it is sent and counted
    // once.
    galleryFiles.removeDuplicates();
    photoNames += galleryFiles;
    qsizetype unreadable = 0;
    const qsizetype total = static_cast<qsizetype>(records.size()) + photoNames.size();
    ServerCatalog::Progress advanced;
    if (progress) {
        // Asked once before the import starts, so a cancel at this point leaves the server
        // untouched, as the message says.
        if (!progress(0, total)) {
            return failure(QStringLiteral("Se canceló la copia: el servidor no cambió."));
        }
        // The import reports only how much is done; this adds the total. It refers to progress,
        // which lives until this function returns.
        advanced = [&progress, total](qsizetype done) { return progress(done, total); };
    }
    const bool imported = server.importAll(
        records,
        photoNames,
        [&photos, &unreadable](const QString& name) {
            // Read only when the import asks for it, so the photos need not all be in memory at
            // once. A file that cannot be read is counted and does not end the copy: 10 names with
            // 2 unreadable are reported as 8 photos copied.
            std::optional<QByteArray> bytes = readFile(photos.filePath(name));
            unreadable += bytes ? 0 : 1;
            return bytes;
        },
        galleries,
        advanced);
    if (!imported) {
        return failure(server.lastError());
    }
    QString message = QStringLiteral("Se copiaron %1 vehículos y %2 fotos al servidor.")
                          .arg(records.size())
                          .arg(photoNames.size() - unreadable);
    if (unreadable > 0) {
        message += QStringLiteral(" %1 fotos no se pudieron leer y no se copiaron.").arg(unreadable);
    }
    return Result{true, message};
}

CatalogCopy::Result
CatalogCopy::serverToFile(ServerCatalog& server, const QString& catalogFile, const Progress& progress)
{
    const QString shown = QDir::toNativeSeparators(catalogFile);
    if (QFileInfo::exists(catalogFile)) {
        return failure(QStringLiteral("%1 ya existe: no se sobrescribe. Elija un archivo nuevo.").arg(shown));
    }
    const std::optional<std::vector<ServerRecord>> records = server.readAll();
    // The photos are asked for only when the records were read, so the one test below covers both
    // failures and lastError() belongs to the call that failed.
    const std::optional<std::vector<ServerPhoto>> photos = records ? server.photos() : std::nullopt;
    if (!photos) {
        return failure(server.lastError());
    }
    const QDir folder = QFileInfo(catalogFile).dir();
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!folder.mkpath(kPhotoFolder)) {
        return failure(QStringLiteral("No se pudo crear la carpeta %1.")
                           .arg(QDir::toNativeSeparators(folder.filePath(kPhotoFolder))));
    }
    const QDir photoFolder(folder.filePath(kPhotoFolder));

    // The photos go first: a catalog file never names photos that are not there yet.
    int copied = 0;
    QStringList written;
    QStringList kept;
    QStringList refused;
    const qsizetype total = static_cast<qsizetype>(records->size() + photos->size());
    // The records are already read, so they count as done: with 200 records and 50 photos the
    // progress runs from 200 to 250.
    qsizetype done = static_cast<qsizetype>(records->size());
    // Reports the progress and, on a cancel, deletes the photos this run wrote. Files that were in
    // the folder before are not in written and stay.
    const auto cancelled = [&] {
        if (!progress || progress(done, total)) {
            return false;
        }
        for (const QString& path : written) {
            QFile::remove(path);
        }
        return true;
    };
    const QString cancelText = QStringLiteral("Se canceló la copia: no se escribió %1.").arg(shown);
    for (const ServerPhoto& photo : *photos) {
        if (cancelled()) {
            return failure(cancelText);
        }
        ++done;
        // The name becomes a path under the photo folder further down, so one that isPhotoPath
        // rejects is skipped before it is used and only counted for the final message.
        if (!ServerCatalog::isPhotoPath(photo.name)) {
            refused.append(photo.name);
            continue;
        }
        const std::optional<QByteArray> bytes = server.photo(photo.name);
        if (!bytes) {
            return failure(server.lastError());
        }
        const QString path = photoFolder.filePath(photo.name);
        // A photo name may contain a subfolder, which has to exist before the file can be opened.
        if (!QDir().mkpath(QFileInfo(path).path())) {
            return failure(QStringLiteral("No se pudo crear la carpeta %1.")
                               .arg(QDir::toNativeSeparators(QFileInfo(path).path())));
        }
        // A file already there is never overwritten. With the same bytes it is passed over
        // silently; with other bytes, or when it cannot be read, its name goes into the message.
        // Neither case adds to copied.
        if (QFileInfo::exists(path)) {
            if (readFile(path) != bytes) {
                kept.append(photo.name);
            }
            continue;
        }
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place at commit(), so a short or
        // failed write leaves no partial photo under the final name.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit()) {
            return failure(QStringLiteral("No se pudo escribir la foto %1: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
        written.append(path);
        ++copied;
    }
    // The loop asks before each photo, so this last call is the one that reports done equal to
    // total. It is also the last chance to cancel.
    if (cancelled()) {
        return failure(cancelText);
    }

    CGoXML doc;
    doc.Initialize(99);
    // An empty root is needed because append inserts each vehicle under an existing "Catalogo".
    doc.OpenFromString(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Catalogo></Catalogo>"), false);
    VehicleCatalog catalog(doc);
    for (const ServerRecord& record : *records) {
        const VehicleCatalog::AppendResult appended = catalog.append(record.record);
        // Reached at the 32768th record. The catalog file is not written yet, so no shortened
        // catalog is left behind.
        if (appended.refusedFull) {
            return failure(QStringLiteral("El catálogo del servidor tiene más de %1 vehículos, más de los que cabe "
                                          "en un archivo tesmar.xml.")
                               .arg(VehicleCatalog::MaxRecords));
        }
        // The list is set after the append because it needs the new record's index. A record
        // without a gallery gets no "Galeria" element.
        if (record.gallery) {
            catalog.setGalleryNames(appended.index, ServerCatalog::galleryNames(record.gallery));
        }
    }
    if (!doc.Save(catalogFile)) {
        return failure(QStringLiteral("No se pudo escribir %1.").arg(shown));
    }
    QString message = QStringLiteral("Se copiaron %1 vehículos y %2 fotos del servidor a %3.")
                          .arg(records->size())
                          .arg(copied)
                          .arg(shown);
    if (!kept.isEmpty()) {
        message += QStringLiteral(" Estas fotos ya estaban en la carpeta con otro contenido y se dejaron como "
                                  "estaban: %1.")
                       .arg(kept.join(QStringLiteral(", ")));
    }
    if (!refused.isEmpty()) {
        message += QStringLiteral(" Se dejaron fuera %1 fotos con nombres que no son de archivo.").arg(refused.size());
    }
    return Result{true, message};
}
