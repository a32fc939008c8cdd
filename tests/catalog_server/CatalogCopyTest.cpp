#include "CatalogCopy.h"

#include "CGoXML.h"
#include "ServerTestSupport.h"
#include "VehicleCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::vector<VehicleRecord> recordsOf(const QString& catalogFile)
{
    CGoXML doc;
    doc.Initialize(99);
    EXPECT_TRUE(doc.OpenFromFile(catalogFile, false));
    VehicleCatalog catalog(doc);
    std::vector<VehicleRecord> records;
    for (int i = 0; i < catalog.count(); ++i) {
        records.push_back(catalog.read(i));
    }
    return records;
}

class CatalogCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SERVER();
        ASSERT_TRUE(desk.open(sharedServer().newDatabase())) << desk.error.toStdString();
    }

    // A catalog as the program writes it, with texts that need escaping in XML and in SQL.
    QString programCatalog()
    {
        const QString path = source.filePath(QStringLiteral("tesmar.xml"));
        CGoXML doc;
        doc.Initialize(99);
        doc.OpenFromString(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Catalogo></Catalogo>"), false);
        VehicleCatalog catalog(doc);
        VehicleRecord tricky = vehicleNamed(QStringLiteral("T-1"));
        tricky[VehicleField::Observaciones] = QStringLiteral("<b>&amp;</b> \"comillas\" 'simples'\r\nlínea\t2 \\");
        tricky[VehicleField::Accesorios] = QStringLiteral("'; DROP TABLE tesmar_vehiculos; --");
        tricky[VehicleField::Foto] = QStringLiteral("t1.jpg");
        catalog.append(tricky);
        VehicleRecord plain = vehicleNamed(QStringLiteral("T-2"));
        plain[VehicleField::Foto] = QString();
        plain[VehicleField::Marca] = QString();
        catalog.append(plain);
        catalog.append(vehicleNamed(QStringLiteral("T-3")));
        EXPECT_TRUE(doc.Save(path));
        writeFile(source.filePath(QStringLiteral("jpg/t1.jpg")), QByteArray("\xFF\xD8 foto uno \0\xFF\xD9", 16));
        writeFile(source.filePath(QStringLiteral("jpg/t3.jpg")), QByteArray("foto tres"));
        return path;
    }

    Desk desk{QStringLiteral("ana@mostrador")};
    QTemporaryDir source;
    QTemporaryDir target;
};

TEST_F(CatalogCopyTest, AFileGoesToTheServerAndComesBackByteForByte)
{
    const QString original = programCatalog();
    const CatalogCopy::Result up = CatalogCopy::fileToServer(original, desk.catalog);
    ASSERT_TRUE(up) << up.message.toStdString();
    EXPECT_EQ(up.message, "Se copiaron 3 vehículos y 2 fotos al servidor.");

    const QString copy = target.filePath(QStringLiteral("nuevo/tesmar.xml"));
    const CatalogCopy::Result down = CatalogCopy::serverToFile(desk.catalog, copy);
    ASSERT_TRUE(down) << down.message.toStdString();
    EXPECT_EQ(contents(copy), contents(original));
    for (const char* photo : {"jpg/t1.jpg", "jpg/t3.jpg"}) {
        SCOPED_TRACE(photo);
        EXPECT_EQ(contents(target.filePath(QStringLiteral("nuevo/") + QLatin1String(photo))),
                  contents(source.filePath(QLatin1String(photo))));
    }
}

TEST_F(CatalogCopyTest, AHandWrittenCatalogKeepsEveryFieldText)
{
    const QString sample = QStringLiteral(TESMAR_SOURCE_DIR "/assets/tesmar.xml");
    ASSERT_TRUE(CatalogCopy::fileToServer(sample, desk.catalog));
    const QString copy = target.filePath(QStringLiteral("tesmar.xml"));
    ASSERT_TRUE(CatalogCopy::serverToFile(desk.catalog, copy));
    const std::vector<VehicleRecord> before = recordsOf(sample);
    const std::vector<VehicleRecord> after = recordsOf(copy);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(before.empty());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i].values, before[i].values);
    }
}

TEST_F(CatalogCopyTest, NothingIsMixedOverwrittenOrWrittenOutsideThePhotoFolder)
{
    const QString original = programCatalog();
    ASSERT_TRUE(CatalogCopy::fileToServer(original, desk.catalog));

    // A second upload would mix two catalogs.
    const CatalogCopy::Result again = CatalogCopy::fileToServer(original, desk.catalog);
    EXPECT_FALSE(again);
    EXPECT_TRUE(again.message.contains(QStringLiteral("ya tiene 3 vehículos")));
    EXPECT_EQ(desk.catalog.count(), 3);

    // A download never replaces a catalog file.
    const CatalogCopy::Result over = CatalogCopy::serverToFile(desk.catalog, original);
    EXPECT_FALSE(over);
    EXPECT_TRUE(over.message.contains(QStringLiteral("no se sobrescribe")));

    // Names a server may hold that are no file names of the photo folder; and a photo already there.
    ASSERT_TRUE(desk.catalog.putPhoto(QStringLiteral("../fuera.jpg"), QByteArray("x")));
    ASSERT_TRUE(desk.catalog.putPhoto(QStringLiteral(".."), QByteArray("x")));
    writeFile(target.filePath(QStringLiteral("jpg/t3.jpg")), QByteArray("la mía"));
    const QString copy = target.filePath(QStringLiteral("tesmar.xml"));
    const CatalogCopy::Result down = CatalogCopy::serverToFile(desk.catalog, copy);
    ASSERT_TRUE(down) << down.message.toStdString();
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("fuera.jpg"))));
    EXPECT_EQ(contents(target.filePath(QStringLiteral("jpg/t3.jpg"))), "la mía");
    EXPECT_TRUE(down.message.contains(QStringLiteral("t3.jpg")));
    EXPECT_TRUE(down.message.contains(QStringLiteral("2 fotos con nombres")));
}

