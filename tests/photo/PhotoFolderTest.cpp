/*
 * Exercises PhotoFolder on a real temporary directory: which names it accepts, what Attach stores
 * and under which name, and what Remove and LoadPhoto leave alone. Most tests pick a file beside
 * the photo folder, attach it, then read the folder back and decode the stored JPEG to check its
 * size. Where only the folder's behaviour matters, a fake loader supplies the picture and ignores
 * the picked file; where the file's bytes matter, the real PictureFileLoader is used. Errors are
 * expected as RaisedError, with the folder's contents unchanged.
 */
#include "PhotoFolder.h"

#include "PhotoFixtures.h"
#include "PictureFileLoader.h"
#include "RaisedError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace PhotoFixtures;

namespace {

// Hands LoadPicture to a function given by the test, which can return a ready picture or throw.
class FakeLoader : public PictureLoader
{
public:
    explicit FakeLoader(std::function<cDIBSection(const QString&)> load)
        : m_load(std::move(load))
    {}
    cDIBSection LoadPicture(const QString& strFileName) override { return m_load(strFileName); }

private:
    std::function<cDIBSection(const QString&)> m_load;
};

// The loader ignores the path, so the picked file may hold bytes that are no picture at all. Each
// load builds a new section from the captured image.
std::shared_ptr<PictureLoader> LoaderOf(const QImage& image)
{
    return std::make_shared<FakeLoader>([image](const QString&) {
        cDIBSection dib;
        dib.CreateFromPicture(image);
        return dib;
    });
}

// Gives each test a temporary directory of its own, removed with everything in it when the test
// ends. The photo folder inside it is not created here: a test makes it, or leaves that to Attach.
class PhotoFolderTest : public testing::Test
{
protected:
    // Puts the picked file beside the photo folder, not in it, so listing the folder shows only
    // what PhotoFolder stored. The default bytes suit the fake loader only.
    QString Picked(const QString& name, const QByteArray& bytes = "picked")
    {
        const QString path = m_dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    QString PhotoPath(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    // Must stay declared after m_dir, because members are initialised in declaration order and
    // this one uses it.
    QString m_folder = m_dir.filePath(QStringLiteral("jpg"));
};

} // namespace

// A name counts as bare when joining it cannot lead out of the folder. Two leading dots alone are
// fine, as in ..jpg, while backslashes and drive letters are refused on every platform. A NUL is
// refused because system calls would end the path there and open x.jpg instead.
TEST(PhotoFolderNames, OnlyABareFileNameIsJoinedToTheFolder)
{
    const struct
    {
        QString name;
        bool bare;
    } cases[] = {
        {QStringLiteral("auto1.JPG"), true},
        {QStringLiteral("foto con espacios.jpeg"), true},
        {QStringLiteral("..jpg"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../tesmar.xml"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("sub/x.jpg"), false},
        {QStringLiteral("..\\..\\x.jpg"), false},
        {QStringLiteral("C:\\fotos\\x.jpg"), false},
        {QStringLiteral("x.jpg") + QChar(u'\0') + QStringLiteral(".txt"), false},
    };
    // The test creates no such folder: the answers are expected from the name alone.
    const PhotoFolder folder(QStringLiteral("/base/jpg"), LoaderOf(QImage()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(PhotoFolder::IsBareFileName(c.name), c.bare);
        EXPECT_EQ(folder.FilePath(c.name),
                  c.bare ? std::optional<QString>(QStringLiteral("/base/jpg/") + c.name) : std::nullopt);
    }
}

TEST_F(PhotoFolderTest, AttachMakesTheFolderAndWritesTheThumbnailUnderThePickedName)
{
    PhotoFolder photos(m_folder, LoaderOf(PhotoLike(640, 480)));
    const AttachedPhoto photo = photos.Attach(Picked(QStringLiteral("auto1.JPG")));

    EXPECT_EQ(photo.name, QStringLiteral("auto1.JPG"));
    EXPECT_EQ(photo.size, QSize(640, 480));
    // The preview keeps the 4:3 shape inside 440 by 440: 480 * 440 / 640 = 330.
    EXPECT_EQ(photo.preview.size(), QSize(440, 330));
    EXPECT_EQ(FolderEntries(m_folder), QStringList{QStringLiteral("auto1.JPG")});
    // The stored thumbnail is 134 high, and 640 * 134 / 480 = 178.7 rounds to 179 wide.
    EXPECT_EQ(DecodeJpeg(ReadFile(PhotoPath(QStringLiteral("auto1.JPG")))).size(), QSize(179, 134));
}

TEST_F(PhotoFolderTest, AttachReplacesAPhotoOfTheSameNameKeepingItsPermissions)
{
    ASSERT_TRUE(QDir().mkdir(m_folder));
    WriteFile(PhotoPath(QStringLiteral("auto.jpg")), "this vehicle's earlier photo");
    // An unusual mode, unlikely to come from the defaults for new files, so finding it afterwards
    // means it was carried over from the old photo.
    ASSERT_EQ(::chmod(QFile::encodeName(PhotoPath(QStringLiteral("auto.jpg"))).constData(), 0604), 0);

    // The record's own photo: another vehicle's would keep its file (AttachNeverReplacesAnotherVehiclesPhoto...).
    PhotoFolder photos(m_folder, LoaderOf(PhotoLike(480, 640)));
    // The third argument names the photo the record already has. That is what permits replacing
    // the file; without it the new photo would be stored under another name.
    photos.Attach(Picked(QStringLiteral("auto.jpg")), QSize(440, 440), QStringLiteral("auto.jpg"));

    // An upright picture is held to the same height of 134: 480 * 134 / 640 = 100.5, stored as
    // 100.
    EXPECT_EQ(DecodeJpeg(ReadFile(PhotoPath(QStringLiteral("auto.jpg")))).size(), QSize(100, 134));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(PhotoPath(QStringLiteral("auto.jpg"))).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Here the picked file is both source and destination, so it has to be read in full before it is
// replaced. The real loader is used to make that matter.
TEST_F(PhotoFolderTest, APictureAlreadyInTheFolderIsReplacedByItsThumbnailKeepingItsTimes)
{
    ASSERT_TRUE(QDir().mkdir(m_folder));
    const QString path = PhotoPath(QStringLiteral("DSC_0001.JPG"));
    WriteFile(path, EncodeJpeg(PhotoLike(640, 480)));
    // Access time first, then modification time, both far in the past so that a freshly written
    // file could not match by chance.
    const timespec times[2] = {{1200000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    // Re-attached to the record whose photo it is: any other record gets a name of its own.
    PhotoFolder photos(m_folder, std::make_shared<PictureFileLoader>());
    photos.Attach(path, QSize(440, 440), QStringLiteral("DSC_0001.JPG"));

    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the modification time is compared, since reading the file may itself move the access
    // time.
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(DecodeJpeg(ReadFile(path)).size(), QSize(179, 134));
    EXPECT_EQ(FolderEntries(m_folder), QStringList{QStringLiteral("DSC_0001.JPG")});
}

TEST_F(PhotoFolderTest, AFailedAttachChangesNothing)
{
    // A plain file where a parent folder is needed, so that creating the photo folder below it
    // must fail.
    WriteFile(m_dir.filePath(QStringLiteral("not-a-folder")), "x");
    // The return type is spelled out because the body only throws; a deduced void would not
    // convert to the function type FakeLoader takes.
    const auto refusing = std::make_shared<FakeLoader>([](const QString&) -> cDIBSection {
        throw RaisedError(PictureLoader::InvalidPicture, QStringLiteral("test"), QStringLiteral("ilegible"));
    });
    const struct
    {
        const char* what;
        QString folder;
        std::shared_ptr<PictureLoader> loader;
        QString picked;
        int number;
    } cases[] = {
        {"unreadable picture", m_folder, refusing, Picked(QStringLiteral("a.jpg")), PictureLoader::InvalidPicture},
        {"no file name", m_folder, LoaderOf(PhotoLike(40, 30)), m_dir.path() + QStringLiteral("/.."), 52},
        {"folder cannot be made",
         m_dir.filePath(QStringLiteral("not-a-folder/jpg")),
         LoaderOf(PhotoLike(40, 30)),
         Picked(QStringLiteral("a.jpg")),
         75},
        {"picture too thin", m_folder, LoaderOf(PhotoLike(500, 1)), Picked(QStringLiteral("a.jpg")), 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoFolder photos(c.folder, c.loader);
        try {
            photos.Attach(c.picked);
            ADD_FAILURE() << "no error raised";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.number(), c.number);
            EXPECT_FALSE(error.description().isEmpty());
        }
        // Nothing in the photo folder.
        EXPECT_TRUE(FolderEntries(m_folder).isEmpty());
    }
}

TEST_F(PhotoFolderTest, RemoveDeletesOnlyTheNamedPhoto)
{
    ASSERT_TRUE(QDir().mkdir(m_folder));
    WriteFile(PhotoPath(QStringLiteral("auto1.jpg")), "photo");
    WriteFile(PhotoPath(QStringLiteral("auto2.jpg")), "photo");
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("sub")));
    const QString outside = m_dir.filePath(QStringLiteral("tesmar.xml"));
    WriteFile(outside, "catalog");
    // A link inside the folder to a file outside it: removing the photo must delete the link and
    // leave its target.
    ASSERT_TRUE(QFile::link(outside, PhotoPath(QStringLiteral("link.jpg"))));

    const PhotoFolder photos(m_folder, LoaderOf(QImage()));
    // These names must neither delete anything nor raise an error. The sub folder is empty, so a
    // careless removal could really succeed, and ../tesmar.xml does exist.
    for (const QString& name : {QString(),
                                QStringLiteral("../tesmar.xml"),
                                QStringLiteral(".."),
                                QStringLiteral("sub"),
                                QStringLiteral("missing.jpg")}) {
        photos.Remove(name);
    }
    EXPECT_EQ(FolderEntries(m_folder),
              (QStringList{QStringLiteral("auto1.jpg"),
                           QStringLiteral("auto2.jpg"),
                           QStringLiteral("link.jpg"),
                           QStringLiteral("sub")}));

    photos.Remove(QStringLiteral("auto1.jpg"));
    photos.Remove(QStringLiteral("link.jpg"));
    EXPECT_EQ(FolderEntries(m_folder), (QStringList{QStringLiteral("auto2.jpg"), QStringLiteral("sub")}));
    // Covers both ways to the outside file: the relative name and the link.
    EXPECT_EQ(ReadFile(outside), QByteArray("catalog"));
}

TEST_F(PhotoFolderTest, LoadPhotoReadsOnlyAPlainFileInTheFolder)
{
    ASSERT_TRUE(QDir().mkdir(m_folder));
    WriteFile(PhotoPath(QStringLiteral("auto1.jpg")), EncodeJpeg(PhotoLike(179, 134)));
    WriteFile(PhotoPath(QStringLiteral("rota.jpg")), "not a picture");
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("sub.jpg")));
    // A good JPEG, so only the refusal of its name can keep it from loading.
    WriteFile(m_dir.filePath(QStringLiteral("outside.jpg")), EncodeJpeg(PhotoLike(20, 10)));
    const PhotoFolder photos(m_folder, std::make_shared<PictureFileLoader>());

    const std::optional<cDIBSection> shown = photos.LoadPhoto(QStringLiteral("auto1.jpg"));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->Width(), 179);

    for (const QString& name :
         {QString(), QStringLiteral("missing.jpg"), QStringLiteral("sub.jpg"), QStringLiteral("../outside.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        // A name without a plain file in the folder gives an empty optional. A file that is there
        // but cannot be decoded raises an error instead, as rota.jpg does below.
        EXPECT_FALSE(photos.LoadPhoto(name).has_value());
    }
    EXPECT_THROW((void)photos.LoadPhoto(QStringLiteral("rota.jpg")), RaisedError);
}

// Runs damaged, disguised and unusual files through the real loader into one folder. After each
// case the folder must hold exactly the photos accepted so far, so a refused file that left
// anything behind is caught at once.
TEST_F(PhotoFolderTest, BadPicturesGiveAThumbnailOrAMessageNeverAHalfWrittenFile)
{
    PhotoFolder photos(m_folder, std::make_shared<PictureFileLoader>());
    const QImage photo = PhotoLike(640, 480);
    const QByteArray jpeg = EncodeJpeg(photo);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "PNG");
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
        QSize thumbnail; // invalid: refused
    } cases[] = {
        {"vacio.jpg", {}, {}},
        {"cortada.jpg", jpeg.left(jpeg.size() / 2), {}},
        {"texto.jpg", "Lorem ipsum\n", {}},
        {"enorme.jpg", WithClaimedSize(jpeg, 60000, 60000), {}},
        {"png.jpg", png, {179, 134}},
        {"cmyk.jpg", EncodeJpeg(photo, 90, TJSAMP_444, 0, TJPF_CMYK), {179, 134}},
        {"gris.jpg", EncodeJpeg(photo, 90, TJSAMP_GRAY, 0, TJPF_GRAY), {179, 134}},
        {"progresiva.jpg", EncodeJpeg(photo, 90, TJSAMP_420, TJFLAG_PROGRESSIVE), {179, 134}},
        {"movil.jpg", WithExifOrientation(jpeg, 6), {100, 134}},
    };
    QStringList written;
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        try {
            const AttachedPhoto attached = photos.Attach(Picked(name, c.bytes));
            // Reaching this line means Attach accepted the file, which is a failure for a case
            // whose size is the default, invalid QSize.
            EXPECT_TRUE(c.thumbnail.isValid()) << "accepted";
            EXPECT_EQ(attached.name, name);
            EXPECT_EQ(DecodeJpeg(ReadFile(PhotoPath(name))).size(), c.thumbnail);
            written << name;
        } catch (const RaisedError& error) {
            EXPECT_FALSE(c.thumbnail.isValid()) << error.description().toStdString();
        }
        // The cases are not in alphabetical order, but FolderEntries sorts its list.
        written.sort();
        EXPECT_EQ(FolderEntries(m_folder), written);
    }
}

// A name is taken when a file in the folder or another record has it, ignoring letter case. Then
// -2, -3 and so on is put before the extension until a name is free. The record's own photo is
// replaced in place, unless another record shares it.
TEST_F(PhotoFolderTest, AttachNeverReplacesAnotherVehiclesPhotoOrAStrayFile)
{
    const struct
    {
        const char* what;
        QStringList inFolder;
        QString own;
        QStringList others;
        QString picked;
        QString stored;
    } cases[] = {
        {"same record re-attaches", {"DSC_0001.JPG"}, "DSC_0001.JPG", {}, "DSC_0001.JPG", "DSC_0001.JPG"},
        {"another record's photo", {"DSC_0001.JPG"}, "", {"DSC_0001.JPG"}, "DSC_0001.JPG", "DSC_0001-2.JPG"},
        {"shared with another record", {"DSC_0001.JPG"}, "DSC_0001.JPG", {"DSC_0001.JPG"}, "DSC_0001.JPG", "DSC_0001-2.JPG"},
        {"a file no record names", {"DSC_0001.JPG"}, "auto.jpg", {}, "DSC_0001.JPG", "DSC_0001-2.JPG"},
        {"-2 taken too", {"DSC_0001.JPG", "DSC_0001-2.JPG"}, "", {"DSC_0001.JPG"}, "DSC_0001.JPG", "DSC_0001-3.JPG"},
        {"a name with -2 already", {"DSC_0001-2.JPG"}, "", {}, "DSC_0001-2.JPG", "DSC_0001-2-2.JPG"},
        {"named by a record, file gone", {}, "", {"dsc_0001.jpg"}, "DSC_0001.JPG", "DSC_0001-2.JPG"},
        {"other letter case on disk", {"dsc_0001.jpg"}, "", {}, "DSC_0001.JPG", "DSC_0001-2.JPG"},
        {"own photo in other letter case", {"dsc_0001.jpg"}, "dsc_0001.jpg", {}, "DSC_0001.JPG", "dsc_0001.jpg"},
        {"free name", {"DSC_0001.JPG"}, "", {}, "DSC_0002.JPG", "DSC_0002.JPG"},
        {"no extension", {"foto"}, "", {}, "foto", "foto-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty folder, so files from the case before cannot take a
        // name.
        QDir(m_folder).removeRecursively();
        ASSERT_TRUE(QDir().mkdir(m_folder));
        for (const QString& name : c.inFolder) {
            // Each file holds its own name as content, so an overwritten or swapped file shows in
            // the check below.
            WriteFile(PhotoPath(name), name.toUtf8());
        }
        PhotoFolder photos(m_folder, LoaderOf(PhotoLike(640, 480)));
        // Real JPEG bytes, because a picked file of another kind is stored with a .jpg ending,
        // which could upset names such as foto-2. The thumbnail still comes from the fake loader's
        // 640 by 480 picture.
        const QString picked = Picked(c.picked, EncodeJpeg(PhotoLike(8, 8)));
        const AttachedPhoto photo = photos.Attach(picked, QSize(440, 440), c.own, c.others);

        EXPECT_EQ(photo.name, c.stored);
        // The picked name is reported even when the stored one differs, so a caller can tell that
        // the photo was renamed.
        EXPECT_EQ(photo.wanted, c.picked);
        EXPECT_EQ(DecodeJpeg(ReadFile(PhotoPath(c.stored))).size(), QSize(179, 134));
        for (const QString& name : c.inFolder) {
            if (name != c.stored) {
                EXPECT_EQ(ReadFile(PhotoPath(name)), name.toUtf8()) << "touched " << name.toStdString();
            }
        }
    }
}

// The content decides, not the extension: a PNG gets its stem plus .jpg, while JPEG bytes keep the
// name they came with, .jpeg included.
TEST_F(PhotoFolderTest, APictureThatIsNotAJpegIsStoredUnderItsStemAsAJpeg)
{
    PhotoFolder photos(m_folder, std::make_shared<PictureFileLoader>());
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        PhotoLike(640, 480).save(&buffer, "PNG");
    }
    const AttachedPhoto photo = photos.Attach(Picked(QStringLiteral("IMG_0042.PNG"), png));
    EXPECT_EQ(photo.name, QStringLiteral("IMG_0042.jpg"));
    EXPECT_EQ(DecodeJpeg(ReadFile(PhotoPath(QStringLiteral("IMG_0042.jpg")))).size(), QSize(179, 134));
    // A JPEG whatever its name keeps the name.
    EXPECT_EQ(photos.Attach(Picked(QStringLiteral("auto.jpeg"), EncodeJpeg(PhotoLike(64, 48)))).name,
              QStringLiteral("auto.jpeg"));
}

TEST_F(PhotoFolderTest, RemoveKeepsAFileAnotherRecordNames)
{
    ASSERT_TRUE(QDir().mkdir(m_folder));
    WriteFile(PhotoPath(QStringLiteral("compartida.jpg")), "x");
    const PhotoFolder photos(m_folder);
    // True means the file was kept because another record names it, here in capitals. False comes
    // back when nobody else does, and then the file is gone.
    EXPECT_TRUE(photos.Remove(QStringLiteral("compartida.jpg"), {QStringLiteral("otra.jpg"), QStringLiteral("COMPARTIDA.JPG")}));
    EXPECT_TRUE(QFile::exists(PhotoPath(QStringLiteral("compartida.jpg"))));
    EXPECT_FALSE(photos.Remove(QStringLiteral("compartida.jpg"), {QStringLiteral("otra.jpg")}));
    EXPECT_FALSE(QFile::exists(PhotoPath(QStringLiteral("compartida.jpg"))));
}
