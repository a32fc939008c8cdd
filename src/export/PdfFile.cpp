/*
 * Produces a PDF by opening the target, letting the caller's paint function draw into a memory
 * buffer, and then writing and committing the buffer in one go. The early returns leave before
 * commit.
 */
#include "PdfFile.h"

#include "AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QMarginsF>
#include <QPageLayout>
#include <QPdfWriter>

namespace PdfFile {

ExportResult write(const QString& path,
                   const QString& title,
                   const QPageSize& pageSize,
                   const std::function<bool(QPagedPaintDevice&)>& paint)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    // The target is tried before the pages are made: a folder that takes no file is told at once.
    AtomicFile file(path);
    if (!file.open()) {
        return ExportResult::failure(QStringLiteral("No se pudo crear el archivo «%1». Compruebe que la carpeta "
                                                    "existe y que se puede escribir en ella.")
                                         .arg(shownPath));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the buffer is read, so its output is complete
        // by then.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Administrador de Autos"));
        writer.setPageLayout(
            QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        // One point becomes 600 / 72, about 8.33 device units. Layouts read the device's size and
        // resolution, so both are set before paint runs.
        writer.setResolution(600);
        if (!paint(writer)) {
            return ExportResult::failure(QStringLiteral("No se pudo preparar el documento «%1».").arg(shownPath));
        }
    }
    const QByteArray& bytes = buffer.data();
    // The order matters: commit is reached only after a non-empty buffer was written successfully.
    if (bytes.isEmpty() || !file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit()) {
        return ExportResult::failure(
            QStringLiteral("No se pudo escribir el archivo «%1» (¿disco lleno o carpeta protegida?). No se dejó "
                           "ningún archivo a medias.")
                .arg(shownPath));
    }
    return ExportResult::success();
}

} // namespace PdfFile
