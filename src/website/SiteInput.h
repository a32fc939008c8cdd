#pragma once

#include "DealerData.h"
#include "VehicleRecord.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

// One picture of a vehicle as the site links it: files under the site's img/ folder (where publishing puts the
// photos), by their path there: a bare name for a thumbnail ("x.jpg"), "galeria/x.jpg" and "galeria/480/x.jpg"
// for a gallery photo. A path with an empty, "." or ".." part is not linked.
struct SitePicture
{
    // The picture shown on cards and as the page's first size: the 480 px preview of a gallery photo, or the
    // thumbnail.
    QString small;
    // The 1600 px picture of a gallery photo; empty when the picture has one size only (the thumbnail).
    QString large;
    // Pixel size of small.
    int width = 186;
    int height = 134;
    // Pixel width of large (for the browser's choice between the two).
    int largeWidth = 0;

    bool operator==(const SitePicture&) const = default;
};

// A vehicle as the site shows it.
struct SiteVehicle
{
    VehicleRecord record;
    // Its pictures, cover first; empty when it has none that can be shown (the page then shows a placeholder).
    QList<SitePicture> pictures;
    // For a sold vehicle: the day it was first seen sold, which decides how long it stays on the site; nothing
    // when that is not known (it is then left off).
    std::optional<QDate> soldSince;

    bool operator==(const SiteVehicle& other) const
    {
        return record.values == other.record.values && pictures == other.pictures && soldSince == other.soldSince;
    }
};

// Everything the site is made from besides the vehicles.
struct SiteSettings
{
    DealerData dealer;
    // The logo's bytes and its file suffix ("png", "jpg", "svg", "webp"); empty for none.
    QByteArray logo;
    QString logoSuffix;
    // The locale the catalog's dates were written in.
    QLocale locale;
    // The day of the build: decides which sold vehicles are still shown.
    QDate today;
    // Cards on each index page.
    int cardsPerPage = 60;

    bool operator==(const SiteSettings&) const = default;
};
