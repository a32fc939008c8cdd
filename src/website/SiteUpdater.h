#pragma once

#include "SiteBuilder.h"
#include "SiteWriter.h"
#include "VehicleRecord.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>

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
    // Every record of a catalog document, read in one pass over the records (not a path per field).
    static std::vector<VehicleRecord> readRecords(const CGoXML& catalog);

    // Builds the site of these records and writes it. The error of the result says, in Spanish, why the folder
    // could not be written; nothing of the catalog is touched either way.
    SiteWriter::Result update(const std::vector<VehicleRecord>& records, const QDate& today, const QLocale& locale);

    // The builder, for what it made.
    const SiteBuilder& builder() const { return m_builder; }

private:
    bool photoIsUsable(const QString& name);

    struct PhotoCheck
    {
        qint64 size = -1;
        QDateTime modified;
        bool usable = false;
    };

    QString m_catalogFolder;
    QString m_photoFolder;
    Photos m_photos;
    bool m_rememberSales;
    SiteBuilder m_builder;
    SiteWriter m_writer;
    QHash<QString, PhotoCheck> m_photoChecks;
};