TEST_F(CatalogCopyTest, ProgressIsToldAndACancelledCopyLeavesBothSidesAsTheyWere)
{
    const QString original = programCatalog();
    std::vector<std::pair<qsizetype, qsizetype>> told;
    const auto record = [&told](qsizetype done, qsizetype total) {
        told.emplace_back(done, total);
        return true;
    };
    // Stopped once the vehicles went, before the photos: the transaction is dropped whole.
    const CatalogCopy::Result stopped =
        CatalogCopy::fileToServer(original, desk.catalog, [](qsizetype done, qsizetype) { return done == 0; });
    EXPECT_FALSE(stopped);
    EXPECT_TRUE(stopped.message.contains(QStringLiteral("cancel"))) << stopped.message.toStdString();
    EXPECT_EQ(desk.catalog.count(), 0);
    EXPECT_EQ(desk.catalog.photos()->size(), 0u);

    ASSERT_TRUE(CatalogCopy::fileToServer(original, desk.catalog, record));
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), std::make_pair(qsizetype{0}, qsizetype{5}));
    EXPECT_EQ(told.back(), std::make_pair(qsizetype{5}, qsizetype{5}));
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));

    // Cancelled after the first photo was written: it goes again, and no catalog file is written.
    const QString copy = target.filePath(QStringLiteral("tesmar.xml"));
    int calls = 0;
    const CatalogCopy::Result cancelled =
        CatalogCopy::serverToFile(desk.catalog, copy, [&calls](qsizetype, qsizetype) { return ++calls < 2; });
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QDir(target.filePath(QStringLiteral("jpg"))).isEmpty());

    told.clear();
    ASSERT_TRUE(CatalogCopy::serverToFile(desk.catalog, copy, record));
    EXPECT_EQ(told.back(), std::make_pair(qsizetype{5}, qsizetype{5}));
    EXPECT_EQ(contents(copy), contents(original));
}

TEST_F(CatalogCopyTest, AFileThatDoesNotLoadLeavesTheServerEmpty)
{
    const QString broken = source.filePath(QStringLiteral("tesmar.xml"));
    writeFile(broken, QByteArray("<Catalogo><Vehiculo>"));
    const CatalogCopy::Result up = CatalogCopy::fileToServer(broken, desk.catalog);
    EXPECT_FALSE(up);
    EXPECT_TRUE(up.message.contains(QStringLiteral("No se pudo leer")));
    EXPECT_EQ(desk.catalog.count(), 0);
}

TEST_F(CatalogCopyTest, GalleriesAndTheirPicturesGoBothWaysByteForByte)
{
    const QString original = programCatalog();
    {
        CGoXML doc;
        doc.Initialize(99);
        ASSERT_TRUE(doc.OpenFromFile(original, false));
        VehicleCatalog catalog(doc);
        ASSERT_TRUE(catalog.setGalleryNames(0, {QStringLiteral("a.jpg"), QStringLiteral("b «c».jpg")}));
        // Shared with another vehicle, and a name that is no file of the folder: kept in the list, never a path.
        ASSERT_TRUE(catalog.setGalleryNames(2, {QStringLiteral("a.jpg"), QStringLiteral("../fuera.jpg")}));
        ASSERT_TRUE(doc.Save(original));
    }
    const QStringList pictures{QStringLiteral("galeria/a.jpg"),
                               QStringLiteral("galeria/480/a.jpg"),
                               QStringLiteral("galeria/b «c».jpg"),
                               QStringLiteral("galeria/480/b «c».jpg")};
    for (const QString& picture : pictures) {
        writeFile(source.filePath(QStringLiteral("jpg/") + picture), "\xFF\xD8 " + picture.toUtf8());
    }
    // What no gallery names (an interrupted write's leftover) stays behind.
    writeFile(source.filePath(QStringLiteral("jpg/galeria/a.jpg.Xy12ab")), "a medias");
    writeFile(source.filePath(QStringLiteral("fuera.jpg")), "fuera");

    const CatalogCopy::Result up = CatalogCopy::fileToServer(original, desk.catalog);
    ASSERT_TRUE(up) << up.message.toStdString();
    EXPECT_EQ(up.message, "Se copiaron 3 vehículos y 6 fotos al servidor.");
    const QString copy = target.filePath(QStringLiteral("tesmar.xml"));
    const CatalogCopy::Result down = CatalogCopy::serverToFile(desk.catalog, copy);
    ASSERT_TRUE(down) << down.message.toStdString();
    EXPECT_EQ(contents(copy), contents(original));
    for (const QString& picture : pictures) {
        EXPECT_EQ(contents(target.filePath(QStringLiteral("jpg/") + picture)),
                  contents(source.filePath(QStringLiteral("jpg/") + picture)))
            << picture.toStdString();
    }
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("jpg/galeria/a.jpg.Xy12ab"))));
    EXPECT_FALSE(QFile::exists(target.filePath(QStringLiteral("fuera.jpg"))));
}

} // namespace
