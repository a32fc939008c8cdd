/*
 * Attaches and removes vehicle photos through the main window and checks the picture box, the name
 * field, the two buttons, the files in the photo folder and the record. A test makes a picture
 * outside the program's folder, scripts the file picker to return it and clicks the button. The
 * file work happens at once, while the record takes the new name only when it is written back, for
 * instance by moving to another record. Several checks depend on that difference.
 */
#include "AppFixture.h"
#include "PhotoBox.h"

#include <QImageReader>

namespace {

class PhotoTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(picked.isValid());
        writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", ""}, {"A-2", "Kia", ""}}));
    }
    // A JPEG outside the program folder, as the operator would pick it.
    QString pickedPicture(const QString& name, QSize size, const char* format = "JPG")
    {
        QImage image(size, QImage::Format_RGB32);
        // A new QImage has undefined pixels, so it is filled before it is saved.
        image.fill(Qt::darkGreen);
        const QString path = picked.path() + QDir::separator() + name;
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    void attach(const QString& path)
    {
        // The scripted picker has to hold its answer before the click, because the click asks for
        // it.
        picker.next = path;
        click("cmdPicture");
    }
    PhotoBox* image() { return control<PhotoBox>("Image1"); }

    // A folder apart from the program's own, so a picked file never already lies in the photo
    // folder. It is deleted with the test.
    QTemporaryDir picked;
};

TEST_F(PhotoTest, AttachShowsThePictureAndWritesItsThumbnail)
{
    startShown();
    attach(pickedPicture("Auto 1.JPG", {640, 480}));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(text("txtFoto")->text(), "Auto 1.JPG");
    EXPECT_FALSE(text("txtFoto")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("cmdPicture")->isHidden());
    EXPECT_FALSE(control<QPushButton>("cmdBorrar")->isHidden());
    EXPECT_EQ(image()->pictureSize(), QSize(640, 480)); // the picked picture itself, fitted
    // The thumbnail keeps the proportions: 480 × 179 / 640 = 134.25, which gives 134 rows.
    // QImageReader takes the size from the file on disk, not from the box.
    EXPECT_EQ(QImageReader(photoPath("Auto 1.JPG")).size(), QSize(179, 134));

    // The record names the photo once it is written back.
    click("btnNext");
    EXPECT_EQ(session().catalog().read(0)[VehicleField::Foto], "Auto 1.JPG");
    click("btnPrev");
    EXPECT_EQ(image()->pictureSize(), QSize(179, 134)); // now the stored thumbnail
}

TEST_F(PhotoTest, BoxFitsEachPictureByItsProportions)
{
    startShown();
    ASSERT_FALSE(image()->stretch());
    struct Case
    {
        QSize picture;
        QSizeF box;
    };
    // The longer side is taken as 3300 twips, the other follows the picture, and the height is cut
    // at 2500. For 3:4 the width is 3300 × 3 / 4 = 2475 and the height of 3300 becomes 2500; for
    // 16:9 the height is 3300 × 9 / 16 = 1856.25. The order matters, as the last square picture
    // keeps the box of the one before it.
    const Case cases[] = {
        {{300, 300}, {3300, 2500}},     // first picture: its own size, at most 3300 twips a side; then the cap
        {{1200, 1600}, {2475, 2500}},   // 3:4
        {{640, 480}, {3300, 2475}},     // 4:3
        {{1600, 900}, {3300, 1856.25}}, // 16:9
        {{500, 500}, {3300, 1856.25}},  // square: the box keeps its size
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        // The running number gives each picture a name of its own, so no name in the photo folder
        // is taken twice.
        attach(pickedPicture(QStringLiteral("p%1.jpg").arg(n++), c.picture));
        EXPECT_TRUE(image()->stretch());
        EXPECT_DOUBLE_EQ(image()->sizeTwips().width(), c.box.width());
        EXPECT_DOUBLE_EQ(image()->sizeTwips().height(), c.box.height());
        // Only the size of the box changes; its top left corner stays in place.
        EXPECT_EQ(image()->pos(), QPoint(32, 80));
    }
}

TEST_F(PhotoTest, CancelledOrVanishedPicksChangeNothing)
{
    startShown();
    // The three answers are no path at all, a file that does not exist and a folder. Each is
    // passed over in silence, without a message.
    for (const QString& path : QStringList{QString(), picked.path() + "/falta.jpg", picked.path()}) {
        SCOPED_TRACE(path.toStdString());
        attach(path);
        EXPECT_EQ(text("txtFoto")->text(), "");
        EXPECT_FALSE(image()->hasPicture());
        EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
    }
    EXPECT_TRUE(messages.messages.empty());
    // Not even the photo folder is created for a pick that came to nothing.
    EXPECT_FALSE(QDir(folder() + "/jpg").exists());
}

