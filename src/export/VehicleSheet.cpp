#include "VehicleSheet.h"

#include "PaintUnits.h"
#include "GalleryFolder.h"
#include "WebPictures.h"
#include "PhotoFolder.h"
#include "SoldFlag.h"
#include "WrappedText.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QtMath>

#include <utility>
#include <vector>

namespace {

struct TableRow
{
    QString label;
    VehicleField field;
    // Multi-line fields share the room left on the page; the others keep one line at least.
    bool longText = false;
};

const TableRow kTable[] = {
    {QStringLiteral("Código"), VehicleField::Codigo},
    {QStringLiteral("Año (Modelo)"), VehicleField::Modelo},
    {QStringLiteral("Color"), VehicleField::Color},
    {QStringLiteral("Clase"), VehicleField::Clase},
    {QStringLiteral("Tipo"), VehicleField::Tipo},
    {QStringLiteral("Kilometraje"), VehicleField::Kilometraje},
    {QStringLiteral("Cilindraje"), VehicleField::Cilindraje},
    {QStringLiteral("Ciudad"), VehicleField::Ciudad},
    {QStringLiteral("Placa (terminación)"), VehicleField::Placa},
    {QStringLiteral("Accesorios"), VehicleField::Accesorios, true},
    {QStringLiteral("Observaciones"), VehicleField::Observaciones, true},
};

// One line of text in a box, cut with "…" when it is wider.
void drawLine(QPainter& painter, const QRectF& box, const QString& text, int alignment)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    painter.drawText(box, alignment | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

// A gallery picture upright, scaled down to longSide when larger. Null when it is missing or unreadable.
QImage readPicture(const QString& path, int longSide)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > longSide || size.height() > longSide)) {
        reader.setScaledSize(size.scaled(longSide, longSide, Qt::KeepAspectRatio));
    }
    return reader.read();
}

// The long side the small photos are read at.
constexpr int kSmallSide = 480;

} // namespace

VehicleSheet::VehicleSheet(VehicleRecord record, QImage photo, SheetStyle style, QList<QImage> more)
    : m_record(std::move(record))
    , m_photo(std::move(photo))
    , m_style(std::move(style))
    , m_more(std::move(more))
{
    if (m_more.size() > MorePhotos) {
        m_more.resize(MorePhotos);
    }
}

QImage VehicleSheet::loadPhoto(const QString& photoFolder, const std::optional<QString>& name)
{
    if (!name || !PhotoFolder::IsBareFileName(*name)) {
        return QImage();
    }
    QImageReader reader(QDir(photoFolder).filePath(*name));
    reader.setAutoTransform(true);
    // A sheet never needs more than a screenful of pixels; a huge or hostile file is not decoded at full size.
    const QSize size = reader.size();
    if (size.isValid() && size.width() * qint64(size.height()) > 4096 * 4096) {
        reader.setScaledSize(size.scaled(4096, 4096, Qt::KeepAspectRatio));
    }
    return reader.read();
}

VehicleSheet::Photos
VehicleSheet::loadPhotos(const QString& photoFolder, const std::optional<QString>& foto, const QStringList& gallery)
{
    Photos photos;
    const GalleryFolder folder(photoFolder);
    for (const QString& name : gallery.mid(0, GalleryFolder::MaxPhotos)) {
        if (photos.more.size() == MorePhotos) {
            break;
        }
        const std::optional<QString> web = folder.WebPath(name);
        if (!web) {
            continue;
        }
        if (photos.cover.isNull()) {
            photos.cover = readPicture(*web, WebLongSide);
            continue;
        }
        // The preview is enough for a small photo; the web picture stands in for a lost one.
        QImage small = readPicture(*folder.PreviewPath(name), kSmallSide);
        if (small.isNull()) {
            small = readPicture(*web, kSmallSide);
        }
        if (!small.isNull()) {
            photos.more.append(std::move(small));
        }
    }
    if (photos.cover.isNull()) {
        photos.cover = loadPhoto(photoFolder, foto);
    }
    return photos;
}

