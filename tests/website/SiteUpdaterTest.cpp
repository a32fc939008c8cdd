/*
 * Runs the updater on a temporary catalog with real JPEG files and reads the written site back
 * from disk. The fixture keeps large photos in catalogo/jpg/galeria and previews under the same
 * names in its folder 480; SetUp creates both before catalogOfThree saves pictures there. One test
 * compares a site that links the photo folder with one that copies the photos, and another follows
 * repeated updates through a single updater. The last reads vehicles from the XML of a catalog
 * held in memory.
 */
#include "SiteUpdater.h"

#include "CGoXML.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Brand and model are fixed, so the code alone tells the pages apart: G1 gives mazda-2012-g1.html.
SiteUpdater::Vehicle vehicle(const QString& codigo, const QString& foto, const QStringList& gallery)
{
    SiteUpdater::Vehicle v;
    for (const VehicleField f : VehicleRecord::fields()) {
        v.record[f] = QString();
    }
    v.record[VehicleField::Codigo] = codigo;
    v.record[VehicleField::Marca] = QStringLiteral("Mazda");
    v.record[VehicleField::Modelo] = QStringLiteral("2012");
    v.record[VehicleField::Fecha] = QStringLiteral("2026-03-02");
    v.record[VehicleField::Vendido] = QStringLiteral("No");
    v.record[VehicleField::Foto] = foto;
    v.gallery = gallery;
    return v;
}

// A file that cannot be opened reads as empty, so a missing page shows up as missing text in the
// checks.
QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every picture a page links (src, srcset and links to .jpg files), relative to the page's folder.
QStringList pictureLinks(const QString& page)
{
    // A match fills the first group for src and href, or the second for srcset, which lists
    // several pictures in one attribute.
    static const QRegularExpression attribute(QStringLiteral("(?:src|href)=\"([^\"]*)\"|srcset=\"([^\"]*)\""));
    QStringList links;
    for (const QRegularExpressionMatch& m : attribute.globalMatch(page)) {
        if (!m.captured(1).isEmpty()) {
            // Leaves out links that are not pictures, such as those to other pages or contacts.
            if (m.captured(1).contains(QLatin1String("img/")) || m.captured(1).endsWith(QLatin1String("sin-foto.svg"))) {
                links.append(m.captured(1));
            }
            continue;
        }
        for (const QString& candidate : m.captured(2).split(u',')) {
            // An entry reads like "path 480w". Blanks inside a path are written as %20, so the
            // first blank ends the path.
            links.append(candidate.trimmed().section(u' ', 0, 0));
        }
    }
    return links;
}

class SiteUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a folder
        // that was never made.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("catalogo/jpg/galeria/480")));
    }
    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    QString photo(const QString& name) const { return path(QStringLiteral("catalogo/jpg/") + name); }

    // ASSERT_TRUE returns from the function it stands in, which must therefore return void. A
    // failed save is reported, but the calling test carries on.
    static void writeJpeg(const QString& file, int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(file, "JPEG", 50)) << file.toStdString();
    }

    // A vehicle with a gallery of a landscape and a portrait photo among entries that cannot be shown, one whose
    // gallery is all missing (its thumbnail shows), and one with nothing (the placeholder).
    std::vector<SiteUpdater::Vehicle> catalogOfThree()
    {
        // The name needs encoding in a link: a bare # would start the fragment and cut the path
        // short, so the pages must have %20 and %23.
        writeJpeg(photo(QStringLiteral("galeria/a b#1.jpg")), 1600, 1200);
        writeJpeg(photo(QStringLiteral("galeria/480/a b#1.jpg")), 480, 360);
        writeJpeg(photo(QStringLiteral("galeria/alto.jpg")), 1200, 1600);
        writeJpeg(photo(QStringLiteral("galeria/480/alto.jpg")), 360, 480);
        // Only its preview is left.
        writeJpeg(photo(QStringLiteral("galeria/480/solo.jpg")), 480, 270);
        writeJpeg(photo(QStringLiteral("t.jpg")), 186, 134);
        // A picture outside the gallery's folder that a hostile entry names.
        writeJpeg(photo(QStringLiteral("fuera.jpg")), 100, 100);
        QFile cut(photo(QStringLiteral("galeria/roto.jpg")));
        // Not an ASSERT, since this function returns a value.
        EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
        // Starts like a JPEG but holds no picture: four marker bytes and eight of text make the
        // 12. The blank also ends the last escape, as the c behind it would otherwise be read as
        // another hexadecimal digit.
        cut.write(QByteArray("\xff\xd8\xff\xe0 cortado", 12));
        cut.close();
        // Of seven entries three can show. One file is damaged, one does not exist, and two lead
        // out of the gallery, by a relative and by an absolute path.
        return {vehicle(QStringLiteral("G1"), QStringLiteral("t.jpg"),
                        {QStringLiteral("a b#1.jpg"), QStringLiteral("roto.jpg"), QStringLiteral("falta.jpg"),
                         QStringLiteral("../fuera.jpg"), photo(QStringLiteral("fuera.jpg")), QStringLiteral("alto.jpg"),
                         QStringLiteral("solo.jpg")}),
                vehicle(QStringLiteral("G2"), QStringLiteral("t.jpg"), {QStringLiteral("falta.jpg")}),
                vehicle(QStringLiteral("G3"), QString(), {})};
    }

    QTemporaryDir m_dir;
};