TEST_F(PhotoTest, AnUnreadablePictureIsReportedAndChangesNothing_error)
{
    startShown();
    const QString path = picked.path() + "/roto.jpg";
    // The name promises a JPEG but the content is plain text, so the failure comes from decoding.
    // Unlike a missing file, this is told to the operator.
    writeFile(path, "not a picture");
    attach(path);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "Foto");
    EXPECT_TRUE(messages.messages[0].text.contains("roto.jpg"));
    EXPECT_EQ(text("txtFoto")->text(), "");
    EXPECT_FALSE(image()->hasPicture());
    EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
    EXPECT_FALSE(QFile::exists(photoPath("roto.jpg")));
}

TEST_F(PhotoTest, PicturesBeyondTheConfiguredPixelBudgetAreRefused_error)
{
    // The limit lives in the program's settings file in the user's configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
    // The settings have to be in place before the program starts.
    writeFile(folder() + "/config/tesmar/tesmar.ini", "[fotos]\nlimite_megapixeles=1\n");
    startShown();
    // The limit is that of pictures decoded whole; a baseline JPEG, read in strips, has its own.
    attach(pickedPicture("grande.png", {1200, 1000}, "PNG")); // 1.2 megapixels
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.contains("grande.png"));
    EXPECT_TRUE(messages.messages[0].text.contains("hasta 1 megapíxeles"));
    EXPECT_EQ(text("txtFoto")->text(), "");
    EXPECT_TRUE(QDir(folder() + "/jpg").isEmpty());

    attach(pickedPicture("chica.png", {1000, 1000}, "PNG")); // within the limit
    // One million pixels are accepted under a limit of 1 megapixel. The count stays at the one
    // message from the refused picture.
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_FALSE(text("txtFoto")->text().isEmpty());
    attach(pickedPicture("grande.jpg", {1200, 1000}));
    // This JPEG has as many pixels as the PNG refused above, and is accepted because the limit for
    // whole pictures does not apply to it.
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(text("txtFoto")->text(), "grande.jpg");
}

TEST_F(PhotoTest, RemoveDeletesThePhotoFileAtOnce)
{
    writePhoto("uno.jpg", {200, 100});
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "uno.jpg"}, {"A-2", "Kia", ""}}));
    startShown();
    // Taken before the removal, since the empty box has to keep the size the photo gave it.
    const QSizeF box = image()->sizeTwips();
    click("cmdBorrar");
    EXPECT_FALSE(QFile::exists(photoPath("uno.jpg")));
    EXPECT_EQ(text("txtFoto")->text(), "");
    EXPECT_FALSE(image()->hasPicture());
    EXPECT_EQ(image()->sizeTwips(), box);
    EXPECT_FALSE(control<QPushButton>("cmdPicture")->isHidden());
    EXPECT_TRUE(control<QPushButton>("cmdBorrar")->isHidden());
    // The record follows only when written back.
    EXPECT_EQ(session().catalog().read(0)[VehicleField::Foto], "uno.jpg");

    // With no name, nothing is deleted: the photo folder stays.
    control<QPushButton>("cmdBorrar")->setVisible(true);
    click("cmdBorrar");
    EXPECT_TRUE(QDir(folder() + "/jpg").exists());
}

TEST_F(PhotoTest, APhotoNameOfAnotherVehicleIsNeverReplaced)
{
    writePhoto("DSC_0001.JPG", {200, 100});
    // Keeps the bytes of the first vehicle's photo, to compare them after the second vehicle
    // brings a file of the same name.
    const QByteArray first = [&] {
        QFile file(photoPath("DSC_0001.JPG"));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "DSC_0001.JPG"}, {"A-2", "Kia", ""}}));
    startShown();
    click("btnNext");
    attach(pickedPicture("DSC_0001.JPG", {640, 480}));
    EXPECT_TRUE(messages.messages.empty());
    // The name is taken, so the new file gets "-2" before its extension, and the tooltip tells the
    // operator about the changed name.
    EXPECT_EQ(text("txtFoto")->text(), "DSC_0001-2.JPG");
    EXPECT_TRUE(image()->toolTip().contains("DSC_0001-2.JPG"));
    QFile file(photoPath("DSC_0001.JPG"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    EXPECT_TRUE(QFile::exists(photoPath("DSC_0001-2.JPG")));

    // Another record shown: the note goes with the photo it was about.
    click("btnPrev");
    EXPECT_TRUE(image()->toolTip().isEmpty());
}

TEST_F(PhotoTest, RemovingASharedPhotoKeepsTheFileForTheOtherRecord)
{
    writePhoto("compartida.jpg", {200, 100});
    writeFile(catalogPath(), catalogXml({{"A-1", "Mazda", "compartida.jpg"}, {"A-2", "Kia", "compartida.jpg"}}));
    startShown();
    click("cmdBorrar");
    EXPECT_EQ(text("txtFoto")->text(), "");
    // The second record still names the file, so removing the photo from the first only empties
    // its field.
    EXPECT_TRUE(QFile::exists(photoPath("compartida.jpg")));
    click("btnNext");
    EXPECT_TRUE(image()->hasPicture());
    // Moving on wrote the first record back without its photo: now no other record names the file.
    click("cmdBorrar");
    EXPECT_FALSE(QFile::exists(photoPath("compartida.jpg")));
}

} // namespace
