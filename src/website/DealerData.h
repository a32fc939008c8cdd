#pragma once

#include <QString>

// The dealer's own data for the web site, kept in sitio.ini beside the catalog so that it moves with it.
struct DealerData
{
    QString name;
    // A short presentation, shown under the name; line breaks are kept.
    QString presentation;
    QString address;
    QString city;
    // One or more numbers, separated by commas or semicolons ("601 555 1234, 310 555 0000").
    QString phones;
    QString whatsapp;
    QString email;
    // Opening hours, free text; line breaks are kept.
    QString hours;
    // A picture file for the header; a bare name is taken from the catalog's folder.
    QString logo;
    // "#rrggbb"; anything else gives the default colour.
    QString accentColor;
    // Where the site is published ("https://www.ejemplo.com/autos/"), for canonical links and the sitemap.
    QString publicAddress;
    // The ISO 4217 code of the prices ("COP"), for search engines; shown after each price.
    QString currency = QStringLiteral("COP");
    // Days a sold vehicle stays on the site marked "Vendido"; 0 takes it off at the next build.
    int soldDays = 7;

    bool operator==(const DealerData&) const = default;

    static constexpr int MaxSoldDays = 3650;

    // The accent colour as "#rrggbb" (lower case), or the default red of the dealer's band.
    QString accent() const;
    // The phones, one per entry, blanks at the ends removed; empty entries dropped.
    QStringList phoneList() const;

    // The name of the file beside the catalog.
    static QString fileName() { return QStringLiteral("sitio.ini"); }
    // Reads the file (values taken literally). A missing file gives the defaults; ok is false when the file
    // exists and cannot be read.
    static DealerData load(const QString& path, bool* ok = nullptr);
    // Writes the file, keeping lines the program does not set. False when it could not be written (the file is
    // then as it was).
    bool save(const QString& path) const;
};
