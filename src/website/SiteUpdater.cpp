#include "SiteUpdater.h"

#include "CGoXML.h"
#include "DealerData.h"
#include "Slug.h"
#include "SoldFlag.h"
#include "SoldMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A logo larger than this is not put on every page of the site.
constexpr qint64 kMaxLogoBytes = 1024 * 1024;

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
    static const QStringList names = [] {
        QStringList list;
        for (const VehicleField field : VehicleRecord::fields()) {
            list.append(VehicleRecord::elementName(field));
        }
        return list;
    }();
    std::vector<VehicleRecord> records;
    catalog.ReadChildTexts(QStringLiteral("/Catalogo/Vehiculo"),
                           names,
                           [&records](std::size_t, const std::vector<std::optional<QStringView>>& texts) {
                               VehicleRecord record;
                               for (std::size_t k = 0; k < texts.size(); ++k) {
                                   if (texts[k]) {
                                       record.values[k] = texts[k]->toString();
                                   }
                               }
                               records.push_back(std::move(record));
                           });
    return records;
}

bool SiteUpdater::photoIsUsable(const QString& name)
{
    if (!isBareName(name)) {
        return false;
    }
    const QFileInfo info(m_photoFolder + u'/' + name);
    if (!info.isFile()) {
        return false;
    }
    PhotoCheck& check = m_photoChecks[name];
    if (check.size == info.size() && check.modified == info.lastModified()) {
        return check.usable;
    }
    check.size = info.size();
    check.modified = info.lastModified();
    // A JPEG starts with its start-of-image marker and a complete one ends with its end marker; a file cut short
    // or of another kind shows the placeholder instead of a broken picture.
    check.usable = false;
    QFile file(info.filePath());
    if (info.size() >= 4 && file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(3);
        file.seek(info.size() - 2);
        const QByteArray tail = file.read(2);
        check.usable = head == QByteArray("\xff\xd8\xff", 3) && tail == QByteArray("\xff\xd9", 2);
    }
    return check.usable;
}

SiteWriter::Result
SiteUpdater::update(const std::vector<VehicleRecord>& records, const QDate& today, const QLocale& locale)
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
    slugs.reserve(qsizetype(records.size()));
    for (const VehicleRecord& record : records) {
        slugs.append(Slug::of(record[VehicleField::Codigo].value_or(QString()).trimmed(),
                              record[VehicleField::Marca].value_or(QString()).trimmed(),
                              record[VehicleField::Modelo].value_or(QString()).trimmed()));
    }
    slugs = Slug::unique(slugs);
    const QString memoryPath = QDir(m_catalogFolder).filePath(SoldMemory::fileName());
    SoldMemory memory = SoldMemory::load(memoryPath);
    QHash<QString, bool> soldNow;
    std::vector<SiteVehicle> vehicles;
    vehicles.reserve(records.size());
    QStringList photoNames;
    for (std::size_t i = 0; i < records.size(); ++i) {
        SiteVehicle vehicle;
        vehicle.record = records[i];
        const QString foto = records[i][VehicleField::Foto].value_or(QString());
        if (photoIsUsable(foto)) {
            vehicle.pictures.append(SitePicture{foto, QString(), 186, 134});
            photoNames.append(foto);
        }
        if (SoldFlag::isChecked(records[i][VehicleField::Vendido].value_or(QString()))) {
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