TEST_F(SiteUpdaterTest, GalleryPhotosShowWhereTheDiskPreviewAndACopiedSiteFindThem)
{
    const std::vector<SiteUpdater::Vehicle> vehicles = catalogOfThree();
    // Both ways must give the same pages; they differ in how the site's img folder comes about.
    for (const SiteUpdater::Photos photos : {SiteUpdater::Photos::Link, SiteUpdater::Photos::Copy}) {
        const bool link = photos == SiteUpdater::Photos::Link;
        SCOPED_TRACE(link ? "link" : "copy");
        // The linked site lies inside the catalog's folder, the copied one beside it.
        const QString site = path(link ? QStringLiteral("catalogo/sitio") : QStringLiteral("copia"));
        SiteUpdater updater(path(QStringLiteral("catalogo")), site, photos, false);
        const SiteWriter::Result result = updater.update(vehicles, QDate(2026, 3, 20), QLocale(QLocale::Spanish));
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(QFileInfo(site + QStringLiteral("/img")).isSymLink(), link);

        const QString gallery = read(site + QStringLiteral("/vehiculo/mazda-2012-g1.html"));
        // A photo with both sizes gives four links: the large file to open, the preview as src,
        // then both again in srcset. The photo with just a preview gives one, with no large file
        // to open or choose. That makes nine in gallery order.
        EXPECT_EQ(pictureLinks(gallery).join(u'\n').toStdString(),
                  (QStringList{QStringLiteral("../img/galeria/a%20b%231.jpg"),
                               QStringLiteral("../img/galeria/480/a%20b%231.jpg"),
                               QStringLiteral("../img/galeria/480/a%20b%231.jpg"),
                               QStringLiteral("../img/galeria/a%20b%231.jpg"),
                               QStringLiteral("../img/galeria/alto.jpg"),
                               QStringLiteral("../img/galeria/480/alto.jpg"),
                               QStringLiteral("../img/galeria/480/alto.jpg"),
                               QStringLiteral("../img/galeria/alto.jpg"),
                               QStringLiteral("../img/galeria/480/solo.jpg")}).join(u'\n').toStdString());
        // Each size named with its own width, the portrait one too; the sizes of the shown picture given.
        EXPECT_TRUE(gallery.contains(QLatin1String("480w, ../img/galeria/a%20b%231.jpg 1600w\"")));
        EXPECT_TRUE(gallery.contains(QLatin1String("alto.jpg 360w, ../img/galeria/alto.jpg 1200w\"")));
        EXPECT_TRUE(gallery.contains(QLatin1String("width=\"360\" height=\"480\"")));
        EXPECT_TRUE(gallery.contains(QLatin1String("solo.jpg\" width=\"480\" height=\"270\"")));
        EXPECT_FALSE(gallery.contains(QLatin1String("fuera"))) << "an entry outside the gallery is never linked";

        EXPECT_EQ(pictureLinks(read(site + QStringLiteral("/vehiculo/mazda-2012-g2.html"))).join(u'\n').toStdString(),
                  "../img/t.jpg");
        EXPECT_EQ(pictureLinks(read(site + QStringLiteral("/vehiculo/mazda-2012-g3.html"))).join(u'\n').toStdString(),
                  "../sin-foto.svg");
        const QString index = read(site + QStringLiteral("/index.html"));
        EXPECT_TRUE(index.contains(QLatin1String("src=\"img/galeria/480/a%20b%231.jpg\" width=\"480\" height=\"360\"")));

        // Every picture the pages link is there, through the link to the photo folder or as a copy.
        for (const QString& page : {QStringLiteral("mazda-2012-g1"), QStringLiteral("mazda-2012-g2")}) {
            for (const QString& picture : pictureLinks(read(site + QStringLiteral("/vehiculo/") + page + ".html"))) {
                // Dropping the three characters of "../" makes the path relative to the site's
                // root, and decoding turns a%20b%231.jpg back into the name on disk.
                const QString file = QUrl::fromPercentEncoding(picture.mid(3).toUtf8());
                EXPECT_TRUE(QFileInfo(site + u'/' + file).isFile()) << file.toStdString();
            }
        }
        // Checked for the copy alone: through a link, the whole photo folder is visible, these two
        // files included.
        if (!link) {
            EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/img/galeria/roto.jpg")));
            EXPECT_FALSE(QFileInfo::exists(site + QStringLiteral("/img/fuera.jpg")));
        }
    }
}

