#pragma once

#include "SheetStyle.h"
#include "VehicleRecord.h"

#include <QImage>
#include <QRectF>
#include <QString>

class QPagedPaintDevice;
class QPainter;

// The windscreen sheet of one vehicle on one portrait page: the dealer's band, the photo as large as it fits,
// brand and model in large type, the price in very large type, then a table of the other fields. A sold vehicle
// gets a diagonal "VENDIDO" band across the page. Missing fields print blank; texts too long for the page are cut
// with "…"; a vehicle without a photo gives its room to the texts.
class VehicleSheet
{
public:
    VehicleSheet(VehicleRecord record, QImage photo, SheetStyle style);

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
};
