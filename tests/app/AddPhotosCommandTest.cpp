/*
 * Runs AddPhotosCommand on a small catalog in a temporary program folder and checks what is left
 * on disk. Each test makes its pictures in a separate folder, calls run with a vehicle code and a
 * list of paths, then compares the exit code and messages with the saved state. That state is read
 * through a fresh document, so a change that stayed in memory would not pass.
 */
#include "AddPhotosCommand.h"

#include "AppFixture.h"
#include "BackupFolder.h"
#include "CGoXML.h"
#include "CatalogLock.h"
#include "VehicleCatalog.h"

#include <QImage>

namespace {

class AddPhotosCommandTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Both vehicles start without a photo; A-1 is record 0 and A-2 record 1, the positions
        // savedGallery and savedFoto take.
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
    }
    QString picture(const QString& name, QColor colour, int width = 320)
    {
        QImage image(width, 240, QImage::Format_RGB32);
        image.fill(colour);
        image.setPixelColor(0, 0, Qt::black); // no two pictures alike
        image.setPixelColor(width - 1, 239, colour.darker());
        const QString path = picked.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QStringList savedGallery(int index)
    {
        CGoXML doc;
        doc.Initialize(99);
        EXPECT_TRUE(doc.OpenFromFile(catalogPath(), false));
        return VehicleCatalog(doc).galleryNames(index);
    }
    QString savedFoto(int index)
    {
        CGoXML doc;
        doc.Initialize(99);
        EXPECT_TRUE(doc.OpenFromFile(catalogPath(), false));
        // A missing Foto element gives "<null>", so it cannot pass for an empty one.
        return VehicleCatalog(doc).read(index)[VehicleField::Foto].value_or("<null>");
    }

    QTemporaryDir picked;
};

TEST_F(AddPhotosCommandTest, AddsInTheOrderGivenSavesWithABackupAndMakesTheCover)
{
    const QString red = picture("IMG_3.jpg", Qt::red);
    // The same picture twice is added once.
    const QStringList pictures{red, picture("IMG_1.png", Qt::green), picture("IMG_2.jpg", Qt::blue), red};
    const AddPhotosCommand::Outcome outcome = AddPhotosCommand::run(catalogPath(), "A-2", pictures, 5);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.join('\n').toStdString();
    // IMG_1.png is stored as a .jpg, and the order is that of the arguments, not of the names.
    EXPECT_EQ(savedGallery(1), (QStringList{"IMG_3.jpg", "IMG_1.jpg", "IMG_2.jpg"}));
    EXPECT_TRUE(savedGallery(0).isEmpty());
    EXPECT_EQ(savedFoto(1), "IMG_3.jpg");
    // The 320 by 240 source keeps its proportions: at width 179 the height is 240 * 179 / 320 =
    // 134.25, so 134.
    EXPECT_EQ(QImage(photoPath("IMG_3.jpg")).size(), QSize(179, 134));
    EXPECT_TRUE(QFileInfo::exists(folder() + "/jpg/galeria/480/IMG_2.jpg"));
    // One backup for the whole run, not one per picture.
    EXPECT_EQ(BackupFolder(catalogPath(), 5).list().size(), 1);
    EXPECT_TRUE(outcome.report.last().contains("3 fotos")) << outcome.report.join('\n').toStdString();

    // Again, with one picture already there and one another vehicle's photo is named after: the cover stays.
    const AddPhotosCommand::Outcome again =
        AddPhotosCommand::run(catalogPath(), "A-1", {red, picture("IMG_1.jpg", Qt::yellow)}, 5);
    EXPECT_EQ(again.exitCode, 0);
    // Both base names are taken by the photos of A-2, so each new file gets -2 before its
    // extension.
    EXPECT_EQ(savedGallery(0), (QStringList{"IMG_3-2.jpg", "IMG_1-2.jpg"}));
    EXPECT_EQ(savedFoto(1), "IMG_3.jpg");
}

TEST_F(AddPhotosCommandTest, RefusedPicturesAreNamedOnePerLineAndTheRestIsSaved)
{
    const QString damaged = picked.filePath("roto.jpg");
    // Starts like a JPEG, then turns into plain text: 4 bytes and 11 characters make the 15 given.
    writeFile(damaged, QByteArray("\xFF\xD8\xFF\xE0 not really", 15));
    const AddPhotosCommand::Outcome outcome = AddPhotosCommand::run(
        catalogPath(), "A-1", {damaged, picture("bien.jpg", Qt::gray), picked.filePath("falta.jpg")}, 5);
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_EQ(outcome.errors.size(), 2) << outcome.errors.join('\n').toStdString();
    EXPECT_TRUE(outcome.errors[0].contains("roto.jpg"));
    EXPECT_TRUE(outcome.errors[1].contains("falta.jpg"));
    EXPECT_EQ(savedGallery(0), QStringList{"bien.jpg"});
}

TEST_F(AddPhotosCommandTest, NothingChangesWithoutTheVehicleOrTheLock)
{
    const QByteArray before = readFile(catalogPath());
    const QString photo = picture("a.jpg", Qt::red);
    AddPhotosCommand::Outcome outcome = AddPhotosCommand::run(catalogPath(), "NO-EXISTE", {photo}, 5);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.join("").contains("NO-EXISTE"));

    // Held until the test ends, so run meets a catalog that is already locked.
    CatalogLock open(catalogPath());
    ASSERT_EQ(open.acquire(), CatalogLock::Status::Held);
    outcome = AddPhotosCommand::run(catalogPath(), "A-1", {photo}, 5);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.errors.join("").contains("abierto"));
    // The bytes were read ahead of both runs, so this covers the unknown code as well as the lock.
    EXPECT_EQ(readFile(catalogPath()), before);
    EXPECT_FALSE(QFileInfo::exists(folder() + "/jpg/galeria/a.jpg"));
}

} // namespace