TEST_F(SiteUpdaterTest, AChangedGalleryPhotoRewritesItsPageOnly)
{
    std::vector<SiteUpdater::Vehicle> vehicles = catalogOfThree();
    const QString site = path(QStringLiteral("catalogo/sitio"));
    // The same updater serves all the calls below, so each result counts the files written since
    // the call before.
    SiteUpdater updater(path(QStringLiteral("catalogo")), site, SiteUpdater::Photos::Link, false);
    const QDate today(2026, 3, 20);
    ASSERT_TRUE(updater.update(vehicles, today, QLocale(QLocale::Spanish)).ok);
    // Neither the vehicles nor the photos changed, so nothing may be written.
    EXPECT_EQ(updater.update(vehicles, today, QLocale(QLocale::Spanish)).written, 0);

    // Turned a quarter: the preview's sizes change, so the page gives the new ones.
    writeJpeg(photo(QStringLiteral("galeria/alto.jpg")), 1600, 1200);
    writeJpeg(photo(QStringLiteral("galeria/480/alto.jpg")), 480, 360);
    SiteWriter::Result result = updater.update(vehicles, today, QLocale(QLocale::Spanish));
    // The index and the search list show the cover, which is another photo, so they stay as they
    // are.
    EXPECT_EQ(result.written, 1);
    EXPECT_TRUE(read(site + QStringLiteral("/vehiculo/mazda-2012-g1.html"))
                    .contains(QLatin1String("alto.jpg 480w, ../img/galeria/alto.jpg 1600w\"")));

    // A new cover: the card changes with the page.
    vehicles[0].gallery.move(5, 0);
    result = updater.update(vehicles, today, QLocale(QLocale::Spanish));
    EXPECT_EQ(result.written, 3); // the page, the index and the search list
    EXPECT_TRUE(read(site + QStringLiteral("/index.html")).contains(QLatin1String("src=\"img/galeria/480/alto.jpg\"")));
    EXPECT_TRUE(read(site + QStringLiteral("/vehiculos.js")).contains(QLatin1String("img/galeria/480/alto.jpg")));
}

} // namespace

// The catalog as the site reads it: every field of every record, and the gallery's names (the first gallery's only)
// for the records that have photos in one.
TEST(SiteUpdaterReadTest, ReadsRecordsAndTheirGalleriesInOnePass)
{
    CGoXML doc;
    doc.Initialize(99);
    ASSERT_TRUE(doc.OpenFromString(
        QStringLiteral("<Catalogo>"
                       "<Vehiculo><Codigo>1</Codigo><Marca>Kia</Marca><Galeria><Imagen>b.jpg</Imagen>"
                       "<Imagen>a b.jpg</Imagen></Galeria><Galeria><Imagen>old.jpg</Imagen></Galeria></Vehiculo>"
                       "<Vehiculo><Codigo>2</Codigo><Galeria/><Observaciones>x\ny</Observaciones></Vehiculo>"
                       "<Vehiculo><Precio></Precio></Vehiculo>"
                       "<Vehiculo><Codigo>4</Codigo><Galeria><Imagen>c.jpg</Imagen></Galeria></Vehiculo>"
                       "</Catalogo>"),
        false));
    const std::vector<SiteUpdater::Vehicle> vehicles = SiteUpdater::readVehicles(doc);
    ASSERT_EQ(vehicles.size(), 4u);
    EXPECT_EQ(vehicles[0].record[VehicleField::Marca], QStringLiteral("Kia"));
    EXPECT_EQ(vehicles[0].gallery, (QStringList{QStringLiteral("b.jpg"), QStringLiteral("a b.jpg")}));
    EXPECT_TRUE(vehicles[1].gallery.isEmpty());
    EXPECT_EQ(vehicles[1].record[VehicleField::Observaciones], QStringLiteral("x\ny"));
    // A missing element leaves the field without a value, while the empty Precio below gives an
    // empty text that is present. Code that reads records has to tell the two apart.
    EXPECT_FALSE(vehicles[2].record[VehicleField::Codigo].has_value());
    EXPECT_EQ(vehicles[2].record[VehicleField::Precio], QString());
    EXPECT_TRUE(vehicles[2].gallery.isEmpty());
    // Two vehicles without photos come before this one, so its names must land on its own record
    // and not on an earlier one.
    EXPECT_EQ(vehicles[3].gallery, QStringList{QStringLiteral("c.jpg")});
    for (std::size_t i = 0; i < vehicles.size(); ++i) {
        // Both readers must agree on the same document, which also shows that the first pass left
        // it readable.
        EXPECT_EQ(vehicles[i].record.values, SiteUpdater::readRecords(doc)[i].values) << i;
    }
}
