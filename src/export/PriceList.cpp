/*
 * Turns vehicle records into a sorted table and paints it over as many pages as the device needs.
 * The constructor does the filtering, copying and sorting once, and the rows stay unchanged
 * afterwards. Each printing call derives a Layout from the device: pageCount uses it to divide the
 * rows, and print passes it to paintPage for each page. Both get it from layoutFor, which keeps
 * the announced number of pages equal to the number painted.
 */
#include "PriceList.h"

#include "PaintUnits.h"
#include "VehicleSheet.h"

#include <QCollator>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

struct Column
{
    QString header;
    // Share of the line's width.
    qreal share;
    bool alignRight;
};

// The shares add up to 1 (0.13 + 0.22 + 0.17 + 0.16 + 0.14 + 0.18), so the columns fill the line
// exactly. Their order must match the cases in cellOf, and the arrays in Layout must have the same
// size.
const std::array<Column, 6> kColumns = {{
    {QStringLiteral("Código"), 0.13, false},
    {QStringLiteral("Marca"), 0.22, false},
    {QStringLiteral("Modelo"), 0.17, false},
    {QStringLiteral("Color"), 0.16, false},
    {QStringLiteral("Kilometraje"), 0.14, true},
    {QStringLiteral("Precio"), 0.18, true},
}};

// Returns a reference into the row, so it is valid only as long as the row is.
const QString& cellOf(const PriceList::Row& row, std::size_t column)
{
    switch (column) {
    case 0:
        return row.codigo;
    case 1:
        return row.marca;
    case 2:
        return row.modelo;
    case 3:
        return row.color;
    case 4:
        return row.kilometraje;
    default:
        return row.precio;
    }
}

// A cell's text on one line: line breaks become spaces, and a text wider than the column is cut with "…".
QString fitted(const QString& text, const QFontMetricsF& metrics, qreal width, qreal& advance)
{
    QString line = text;
    // Tested first because simplified() also trims the text and merges repeated spaces, which a
    // value already on one line should not undergo.
    if (line.contains(u'\n') || line.contains(u'\r') || line.contains(u'\t')) {
        line = line.simplified();
    }
    advance = metrics.horizontalAdvance(line);
    if (advance > width) {
        line = metrics.elidedText(line, Qt::ElideRight, width);
        // Measured again after the cut, because the caller places right-aligned text by the width
        // of what is really drawn.
        advance = metrics.horizontalAdvance(line);
    }
    return line;
}

} // namespace

// Positions and lengths are in device units, measured from the top left corner of the paintable
// area, so a Layout is valid only for the device it was made from.
struct PriceList::Layout
{
    qreal width = 0;
    qreal height = 0;
    qreal bandHeight = 0;
    qreal tableTop = 0;
    qreal rowHeight = 0;
    qreal footerTop = 0;
    int rowsPerPage = 1;
    std::array<qreal, 6> columnLeft{};
    std::array<qreal, 6> columnWidth{};
    qreal cellPadding = 0;
};

PriceList::PriceList(const std::vector<VehicleRecord>& records,
                     bool includeSold,
                     const QLocale& locale,
                     const QDate& date,
                     SheetStyle style)
    : m_includeSold(includeSold)
    , m_locale(locale)
    , m_date(date)
    , m_style(std::move(style))
{
    // A missing field becomes an empty string, which paintPage skips.
    const auto text = [](const VehicleRecord& record, VehicleField field) { return record[field].value_or(QString()); };
    m_rows.reserve(records.size());
    for (const VehicleRecord& record : records) {
        const bool sold = VehicleSheet::isSold(record);
        if (sold && !includeSold) {
            continue;
        }
        m_rows.push_back({text(record, VehicleField::Codigo),
                          text(record, VehicleField::Marca),
                          text(record, VehicleField::Modelo),
                          text(record, VehicleField::Color),
                          text(record, VehicleField::Kilometraje),
                          text(record, VehicleField::Precio),
                          sold});
    }

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode compares digit runs by value, so "Serie 3" comes before "Serie 10" instead of
    // after it.
    collator.setNumericMode(true);
    // Sort keys once per row: comparing through the collator at every step costs far more.
    std::vector<QCollatorSortKey> brandKeys;
    std::vector<QCollatorSortKey> modelKeys;
    brandKeys.reserve(m_rows.size());
    modelKeys.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        brandKeys.push_back(collator.sortKey(row.marca));
        modelKeys.push_back(collator.sortKey(row.modelo));
    }
    // Indexes are sorted instead of rows because the keys sit in separate vectors under each row's
    // original position; moving the rows during the sort would break that link.
    std::vector<std::size_t> order(m_rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int brand = brandKeys[a].compare(brandKeys[b]);
        // The model decides only between equal brands. When both are equal neither row is less,
        // and the stable sort keeps their catalog order.
        return brand != 0 ? brand < 0 : modelKeys[a].compare(modelKeys[b]) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::size_t i : order) {
        // Each index occurs once in order, so no row is moved from twice.
        sorted.push_back(std::move(m_rows[i]));
    }
    m_rows = std::move(sorted);
}

