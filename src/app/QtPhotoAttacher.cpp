/*
 * Turns a picked picture into a small JPEG in the photo folder and hands the full-size picture
 * back to the caller. The steps run from reading to scaling, folder and file, and each failure
 * returns at once with a Spanish error and no picture. Because the picture is decoded first, an
 * unreadable file creates no folder, and the result carries a picture only once the thumbnail is
 * committed.
 */
#include "QtPhotoAttacher.h"

#include "snippets.h"

#include <QDir>
#include <QImageReader>
#include <QSaveFile>

#include <cmath>

QSize QtPhotoAttacher::thumbnailSize(const QSize& picture)
{
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    if (w <= 0 || h <= 0) {
        return QSize();
    }
    // std::nearbyint rounds halves to even in the default rounding mode.
    const auto a = static_cast<int>(std::nearbyint(static_cast<double>(h * 186) / static_cast<double>(w)));
    // For 4000 x 3000, a is 139.5 rounded to 140, too high, so b, 178.67 rounded to 179, gives 179
    // x 134. For 1920 x 1080, a is 105 and the result is 186 x 105. A very long strip would round
    // to 0, hence the minimum of 1.
    const auto b = static_cast<int>(std::nearbyint(static_cast<double>(w * 134) / static_cast<double>(h)));
    if (a < 134) {
        return QSize(186, std::max(a, 1));
    }
    return QSize(std::max(b, 1), 134);
}

// The file's path is photoFolder and fileName joined as they are, so photoFolder must end with a
// separator.
PhotoAttacher::Result QtPhotoAttacher::attach(const QString& pickedPath,
                                              const QString& photoFolder,
                                              const QString& photoFolderToCreate,
                                              const QString& fileName)
{
    Result result;
    QImageReader reader(pickedPath);
    // Applies the orientation stored in the file, so the thumbnail is measured on the upright
    // picture.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull()) {
        result.error = QStringLiteral("No se pudo leer la imagen %1:\n%2").arg(pickedPath, reader.errorString());
        return result;
    }
    const QImage thumbnail =
        picture.scaled(thumbnailSize(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // mkdir makes only the last level: the parent folder must already exist.
    if (!FolderExists(photoFolder) && !QDir().mkdir(photoFolderToCreate)) {
        result.error = QStringLiteral("No se pudo crear la carpeta de fotos %1.").arg(photoFolderToCreate);
        return result;
    }
    // Written beside and renamed over, so a failed write never leaves a half photo in place of a good one.
    QSaveFile file(photoFolder + fileName);
    if (!file.open(QIODevice::WriteOnly) || !thumbnail.save(&file, "JPG", 90) || !file.commit()) {
        result.error =
            QStringLiteral("No se pudo guardar la foto %1:\n%2").arg(photoFolder + fileName, file.errorString());
        return result;
    }
    result.picture = std::move(picture);
    return result;
}
