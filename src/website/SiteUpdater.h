#pragma once

#include "SiteBuilder.h"
#include "SiteWriter.h"
#include "VehicleRecord.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class CGoXML;

// Keeps a folder holding the web site of a catalog: reads the dealer's data (sitio.ini), checks the photos in the
// catalog's jpg folder, builds the site and writes what changed. One object lives as long as the catalog is open,
// so each rebuild after a save renders and writes only what the save changed.
class SiteUpdater
{
public:
    enum class Photos
    {
        // img/ in the site's folder is a link to the catalog's jpg folder (the preview beside the catalog).
        Link,
        // The photos the site shows are copied into img/ (a folder that stands on its own).
        Copy,
    };

    // catalogFolder: the folder of tesmar.xml, its jpg folder and sitio.ini. rememberSales: whether the days of
    // sale are written back beside the catalog (not for an export, which writes only into its own folder).
    SiteUpdater(QString catalogFolder, QString siteFolder, Photos photos, bool rememberSales);

    // The site's folder beside a catalog's folder.
    static QString siteFolderOf(const QString& catalogFolder);

    // A vehicle of the catalog: its fields and the names of its gallery photos, cover first.
    struct Vehicle
    {
        VehicleRecord record;
        QStringList gallery;
    };

    // Every record of a catalog document, read in one pass over the records (not a path per field).
    static std::vector<VehicleRecord> readRecords(const CGoXML& catalog);
    // The records with their galleries, as update() takes them.
    static std::vector<Vehicle> readVehicles(CGoXML& catalog);

    // Builds the site of these vehicles and writes it. A vehicle shows its gallery photos that are on the disk
    // (jpg/galeria/), or else its thumbnail (jpg/), or else the placeholder. The error of the result says, in
    // Spanish, why the folder could not be written; nothing of the catalog is touched either way.
    SiteWriter::Result update(const std::vector<Vehicle>& vehicles, const QDate& today, const QLocale& locale);

    // The builder, for what it made.
    const SiteBuilder& builder() const { return m_builder; }

private:
    struct PhotoCheck
    {
        qint64 size = -1;
        QDateTime modified;
        bool usable = false;
        // The picture's pixel size, when it was asked for.
        QSize pixels;
    };

    // The check of a photo file at this path under the photo folder (a bare name, or one under the gallery's
    // folders), made again only when the file changed; nullptr when it is missing or not a whole JPEG.
    const PhotoCheck* usablePhoto(const QString& path, bool withSize);
    // The gallery photo of this name as the site links it; nullopt when neither of its files can be shown.
    std::optional<SitePicture> galleryPicture(const QString& name);

    QString m_catalogFolder;
    QString m_photoFolder;
    Photos m_photos;
    bool m_rememberSales;
    SiteBuilder m_builder;
    SiteWriter m_writer;
    QHash<QString, PhotoCheck> m_photoChecks;
};
