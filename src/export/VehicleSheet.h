#pragma once

#include "SheetStyle.h"
#include "VehicleRecord.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPagedPaintDevice;
class QPainter;

// The windscreen sheet of one vehicle on one portrait page: the dealer's band, the photo as large as it fits (with
// a row of up to six more photos under it for a vehicle with a gallery), brand and model in large type, the price
// in very large type, then a table of the other fields. A sold vehicle gets a diagonal "VENDIDO" band across the
// page. Missing fields print blank; texts too long for the page are cut with "…"; a vehicle without a photo gives
// its room to the texts.
class VehicleSheet
{
public:
    // The most photos printed under the large one.
    static constexpr int MorePhotos = 6;

    // more: the small photos under the large one (only the first MorePhotos are printed).
    VehicleSheet(VehicleRecord record, QImage photo, SheetStyle style, QList<QImage> more = {});

    struct Photos
    {
        // The large photo; null when there is none.
        QImage cover;
        // Up to MorePhotos small ones.
        QList<QImage> more;
    };
    // The photos of a vehicle for its sheet: with a gallery, its cover's web picture large and the previews of
    // the next MorePhotos gallery photos that can be read; without one (or when none of it can be read), the
    // thumbnail named foto (as loadPhoto). Entries that are not bare file names are never opened.
    static Photos loadPhotos(const QString& photoFolder, const std::optional<QString>& foto, const QStringList& gallery);

    // The vehicle's photo from the photo folder; a null image when the record names none, the name is not a bare
    // file name, or the file is missing or no readable picture.
    static QImage loadPhoto(const QString& photoFolder, const std::optional<QString>& name);
    // True when the record is marked sold (a "Vendido" text other than "No"; a record without the field is not).
    static bool isSold(const VehicleRecord& record);

    // The title of the printed document: "Ficha <Código> <Marca> <Modelo>".
    QString title() const;
    // Paints the sheet into the painter's area (device units).
    void paint(QPainter& painter, const QRectF& area) const;
    // Paints the sheet as the one page of the device. False when the device cannot be painted on.
    bool print(QPagedPaintDevice& device) const;

private:
    QString text(VehicleField field) const;

    VehicleRecord m_record;
    QImage m_photo;
    SheetStyle m_style;
    QList<QImage> m_more;
};
