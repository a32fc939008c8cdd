#pragma once

#include "SheetStyle.h"
#include "VehicleRecord.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// The office's price list: one line per vehicle (Código, Marca, Modelo, Color, Kilometraje, Precio), sorted by
// brand then model as the locale sorts words (numbers by value, case ignored; equal ones keep catalog order). Every
// page repeats the dealer's band, the date and the column header, and ends with "Página n de m".
class PriceList
{
public:
    struct Row
    {
        QString codigo;
        QString marca;
        QString modelo;
        QString color;
        QString kilometraje;
        QString precio;
        bool sold = false;
    };

    // includeSold: also list the vehicles marked sold (printed in grey italics); otherwise they are left out.
    PriceList(const std::vector<VehicleRecord>& records,
              bool includeSold,
              const QLocale& locale,
              const QDate& date,
              SheetStyle style);

    const std::vector<Row>& rows() const { return m_rows; }
    // The printed document's title.
    QString title() const;
    // How many pages the list takes on the device (at least one: an empty list says so on its page).
    int pageCount(const QPaintDevice& device) const;
    // Paints every page on the device. False when the device cannot be painted on.
    bool print(QPagedPaintDevice& device) const;

private:
    struct Layout;
    Layout layoutFor(const QPaintDevice& device) const;
    void paintPage(QPainter& painter, const Layout& layout, int page, int pages) const;

    std::vector<Row> m_rows;
    bool m_includeSold;
    QLocale m_locale;
    QDate m_date;
    SheetStyle m_style;
};