QString PriceList::title() const
{
    return QStringLiteral("Lista de precios %1 %2").arg(m_style.dealerName, m_date.toString(Qt::ISODate));
}

PriceList::Layout PriceList::layoutFor(const QPaintDevice& device) const
{
    const PaintUnits pt(device);
    Layout layout;
    layout.width = device.width();
    layout.height = device.height();
    layout.bandHeight = pt(34);
    layout.tableTop = layout.bandHeight + pt(30);
    layout.rowHeight = QFontMetricsF(printFont(9.5), &device).lineSpacing() * 1.3;
    layout.footerTop = layout.height - pt(16);
    // paintPage starts its rows at this same height, 1.2 rows below tableTop. The two must change
    // together, or the last rows could run into the footer.
    const qreal firstRow = layout.tableTop + layout.rowHeight * 1.2;
    // With an area 756 pt high and rows of 14 pt, the footer starts at 740 and the first row at
    // 80.8, so (740 - 6 - 80.8) / 14 = 46.66 gives 46 rows. The minimum of 1 covers a very low
    // page and keeps pageCount from dividing by zero.
    layout.rowsPerPage = std::max(1, int(std::floor((layout.footerTop - pt(6) - firstRow) / layout.rowHeight)));
    layout.cellPadding = pt(3);
    qreal x = 0;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        layout.columnLeft[c] = x;
        layout.columnWidth[c] = kColumns[c].share * layout.width;
        x += layout.columnWidth[c];
    }
    return layout;
}

int PriceList::pageCount(const QPaintDevice& device) const
{
    const int perPage = layoutFor(device).rowsPerPage;
    // Division rounded up: at 46 rows per page, 92 rows give 137 / 46 = 2 pages and 93 give 138 /
    // 46 = 3. No rows give 0, raised to 1 so that the empty notice has a page.
    return std::max(1, int((m_rows.size() + std::size_t(perPage) - 1) / std::size_t(perPage)));
}

bool PriceList::print(QPagedPaintDevice& device) const
{
    const Layout layout = layoutFor(device);
    const int pages = pageCount(device);
    QPainter painter;
    if (!painter.begin(&device)) {
        return false;
    }
    for (int page = 0; page < pages; ++page) {
        // Beginning the painter already opened the first page, so newPage() is called only from
        // the second one on; calling it for page 0 would leave a blank sheet in front.
        if (page > 0 && !device.newPage()) {
            return false;
        }
        paintPage(painter, layout, page, pages);
    }
    // Ending the painter finishes the document, so its result counts as part of the printing.
    return painter.end();
}

