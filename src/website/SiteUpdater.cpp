#include "SiteUpdater.h"

#include "CGoXML.h"
#include "DealerData.h"
#include "Slug.h"
#include "SoldFlag.h"
#include "SoldMemory.h"
#include "VehicleCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// A logo larger than this is not put on every page of the site.
constexpr qint64 kMaxLogoBytes = 1024 * 1024;
// The most photos a vehicle's gallery holds.
constexpr qsizetype kMaxGalleryPhotos = 60;

// Where the gallery's pictures and their previews are, under the photo folder and under the site's img/.
const QString kGallery = QStringLiteral("galeria/");
const QString kPreviews = QStringLiteral("galeria/480/");

bool isBareName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/') &&
           !name.contains(u'\\');
}

} // namespace

SiteUpdater::SiteUpdater(QString catalogFolder, QString siteFolder, Photos photos, bool rememberSales)
    : m_catalogFolder(std::move(catalogFolder))
    , m_photoFolder(QDir(m_catalogFolder).filePath(QStringLiteral("jpg")))
    , m_photos(photos)
    , m_rememberSales(rememberSales)
    , m_writer(std::move(siteFolder))
{}

QString SiteUpdater::siteFolderOf(const QString& catalogFolder)
{
    return QDir(catalogFolder).filePath(QStringLiteral("sitio"));
}

std::vector<VehicleRecord> SiteUpdater::readRecords(const CGoXML& catalog)
{
    return VehicleCatalog::readAllOf(catalog);
}

std::vector<SiteUpdater::Vehicle> SiteUpdater::readVehicles(CGoXML& catalog)
{
    static const QStringList names = [] {
        QStringList list;
        for (const VehicleField field : VehicleRecord::fields()) {
            list.append(VehicleRecord::elementName(field));
        }
        return list;
    }();
    const QString records = QStringLiteral("/Catalogo/Vehiculo");
    // Made in place, in room for them all: a catalog's records moved from list to list are tens of megabytes.
    std::vector<Vehicle> vehicles;
    vehicles.reserve(std::size_t(std::max(0, catalog.NodeCount(records))));
    // The records and the size of each one's gallery in one pass; the galleries' names only for those that have
    // photos.
    std::vector<int> withGallery;
    catalog.ReadChildTexts(records,
                           names,
                           QStringLiteral("Galeria"),
                           QStringLiteral("Imagen"),
                           [&](std::size_t, const std::vector<std::optional<QStringView>>& texts, int count) {
                               VehicleRecord& record = vehicles.emplace_back().record;
                               for (std::size_t k = 0; k < texts.size(); ++k) {
                                   if (texts[k]) {
                                       record.values[k] = texts[k]->toString();
                                   }
                               }
                               if (count > 0) {
                                   withGallery.push_back(int(vehicles.size() - 1));
                               }
                           });
    const VehicleCatalog catalogRecords(catalog);
    for (const int i : withGallery) {
        vehicles[std::size_t(i)].gallery = catalogRecords.galleryNames(i);
    }
    return vehicles;
}

const SiteUpdater::PhotoCheck* SiteUpdater::usablePhoto(const QString& path, bool withSize)
{
    const QFileInfo info(m_photoFolder + u'/' + path);
    if (!info.isFile()) {
        return nullptr;
    }
    PhotoCheck& check = m_photoChecks[path];
    if (check.size != info.size() || check.modified != info.lastModified()) {
        check.size = info.size();
        check.modified = info.lastModified();
        check.pixels = QSize();
        // A JPEG starts with its start-of-image marker and a complete one ends with its end marker; a file cut
        // short or of another kind shows the placeholder instead of a broken picture.
        check.usable = false;
        QFile file(info.filePath());
        if (info.size() >= 4 && file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(3);
            file.seek(info.size() - 2);
            const QByteArray tail = file.read(2);
            check.usable = head == QByteArray("\xff\xd8\xff", 3) && tail == QByteArray("\xff\xd9", 2);
        }
    }
    if (check.usable && withSize && !check.pixels.isValid()) {
        // The header only: the pages give each picture its size so that nothing moves as pictures arrive.
        check.pixels = QImageReader(info.filePath(), "jpeg").size();
        check.usable = check.pixels.isValid() && !check.pixels.isEmpty();
    }
    return check.usable ? &check : nullptr;
}