bool VehicleSheet::isSold(const VehicleRecord& record)
{
    const std::optional<QString>& vendido = record[VehicleField::Vendido];
    return vendido && SoldFlag::isChecked(*vendido);
}

QString VehicleSheet::text(VehicleField field) const
{
    return m_record[field].value_or(QString());
}

QString VehicleSheet::title() const
{
    QStringList parts{QStringLiteral("Ficha")};
    for (VehicleField field : {VehicleField::Codigo, VehicleField::Marca, VehicleField::Modelo}) {
        if (!text(field).trimmed().isEmpty()) {
            parts.append(text(field).simplified());
        }
    }
    return parts.join(u' ');
}

bool VehicleSheet::print(QPagedPaintDevice& device) const
{
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    paint(painter, QRectF(0, 0, device.width(), device.height()));
    return painter.end();
}

void VehicleSheet::paint(QPainter& painter, const QRectF& area) const
{
    const QPaintDevice* device = painter.device();
    const PaintUnits pt(*device);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal left = area.left();
    const qreal width = area.width();
    qreal y = area.top();

    // The dealer's band: the name in white on red, the slogan under it.
    const QRectF band(left, y, width, pt(58));
    painter.fillRect(band, m_style.band);
    painter.setPen(Qt::white);
    painter.setFont(printSerifFont(32));
    drawLine(painter, band.adjusted(pt(14), 0, -pt(14), 0), m_style.dealerName, Qt::AlignLeft | Qt::AlignVCenter);
    y = band.bottom() + pt(4);
    painter.setPen(Qt::black);
    painter.setFont(printFont(11));
    drawLine(painter, QRectF(left, y, width, pt(16)), m_style.slogan, Qt::AlignRight | Qt::AlignTop);
    y += pt(24);

    // The photo, as large as the upper part of the page allows, kept in proportion; the gallery's next photos in a
    // row under it, each fitted into a cell of the row.
    if (!m_photo.isNull()) {
        const QSizeF room(width, area.height() * (m_more.isEmpty() ? 0.36 : 0.31));
        const QSizeF fitted = QSizeF(m_photo.size()).scaled(room, Qt::KeepAspectRatio);
        const QRectF place(left + (width - fitted.width()) / 2, y, fitted.width(), fitted.height());
        painter.drawImage(place, m_photo);
        painter.setPen(QPen(QColor(120, 120, 120), pt(0.5)));
        painter.drawRect(place);
        y = place.bottom() + pt(14);
        if (!m_more.isEmpty()) {
            const qreal gap = pt(6);
            const QSizeF cell((width - gap * (MorePhotos - 1)) / MorePhotos, (width - gap * (MorePhotos - 1)) / MorePhotos * 3 / 4);
            const qreal rowWidth = cell.width() * qreal(m_more.size()) + gap * qreal(m_more.size() - 1);
            qreal x = left + (width - rowWidth) / 2;
            y -= pt(6);
            for (const QImage& small : m_more) {
                const QSizeF size = QSizeF(small.size()).scaled(cell, Qt::KeepAspectRatio);
                const QRectF smallPlace(x + (cell.width() - size.width()) / 2, y + (cell.height() - size.height()) / 2,
                                        size.width(), size.height());
                painter.drawImage(smallPlace, small);
                painter.drawRect(smallPlace);
                x += cell.width() + gap;
            }
            y += cell.height() + pt(14);
        }
    }

    // Brand and model, then the price.
    painter.setPen(Qt::black);
    const QString heading = QStringList{text(VehicleField::Marca), text(VehicleField::Modelo)}.join(u' ').simplified();
    painter.setFont(printFont(26, true));
    const qreal headingHeight = QFontMetricsF(painter.font(), device).lineSpacing();
    drawLine(painter, QRectF(left, y, width, headingHeight), heading, Qt::AlignLeft | Qt::AlignTop);
    y += headingHeight + pt(2);
    painter.setFont(printFont(44, true));
    painter.setPen(m_style.band);
    const qreal priceHeight = QFontMetricsF(painter.font(), device).lineSpacing();
    drawLine(painter,
             QRectF(left, y, width, priceHeight),
             text(VehicleField::Precio).simplified(),
             Qt::AlignLeft | Qt::AlignTop);
    y += priceHeight + pt(10);

    // The table: labels on the left, values wrapped beside them. Each row keeps at least one line; the long texts
    // share what is left of the page.
    const QFont labelFont = printFont(11, true);
    const QFont valueFont = printFont(11);
    const qreal labelWidth = pt(130);
    const qreal valueLeft = left + labelWidth + pt(8);
    const qreal valueWidth = width - labelWidth - pt(8);
    const qreal rowGap = pt(5);
    const qreal lineHeight = QFontMetricsF(valueFont, device).lineSpacing();
    // The long texts come last; they split the room below the one-line rows, a short one leaving the rest of its
    // half to the other.
    qreal longRoom = area.bottom() - y;
    std::vector<qreal> wanted;
    for (const TableRow& row : kTable) {
        if (row.longText) {
            longRoom -= rowGap;
            wanted.push_back(
                qMax(lineHeight, WrappedText(text(row.field), valueFont, valueWidth, -1, device).height()));
        } else {
            longRoom -= lineHeight + rowGap;
        }
    }
    std::vector<qreal> granted(wanted.size(), 0);
    std::vector<bool> settled(wanted.size(), false);
    for (std::size_t left = wanted.size(); left > 0; --left) {
        // The one that wants least gets what it wants, up to an equal share of what is left.
        std::size_t least = 0;
        while (settled[least]) {
            ++least;
        }
        for (std::size_t k = least + 1; k < wanted.size(); ++k) {
            if (!settled[k] && wanted[k] < wanted[least]) {
                least = k;
            }
        }
        granted[least] = qMin(wanted[least], longRoom / qreal(left));
        settled[least] = true;
        longRoom -= granted[least];
    }
    std::size_t longIndex = 0;
    for (const TableRow& row : kTable) {
        const qreal room = row.longText ? qMax(lineHeight, granted[longIndex++]) : lineHeight;
        const WrappedText value(text(row.field), valueFont, valueWidth, room, device);
        painter.setPen(QPen(QColor(190, 190, 190), pt(0.5)));
        painter.drawLine(QPointF(left, y), QPointF(area.right(), y));
        y += rowGap / 2;
        painter.setPen(QColor(70, 70, 70));
        painter.setFont(labelFont);
        drawLine(painter, QRectF(left, y, labelWidth, lineHeight), row.label, Qt::AlignLeft | Qt::AlignTop);
        painter.setPen(Qt::black);
        value.draw(painter, QPointF(valueLeft, y));
        y += qMax(lineHeight, value.height()) + rowGap / 2;
    }
    painter.setPen(QPen(QColor(190, 190, 190), pt(0.5)));
    painter.drawLine(QPointF(left, y), QPointF(area.right(), y));

    if (isSold(m_record)) {
        // A diagonal band across the middle of the page, over everything.
        const qreal diagonal = std::hypot(area.width(), area.height());
        painter.translate(area.center());
        painter.rotate(-qRadiansToDegrees(std::atan2(area.height(), area.width())));
        const QRectF soldBand(-diagonal / 2, -pt(42), diagonal, pt(84));
        painter.fillRect(soldBand, QColor(187, 0, 0, 190));
        painter.setPen(Qt::white);
        painter.setFont(printFont(64, true));
        painter.drawText(soldBand, Qt::AlignCenter, QStringLiteral("VENDIDO"));
    }
    painter.restore();
}
