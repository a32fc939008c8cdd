/*
 * Follows a picture from its source file to the web gallery: it is reduced, set upright and
 * stripped to a web JPEG and a smaller preview, stored under a free name, then turned, removed or
 * made the cover. The later tests run the same steps through a pool that reports on each file from
 * its workers, so they wait for the pool before they read the reports. Fixture tests work in a
 * temporary directory of their own, with the sources beside the gallery folder "jpg". The metadata
 * checks run the exiftool program and fail without it.
 */
#include "GalleryFolder.h"
#include "GalleryPool.h"
#include "ScaledJpeg.h"
#include "WebPictures.h"

#include "PhotoFixtures.h"
#include "PictureFileLoader.h"
#include "RaisedError.h"

#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace PhotoFixtures;

namespace {

QRgb Pixel(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

// Whether the colour is near the expected one (JPEG moves flat colours by a few steps).
bool Near(QRgb actual, QColor expected, int tolerance = 12)
{
    // The tolerance holds for each channel on its own and includes its limit: with 12, an expected
    // red of 255 accepts 243 to 255. Alpha is not compared.
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// The metadata groups exiftool finds in the file, with the tag names of each.
std::map<QString, QStringList> ExifToolGroups(const QString& path)
{
    QProcess exiftool;
    // With -j and -G1 the output is JSON whose keys read "Group:Tag"; -a keeps repeated tags, so a
    // second copy of a block is not hidden, and -s gives tag names instead of descriptions.
    exiftool.start(QStringLiteral("exiftool"), {"-j", "-a", "-G1", "-s", path});
    EXPECT_TRUE(exiftool.waitForFinished(30'000)) << "exiftool (libimage-exiftool-perl) is needed";
    const QJsonArray all = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array();
    std::map<QString, QStringList> groups;
    // Output that is no JSON array leaves the array empty; at(0) is then undefined and the map
    // comes back empty. A caller looking for leftovers must first check that something was read.
    for (const QString& key : all.at(0).toObject().keys()) {
        const qsizetype colon = key.indexOf(u':');
        // A key without a colon, such as SourceFile, has colon -1: it goes into the group with the
        // empty name, and mid(0) keeps the whole key.
        groups[colon < 0 ? QString() : key.left(colon)].append(key.mid(colon + 1));
    }
    return groups;
}

// A phone's photo: the picture stored turned (Exif orientation 6: turn a quarter clockwise to show it), with a
// GPS position and camera tags, written by exiftool.
QString PhonePhoto(const QTemporaryDir& dir, const QString& name, const QImage& upright)
{
    const QString path = dir.filePath(name);
    // Turned a quarter anticlockwise, so that the clockwise turn asked for by orientation 6
    // restores it: an upright 3400 x 2000 picture is stored as 2000 x 3400.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    WriteFile(path, WithExifOrientation(EncodeJpeg(stored, 95), 6));
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {"-overwrite_original",
                    "-GPSLatitude=4.6097",
                    "-GPSLatitudeRef=N",
                    "-GPSLongitude=74.0817",
                    "-GPSLongitudeRef=W",
                    "-Make=Telefono",
                    "-Model=X1",
                    "-XMP:Creator=Vendedor",
                    "-Comment=nota",
                    path});
    EXPECT_TRUE(exiftool.waitForFinished(30'000));
    EXPECT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().constData();
    // Without this check, a fixture that failed to get its position would let the test for removed
    // metadata pass with nothing to remove.
    EXPECT_TRUE(ExifToolGroups(path).count("GPS")) << "the fixture must carry a position";
    return path;
}

// Fixture made anew for each test. The directory is declared before the gallery because members
// are initialised in that order and the gallery's path is built from it; it is also destroyed
// last.
class GalleryTest : public ::testing::Test
{
protected:
    QString Jpg() const { return dir.filePath("jpg"); }
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        WriteFile(dir.filePath(name), bytes);
        return dir.filePath(name);
    }
    WebPictures Make(const QString& path) { return MakeWebPictures(path, loader); }

    QTemporaryDir dir;
    PictureFileLoader loader;
    GalleryFolder gallery{dir.filePath("jpg")};
};

TEST(WebSizeTest, ScalesDownToTheLongSideAndCutsToWholeBlocks)
{
    struct Case
    {
        QSize upright, web, preview;
    };
    // clang-format off
    const Case cases[] = {
        {{4000, 3000}, {1600, 1200}, {480, 360}},
        {{3000, 4000}, {1200, 1600}, {360, 480}},
        {{1920, 1080}, {1600,  896}, {480, 268}}, // 900 rows cut to 56 whole blocks
        {{1000,  750}, { 992,  736}, {480, 356}}, // never enlarged
        {{1600,    8}, {1600,    8}, {480,   2}}, // a side under one block stays whole
        {{  10,    5}, {  10,    5}, { 10,   5}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.upright.width() << "x" << c.upright.height());
        EXPECT_EQ(WebSize(c.upright), c.web);
        // The preview is sized from the web picture after its cut, not from the original: 1600 x
        // 896 gives 896 * 480 / 1600 = 268.8, taken down to 268, where 1920 x 1080 would have
        // given 270.
        EXPECT_EQ(PreviewSizeOf(c.web), c.preview);
    }
    // Qt itself counts a QSize with a zero side as valid, so WebSize has to turn the empty picture
    // down explicitly.
    EXPECT_FALSE(WebSize(QSize(0, 10)).isValid());
}

TEST(ScaledJpegTest, PicksTheSmallestScaleThatStillGivesTheWebPicture)
{
    struct Case
    {
        int longSide, scale;
    };
    // The scale counts eighths of the full size. For 4000, 3/8 gives 1500, short of 1600, so 4/8
    // is taken. 3199 still passes at 4/8, as 1599.5 rounds up to 1600, but 3190 gives 1595 and
    // needs 5/8. Sources of 1600 or less stay at 8/8.
    const Case cases[] = {{4000, 4}, {4032, 4}, {3264, 4}, {3199, 4}, {3190, 5}, {12800, 1}, {1600, 8}, {900, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longSide);
        EXPECT_EQ(ScaledJpeg::ScaleFor(c.longSide, WebLongSide), c.scale);
    }
}

TEST_F(GalleryTest, APhonePhotoComesOutUprightScaledAndWithoutAnyMetadata)
{
    const QString phone = PhonePhoto(dir, "IMG_0042.JPG", Quadrants(3400, 2000));
    // The long side of 3400 would shrink to 1275 at 3/8, so 4/8 is used. The result is still lying
    // as it was stored, 1000 x 1700; the turn to upright comes afterwards.
    const ScaledJpeg::Result reduced = ScaledJpeg::Decode(phone, WebLongSide, 1'000'000'000, 250'000'000);
    ASSERT_EQ(reduced.outcome, ScaledJpeg::Outcome::Done);
    EXPECT_EQ(reduced.stored, QSize(2000, 3400));
    EXPECT_EQ(reduced.image.size(), QSize(1000, 1700)) << "decoded at 4/8, never at full size";

    const WebPictures pictures = Make(phone);
    // Upright, 3400 x 2000 scales to 1600 x 941, and 941 rows hold 58 whole blocks of 16, which
    // makes 928.
    EXPECT_EQ(pictures.size, QSize(1600, 928));
    const GalleryFolder::Stored stored = gallery.Store(pictures, phone, {}, {});
    EXPECT_EQ(stored.name, "IMG_0042.jpg");
    for (const QString& path : {*gallery.WebPath(stored.name), *gallery.PreviewPath(stored.name)}) {
        SCOPED_TRACE(path.toStdString());
        const QImage upright = DecodeJpeg(ReadFile(path));
        ASSERT_FALSE(upright.isNull());
        EXPECT_GT(upright.width(), upright.height());
        const int w = upright.width() - 1;
        const int h = upright.height() - 1;
        // Four different corner colours tell every quarter turn and mirror image apart, which the
        // width and height alone could not. The samples lie two pixels inside the edge.
        EXPECT_TRUE(Near(Pixel(upright, 2, 2), Qt::red));
        EXPECT_TRUE(Near(Pixel(upright, w - 2, 2), Qt::green));
        EXPECT_TRUE(Near(Pixel(upright, 2, h - 2), Qt::blue));
        EXPECT_TRUE(Near(Pixel(upright, w - 2, h - 2), Qt::white));

        std::map<QString, QStringList> groups = ExifToolGroups(path);
        // Proves that exiftool really read the file: with an empty map the search for leftovers
        // below would find nothing and pass.
        EXPECT_EQ(groups["JFIF"].size() > 0, true);
        EXPECT_EQ(groups["File"].filter("EncodingProcess").size(), 1);
        // These groups describe the file and its JPEG coding or are worked out by exiftool itself,
        // and the empty name holds the key without a group. What remains after them was carried
        // over from the source.
        for (const char* key : {"", "ExifTool", "System", "File", "JFIF", "Composite"}) {
            groups.erase(QString::fromLatin1(key));
        }
        // GPS, IFD0 (camera), XMP, Comment, ICC: nothing but the picture itself is left.
        for (const auto& [group, tags] : groups) {
            ADD_FAILURE() << "left in the file: " << group.toStdString() << ": " << tags.join(", ").toStdString();
        }
    }
    QProcess exiftool;
    // -s3 prints the bare value without its tag name, so the output can be compared from its first
    // character.
    exiftool.start(QStringLiteral("exiftool"), {"-s3", "-EncodingProcess", *gallery.WebPath(stored.name)});
    exiftool.waitForFinished(30'000);
    EXPECT_TRUE(exiftool.readAllStandardOutput().startsWith("Progressive")) << "quality 82, progressive";
}

TEST_F(GalleryTest, AColourProfileIsTurnedIntoSrgb)
{
    // A flat colour in Display P3, tagged so by Qt's JPEG writer.
    QImage p3(64, 48, QImage::Format_RGB32);
    p3.fill(QColor(40, 180, 90));
    // This only tags the picture and leaves the pixel values alone: the same three numbers now
    // mean a Display P3 colour, which takes other numbers in sRGB.
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QString path = dir.filePath("p3.jpg");
    ASSERT_TRUE(p3.save(path, "JPEG", 100));
    const QImage expected = p3.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    // At least one channel must differ by more than 12, so an unconverted picture cannot pass the
    // check below, which allows only 6.
    ASSERT_FALSE(Near(Pixel(expected, 5, 5), QColor(40, 180, 90), 12)) << "the fixture must need converting";

    const QImage web = DecodeJpeg(Make(path).web);
    EXPECT_TRUE(Near(Pixel(web, 20, 20), QColor(Pixel(expected, 5, 5)), 6));
}

TEST_F(GalleryTest, OtherFormatsGoThroughTheLoaderUpright)
{
    const QImage upright = Quadrants(200, 120);
    upright.save(dir.filePath("a.png"));
    // Stored a quarter turn off with orientation 6, like the phone photo, so the size check below
    // also covers the turn: left lying, the picture would come out taller than wide.
    WriteHeic(dir.filePath("b.heic"), upright.transformed(QTransform().rotate(-90)), 6);
    for (const QString name : {"a.png", "b.heic"}) {
        SCOPED_TRACE(name.toStdString());
        const WebPictures pictures = Make(dir.filePath(name));
        const QImage web = DecodeJpeg(pictures.web);
        // 200 x 120 is not enlarged, only cut to whole blocks: 12 * 16 = 192 and 7 * 16 = 112.
        ASSERT_EQ(web.size(), QSize(192, 112));
        EXPECT_TRUE(Near(Pixel(web, 3, 3), Qt::red));
        EXPECT_TRUE(Near(Pixel(web, 188, 108), Qt::white));
    }
    // A refusal of the loader says which file and why.
    const QString bad = Write("roto.jpg", EncodeJpeg(PhotoLike(400, 300)).left(2000));
    try {
        Make(bad);
        ADD_FAILURE() << "a cut JPEG was taken";
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.number(), PictureLoader::InvalidPicture);
        EXPECT_TRUE(e.description().contains("«roto.jpg»")) << e.description().toStdString();
    }
}

TEST_F(GalleryTest, ALargeHeicIsReducedAsItIsDecoded)
{
    // Twice the web picture's long side: each pixel of the web picture the mean of four of the picture's. Between
    // the red and the blue, columns of black and white, which come out grey and not in stripes.
    QImage picture(3200, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int x = 0; x < 2400; ++x) {
        // Even columns are black and odd ones white, so each pair averages to 127.5. Keeping just
        // one column of each pair would give solid black or white instead of grey.
        const QColor colour = x < 1600 ? QColor(Qt::red) : x % 2 ? QColor(Qt::white) : QColor(Qt::black);
        for (int y = 0; y < picture.height(); ++y) {
            picture.setPixel(x, y, colour.rgb());
        }
    }
    WriteHeic(dir.filePath("ancho.heic"), picture);
    const QImage web = DecodeJpeg(Make(dir.filePath("ancho.heic")).web);
    // Halving gives 1600 x 24, and the 24 rows are cut to one whole block of 16. The stripes from
    // column 1600 to 2399 land on columns 800 to 1199.
    ASSERT_EQ(web.size(), QSize(1600, 16));
    EXPECT_TRUE(Near(Pixel(web, 400, 8), Qt::red));
    EXPECT_TRUE(Near(Pixel(web, 1000, 8), QColor(128, 128, 128), 24));
    EXPECT_TRUE(Near(Pixel(web, 1010, 8), QColor(128, 128, 128), 24));
    EXPECT_TRUE(Near(Pixel(web, 1400, 8), Qt::blue));
}

TEST_F(GalleryTest, TurningIsLosslessBothWaysAndRemakesThePreview)
{
    // Comes out as 1600 x 896, whole blocks in both directions, which the lossless turn requires.
    const WebPictures pictures = WebPicturesOf(PhotoLike(1920, 1080));
    const QString name = gallery.Store(pictures, "auto.png", {}, {}).name;
    const QImage before = DecodeJpeg(pictures.web);

    // True turns a quarter clockwise, false a quarter anticlockwise.
    gallery.Turn(name, true);
    const QImage right = DecodeJpeg(ReadFile(*gallery.WebPath(name)));
    // The decoder's rounding of chroma is not turned with the picture: a few steps apart, never more.
    EXPECT_LE(MaxChannelDifference(right, before.transformed(QTransform().rotate(90))), 6);
    // The preview's 268 rows are no whole number of blocks, so it is made again from the turned
    // web picture rather than turned itself.
    EXPECT_EQ(DecodeJpeg(ReadFile(*gallery.PreviewPath(name))).size(), QSize(268, 480));

    // Turned back, and turned all the way round: the very same picture, where decoding and encoding again would
    // have lost a little each time.
    gallery.Turn(name, false);
    EXPECT_EQ(MaxChannelDifference(DecodeJpeg(ReadFile(*gallery.WebPath(name))), before), 0);
    for (int i = 0; i < 4; ++i) {
        gallery.Turn(name, false);
    }
    EXPECT_EQ(MaxChannelDifference(DecodeJpeg(ReadFile(*gallery.WebPath(name))), before), 0);
    EXPECT_EQ(DecodeJpeg(ReadFile(*gallery.PreviewPath(name))).size(), QSize(480, 268));
    EXPECT_TRUE(TurnedJpeg(EncodeJpeg(PhotoLike(30, 20)), true).isEmpty()) << "not whole blocks: refused";
}

TEST_F(GalleryTest, NamesNeverCollideAndTheSamePictureIsStoredOnce)
{
    const WebPictures one = WebPicturesOf(PhotoLike(64, 48, 1));
    const WebPictures two = WebPicturesOf(PhotoLike(64, 48, 2));
    const GalleryFolder::Stored first = gallery.Store(one, "/fotos/DSC_0001.JPG", {}, {});
    EXPECT_EQ(first.name, "DSC_0001.jpg");
    // Another vehicle picks a file of the same name: a new name, the first file untouched.
    const QByteArray firstBytes = ReadFile(*gallery.WebPath(first.name));
    // The last list holds names in use by other vehicles, the one before it the vehicle's own
    // photos. Only the own photos are searched for the same picture.
    EXPECT_EQ(gallery.Store(two, "/otra/DSC_0001.jpg", {}, {first.name}).name, "DSC_0001-2.jpg");
    EXPECT_EQ(ReadFile(*gallery.WebPath(first.name)), firstBytes);
    // A name another vehicle lists is taken even when its file is missing.
    EXPECT_EQ(gallery.Store(two, "x.heic", {}, {"X.JPG", "x-2.jpg"}).name, "x-3.jpg");

    // The match is the second of the own names, so the whole list has to be searched, not just its
    // first entry. The stored name is returned and nothing new is written.
    const GalleryFolder::Stored again = gallery.Store(one, "copia.jpg", {"x-3.jpg", first.name}, {});
    EXPECT_TRUE(again.duplicate);
    EXPECT_EQ(again.name, first.name);
    EXPECT_FALSE(QFileInfo::exists(gallery.Folder() + "/copia.jpg"));
}

TEST_F(GalleryTest, RemoveKeepsSharedNamesAndNeverLeavesTheFolder)
{
    const WebPictures pictures = WebPicturesOf(PhotoLike(64, 48));
    const QString mine = gallery.Store(pictures, "a.jpg", {}, {}).name;
    const QString shared = gallery.Store(pictures, "b.jpg", {}, {}).name;
    // Seen from the preview folder jpg/480, "../x.jpg" leads to exactly this file, so a removal
    // that followed the name there would delete it.
    const QString outside = Write("jpg/x.jpg", "keep");
    const QString absolute = Write("elsewhere.jpg", "keep");

    // "B.jpg" protects b.jpg despite the different case. The result names only the photos kept
    // because they are shared; paths, the empty name and ".." are passed over without being
    // listed.
    const QStringList kept = gallery.Remove({mine, shared, "../x.jpg", absolute, "", ".."}, {"B.jpg"});
    EXPECT_EQ(kept, QStringList{shared});
    EXPECT_FALSE(QFileInfo::exists(*gallery.WebPath(mine)));
    EXPECT_FALSE(QFileInfo::exists(*gallery.PreviewPath(mine)));
    EXPECT_TRUE(QFileInfo::exists(*gallery.WebPath(shared)));
    EXPECT_TRUE(QFileInfo::exists(*gallery.PreviewPath(shared)));
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(ReadFile(absolute), "keep");
    for (const QString& name : {QString("../x.jpg"), absolute}) {
        // A name that is not a plain file name gives no path at all, while Turn and MakeCover
        // raise an error. The files are read again afterwards to show that neither call touched
        // them.
        EXPECT_FALSE(gallery.WebPath(name));
        EXPECT_THROW(gallery.Turn(name, true), RaisedError);
        EXPECT_THROW(gallery.MakeCover(name, {}, {}), RaisedError);
    }
    EXPECT_EQ(ReadFile(outside), "keep");
}

TEST_F(GalleryTest, TheCoverMakesTheThumbnailUnderAFreeName)
{
    const QString name = gallery.Store(WebPicturesOf(Quadrants(800, 592)), "portada.jpg", {}, {}).name;
    const AttachedPhoto cover = gallery.MakeCover(name, QString(), {"portada.jpg"});
    EXPECT_EQ(cover.name, "portada-2.jpg");
    const QImage thumbnail = DecodeJpeg(ReadFile(Jpg() + "/" + cover.name));
    // The proportions are kept: at 134 rows, 800 x 592 gives 134 * 800 / 592 = 181.08 columns.
    EXPECT_EQ(thumbnail.size(), QSize(181, 134));
    EXPECT_TRUE(Near(Pixel(thumbnail, 3, 3), Qt::red));
}

// Collects a pool's reports.
struct Reports
{
    std::mutex mutex;
    std::vector<GalleryPool::Report> list;
    bool finished = false;
    GalleryPool::Reporter reporter()
    {
        // Reports can arrive from several workers at once, hence the lock. The function keeps a
        // pointer to this object, which therefore has to outlive the pool; the tests declare it
        // first.
        return [this](const GalleryPool::Report& r) {
            const std::lock_guard lock(mutex);
            list.push_back(r);
        };
    }
    std::map<QString, GalleryPool::Report> byFile()
    {
        std::map<QString, GalleryPool::Report> map;
        // Read without the lock, so call this only after the pool's Wait(). The key is the source
        // file's name, not the name it was stored under.
        for (const auto& r : list) {
            map[QFileInfo(r.file).fileName()] = r;
        }
        return map;
    }
};

TEST_F(GalleryTest, ADamagedFileAmongGoodOnesIsNamedAndTheOthersAreAdded)
{
    // 1.jpg and 4.jpg are made from the same seed and hold the same picture; 2.jpg is cut after
    // 900 bytes.
    const QStringList files{Write("1.jpg", EncodeJpeg(PhotoLike(320, 240, 1))),
                            Write("2.jpg", EncodeJpeg(PhotoLike(320, 240, 2)).left(900)),
                            Write("3.jpg", EncodeJpeg(PhotoLike(320, 240, 3))),
                            Write("4.jpg", EncodeJpeg(PhotoLike(320, 240, 1))),
                            Write("5.txt", "no es una foto")};
    Reports reports;
    GalleryPool pool(gallery, std::make_shared<PictureFileLoader>(), 2);
    pool.Start(files, {}, {}, reports.reporter(), [&reports] { reports.finished = true; });
    pool.Wait();
    ASSERT_EQ(reports.list.size(), 5u);
    EXPECT_TRUE(reports.finished);
    auto byFile = reports.byFile();
    using Status = GalleryPool::Report::Status;
    EXPECT_EQ(byFile["1.jpg"].status == Status::Added, byFile["4.jpg"].status == Status::AlreadyThere)
        << "the same picture twice is added once, whichever comes first";
    EXPECT_EQ(byFile["3.jpg"].status, Status::Added);
    EXPECT_EQ(byFile["2.jpg"].status, Status::Refused);
    EXPECT_TRUE(byFile["2.jpg"].message.contains("«2.jpg»"));
    EXPECT_EQ(byFile["5.txt"].status, Status::Refused);
    EXPECT_TRUE(byFile["5.txt"].message.contains("«5.txt»"));
    EXPECT_EQ(FolderEntries(gallery.Folder()), (QStringList{"1.jpg", "3.jpg", "480"}));
}

// Reads pictures through the real loader, stopping the pool at the given call.
class StoppingLoader : public PictureFileLoader
{
public:
    cDIBSection LoadPicture(const QString& strFileName) override
    {
        // The counter is atomic because the workers share this loader, and exactly one call sees
        // the value stopAt. Counting starts at 1, so a stopAt of 0 never stops the pool. The
        // picture is still loaded after the stop, which leaves a photo in progress to be dropped.
        if (++calls == stopAt) {
            pool->Stop();
        }
        return PictureFileLoader::LoadPicture(strFileName);
    }
    GalleryPool* pool = nullptr;
    std::atomic<int> calls{0};
    int stopAt = 0;
};

TEST_F(GalleryTest, StoppingLeavesNoHalfFileAndReportsEveryPhoto)
{
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        // Saved as PNG because these go through LoadPicture, where the stop is set off.
        PhotoLike(120, 90, quint32(i + 1)).save(dir.filePath(QString("%1.png").arg(i)));
        files.append(dir.filePath(QString("%1.png").arg(i)));
    }
    auto loader = std::make_shared<StoppingLoader>();
    loader->stopAt = 3;
    Reports reports;
    GalleryPool pool(gallery, loader, 2);
    // The pool takes the loader when it is built, so the pointer back can only be set here, and it
    // must be set before Start, as a worker may reach the stopping call at once.
    loader->pool = &pool;
    pool.Start(files, {}, {}, reports.reporter());
    pool.Wait();
    ASSERT_EQ(reports.list.size(), files.size());
    QStringList added;
    int stopped = 0;
    for (const auto& r : reports.list) {
        if (r.status == GalleryPool::Report::Status::Added) {
            added.append(r.name);
        }
        stopped += r.status == GalleryPool::Report::Status::Stopped;
    }
    // Only the two loads before the third can still end as stored photos; the third stops the pool
    // before it loads. Of 8 files, at least 8 - 2 = 6 are reported as stopped.
    EXPECT_GE(stopped, 6);
    // Reports come in the order the photos finish, while the folder listing is sorted by name.
    added.sort();
    EXPECT_EQ(FolderEntries(gallery.Folder()), added + QStringList{"480"}) << "only whole photos, no temporary file";
    EXPECT_EQ(FolderEntries(gallery.PreviewFolder()), added);
}

TEST_F(GalleryTest, AFullGalleryTakesNoMore)
{
    QStringList own;
    // Leaves one free place. These photos exist only as names, without files: the list passed in
    // is what counts towards the limit.
    for (int i = 0; i < GalleryFolder::MaxPhotos - 1; ++i) {
        own.append(QString("f%1.jpg").arg(i));
    }
    const QStringList files{Write("a.jpg", EncodeJpeg(PhotoLike(64, 48, 1))),
                            Write("b.jpg", EncodeJpeg(PhotoLike(64, 48, 2))),
                            Write("c.jpg", EncodeJpeg(PhotoLike(64, 48, 3)))};
    Reports reports;
    // With a single worker the files are taken in order, so it is a.jpg that gets the last place.
    GalleryPool pool(gallery, {}, 1);
    pool.Start(files, own, {}, reports.reporter());
    pool.Wait();
    auto byFile = reports.byFile();
    EXPECT_EQ(byFile["a.jpg"].status, GalleryPool::Report::Status::Added);
    for (const char* name : {"b.jpg", "c.jpg"}) {
        EXPECT_EQ(byFile[name].status, GalleryPool::Report::Status::Refused);
        EXPECT_TRUE(byFile[name].message.contains("60 fotos")) << byFile[name].message.toStdString();
    }
}

TEST_F(GalleryTest, TheTemporaryFilesOfAnInterruptedAddGoAtTheNextAdd)
{
    // An add cut short where the file system has no unnamed temporary files leaves "<name>.jpg.XXXXXX" files behind.
    QDir().mkpath(gallery.PreviewFolder());
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-600);
    const auto leave = [&old](const QString& path, bool stale) {
        // The file is written before its time is set back, since writing would make it recent
        // again.
        WriteFile(path, "half a JPEG");
        QFile file(path);
        // A failed ASSERT inside the lambda leaves only the lambda, not the test around it.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (stale) {
            ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    };
    // Stale leftovers are cleared from both the web and the preview folder, and the ending may be
    // in capitals.
    leave(gallery.Folder() + "/IMG_0001.jpg.aB3xYz", true);
    leave(gallery.PreviewFolder() + "/IMG_0001.jpg.Q9w8E7", true);
    leave(gallery.Folder() + "/IMG_0002.JPG.k2L4m6", true);
    // Kept: a write that may still be under way, a name the catalog lists, files that are not such leftovers.
    leave(gallery.Folder() + "/IMG_0003.jpg.Rt5Yu7", false);
    leave(gallery.Folder() + "/listed.jpg.abc123", true);
    leave(gallery.Folder() + "/other.jpg", true);
    leave(gallery.Folder() + "/notes.txt.abc123", true);
    leave(gallery.Folder() + "/short.jpg.abc12", true);

    Reports reports;
    GalleryPool pool(gallery, {}, 1);
    pool.Start({Write("a.jpg", EncodeJpeg(PhotoLike(64, 48, 1)))}, {"listed.jpg.abc123"}, {}, reports.reporter());
    pool.Wait();
    ASSERT_EQ(reports.list.size(), 1u);
    // The three stale leftovers are gone and a.jpg, the photo whose adding set off the clearing,
    // is there.
    EXPECT_EQ(FolderEntries(gallery.Folder()),
              (QStringList{"480", "IMG_0003.jpg.Rt5Yu7", "a.jpg", "listed.jpg.abc123", "notes.txt.abc123", "other.jpg",
                           "short.jpg.abc12"}));
    EXPECT_EQ(FolderEntries(gallery.PreviewFolder()), QStringList{"a.jpg"});
}

} // namespace