std::optional<SitePicture> SiteUpdater::galleryPicture(const QString& name)
{
    if (!isBareName(name)) {
        return std::nullopt;
    }
    const QString web = kGallery + name;
    const QString preview = kPreviews + name;
    const PhotoCheck* large = usablePhoto(web, true);
    const PhotoCheck* small = usablePhoto(preview, true);
    if (large && small) {
        return SitePicture{preview, web, small->pixels.width(), small->pixels.height(), large->pixels.width()};
    }
    // One of the two lost: the other is shown alone.
    if (large || small) {
        const QSize pixels = (large ? large : small)->pixels;
        return SitePicture{large ? web : preview, QString(), pixels.width(), pixels.height(), 0};
    }
    return std::nullopt;
}

SiteWriter::Result SiteUpdater::update(const std::vector<Vehicle>& catalog, const QDate& today, const QLocale& locale)
{
    SiteSettings settings;
    settings.dealer = DealerData::load(QDir(m_catalogFolder).filePath(DealerData::fileName()));
    settings.locale = locale;
    settings.today = today;
    if (!settings.dealer.logo.trimmed().isEmpty()) {
        const QFileInfo logo(QDir(m_catalogFolder), settings.dealer.logo.trimmed());
        QFile file(logo.filePath());
        if (logo.isFile() && logo.size() <= kMaxLogoBytes && file.open(QIODevice::ReadOnly)) {
            settings.logo = file.readAll();
            settings.logoSuffix = logo.suffix().toLower();
        }
    }

    // The same slugs the builder gives, for the days of sale.
    QStringList slugs;
    slugs.reserve(qsizetype(catalog.size()));
    for (const Vehicle& vehicle : catalog) {
        const VehicleRecord& record = vehicle.record;
        slugs.append(Slug::of(record[VehicleField::Codigo].value_or(QString()).trimmed(),
                              record[VehicleField::Marca].value_or(QString()).trimmed(),
                              record[VehicleField::Modelo].value_or(QString()).trimmed()));
    }
    slugs = Slug::unique(slugs);
    const QString memoryPath = QDir(m_catalogFolder).filePath(SoldMemory::fileName());
    SoldMemory memory = SoldMemory::load(memoryPath);
    QHash<QString, bool> soldNow;
    std::vector<SiteVehicle> vehicles;
    vehicles.reserve(catalog.size());
    QStringList photoNames;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const VehicleRecord& record = catalog[i].record;
        SiteVehicle vehicle;
        vehicle.record = record;
        // A catalog edited by hand may list more than a gallery holds: the page shows the first ones.
        for (const QString& name : catalog[i].gallery.mid(0, kMaxGalleryPhotos)) {
            if (const std::optional<SitePicture> picture = galleryPicture(name)) {
                vehicle.pictures.append(*picture);
                photoNames.append(picture->small);
                if (!picture->large.isEmpty()) {
                    photoNames.append(picture->large);
                }
            }
        }
        const QString foto = record[VehicleField::Foto].value_or(QString());
        if (vehicle.pictures.isEmpty() && isBareName(foto) && usablePhoto(foto, false)) {
            vehicle.pictures.append(SitePicture{foto, QString(), 186, 134});
            photoNames.append(foto);
        }
        if (SoldFlag::isChecked(record[VehicleField::Vendido].value_or(QString()))) {
            soldNow.insert(slugs[qsizetype(i)], true);
        }
        vehicles.push_back(std::move(vehicle));
    }
    if (memory.update(soldNow, today) && m_rememberSales) {
        memory.save(memoryPath);
    }
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        vehicles[i].soldSince = memory.since(slugs[qsizetype(i)]);
    }

    const SiteChanges changes = m_builder.build(vehicles, settings);
    SiteWriter::Result result = m_writer.write(m_builder.files(), changes);
    if (!result) {
        return result;
    }
    if (m_photos == Photos::Link) {
        m_writer.linkPhotos(m_photoFolder);
    } else if (!m_writer.copyPhotos(m_photoFolder, photoNames, result.error)) {
        result.ok = false;
    }
    return result;
}