// Pages are numbered from 0 here. The same painter serves them all and keeps its pen and font from
// one to the next, so each part sets what it needs before drawing.
void PriceList::paintPage(QPainter& painter, const Layout& layout, int page, int pages) const
{
    const QPaintDevice& device = *painter.device();
    const PaintUnits pt(device);

    // The band: the dealer's name and what this is.
    const QRectF band(0, 0, layout.width, layout.bandHeight);
    painter.fillRect(band, m_style.band);
    painter.setPen(Qt::white);
    painter.setFont(printSerifFont(20));
    painter.drawText(band.adjusted(pt(10), 0, -pt(10), 0), Qt::AlignLeft | Qt::AlignVCenter, m_style.dealerName);
    painter.setFont(printFont(14, true));
    painter.drawText(
        band.adjusted(pt(10), 0, -pt(10), 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Lista de precios"));

    painter.setPen(Qt::black);
    painter.setFont(printFont(9.5));
    const QRectF infoLine(0, layout.bandHeight + pt(6), layout.width, pt(14));
    // The program speaks Spanish whatever the machine's language; the territory keeps the local date order.
    const QLocale spanish(QLocale::Spanish, m_locale.territory());
    painter.drawText(infoLine, Qt::AlignLeft | Qt::AlignVCenter, spanish.toString(m_date, QLocale::LongFormat));
    QString count =
        m_rows.size() == 1 ? QStringLiteral("1 vehículo") : QStringLiteral("%1 vehículos").arg(m_rows.size());
    if (m_includeSold) {
        count += QStringLiteral(" (los vendidos en gris)");
    }
    painter.drawText(infoLine, Qt::AlignRight | Qt::AlignVCenter, count);

    // The column header, on every page.
    const QFont headerFont = printFont(9.5, true);
    const QFontMetricsF headerMetrics(headerFont, &device);
    painter.setFont(headerFont);
    // drawText with a point takes the baseline, not the top. In a 14 pt row with ascent 9 and
    // descent 2 the baseline falls at 10.5, which leaves 1.5 above and below the text.
    const qreal headerBaseline =
        layout.tableTop + (layout.rowHeight + headerMetrics.ascent() - headerMetrics.descent()) / 2;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        qreal advance = 0;
        const qreal room = layout.columnWidth[c] - 2 * layout.cellPadding;
        const QString text = fitted(kColumns[c].header, headerMetrics, room, advance);
        // Right-aligned text starts later by the unused room: with 80 units of room and a text 50
        // wide, it is shifted by 30 and ends at the right padding.
        const qreal x = layout.columnLeft[c] + layout.cellPadding + (kColumns[c].alignRight ? room - advance : 0);
        painter.drawText(QPointF(x, headerBaseline), text);
    }
    // At 1.1 rows the rule falls between the header, which takes 1 row, and the first line at 1.2.
    const qreal ruleY = layout.tableTop + layout.rowHeight * 1.1;
    painter.setPen(QPen(Qt::black, pt(0.8)));
    painter.drawLine(QPointF(0, ruleY), QPointF(layout.width, ruleY));

    // The page's lines.
    const QFont rowFont = printFont(9.5);
    QFont soldFont = rowFont;
    soldFont.setItalic(true);
    const QFontMetricsF rowMetrics(rowFont, &device);
    const QFontMetricsF soldMetrics(soldFont, &device);
    const std::size_t first = std::size_t(page) * std::size_t(layout.rowsPerPage);
    // Cut to the number of rows for the last page: with 93 rows and 46 per page, page 2 covers 92
    // up to 93, a single line.
    const std::size_t last = std::min(m_rows.size(), first + std::size_t(layout.rowsPerPage));
    qreal top = layout.tableTop + layout.rowHeight * 1.2;
    painter.setFont(rowFont);
    bool italic = false;
    for (std::size_t r = first; r < last; ++r) {
        const Row& row = m_rows[r];
        // Counted from the page's first row, so each page starts unshaded. The fill comes before
        // the text, which it would otherwise cover.
        if ((r - first) % 2 == 1) {
            painter.fillRect(QRectF(0, top, layout.width, layout.rowHeight), QColor(238, 238, 238));
        }
        // italic mirrors the font now set on the painter, so the font changes only where sold and
        // unsold rows meet.
        if (row.sold != italic) {
            italic = row.sold;
            painter.setFont(italic ? soldFont : rowFont);
        }
        painter.setPen(row.sold ? QColor(120, 120, 120) : QColor(Qt::black));
        // Italic letters can differ in width, so sold rows are cut and aligned with their own
        // metrics.
        const QFontMetricsF& metrics = row.sold ? soldMetrics : rowMetrics;
        const qreal baseline = top + (layout.rowHeight + metrics.ascent() - metrics.descent()) / 2;
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            const QString& value = cellOf(row, c);
            if (value.isEmpty()) {
                continue;
            }
            qreal advance = 0;
            const qreal room = layout.columnWidth[c] - 2 * layout.cellPadding;
            const QString text = fitted(value, metrics, room, advance);
            const qreal x = layout.columnLeft[c] + layout.cellPadding + (kColumns[c].alignRight ? room - advance : 0);
            painter.drawText(QPointF(x, baseline), text);
        }
        top += layout.rowHeight;
    }
    // The loop did not run in this case, so top still marks the first row's place under the
    // header.
    if (m_rows.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, top, layout.width, layout.rowHeight * 2),
                         Qt::AlignCenter,
                         QStringLiteral("No hay vehículos para listar."));
    }

    painter.setPen(Qt::black);
    painter.setFont(printFont(9));
    painter.drawText(QRectF(0, layout.footerTop, layout.width, layout.height - layout.footerTop),
                     Qt::AlignHCenter | Qt::AlignBottom,
                     QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
}
