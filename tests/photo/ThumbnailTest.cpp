/*
 * Checks how a picture is fitted into the 186 x 134 thumbnail box, saved as a JPEG and shrunk for
 * a preview. Pictures start as QImage fixtures and are turned into a cDIBSection, which is what
 * the code under test takes. Saved files are decoded again and compared with a tolerance, since
 * JPEG loses detail, while sizes are compared exactly. Each test that saves has a temporary folder
 * of its own, so none depends on what another wrote.
 */
#include "Thumbnail.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"
#include "cDIBSection.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

cDIBSection Dib(const QImage& image)
{
    cDIBSection dib;
    dib.CreateFromPicture(image);
    return dib;
}

// Returns 0 when nothing was raised, so a call that wrongly succeeds cannot match an expected
// error number. Exceptions of other types pass through and fail the test.
int RaisedNumber(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RaisedError& error) {
        return error.number();
    }
    return 0;
}

} // namespace

// The height at full width is tried first; unless it comes out below 134, the height becomes 134
// and the width follows from it. For 4000 x 6000 the first try gives 279, so the width is 134 x
// 4000 / 6000 = 89.33, hence 89.
TEST(ThumbnailSize, FitsTheBoxWithThePicturesProportions)
{
    // clang-format off
    const struct { int width, height; QSize expected; } cases[] = {
        {640, 480, {179, 134}},      // a = R(139.5) = 140, so b = R(178.67)
        {480, 640, {100, 134}},      // b = R(100.5): the half goes to even
        {1600, 900, {186, 105}},     // a = R(104.625)
        {100, 80, {168, 134}},       // small pictures are enlarged; b = R(167.5)
        {186, 134, {186, 134}},      // exactly the box's shape goes the second way
        {6000, 4000, {186, 124}},
        {4000, 6000, {89, 134}},
        {1, 1, {134, 134}},
        {100000, 2, {186, 1}},       // would round to no rows at all
        {2, 100000, {1, 134}},
        {3, 20000000, {1, 134}},     // height x 186 does not fit 32 bits
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(ThumbnailSize(c.width, c.height), c.expected);
    }
    EXPECT_FALSE(ThumbnailSize(0, 5).isValid());
    EXPECT_FALSE(ThumbnailSize(5, -1).isValid());
}

TEST(sSaveThumbnail, WritesTheResampledPictureAsAJpeg)
{
    QTemporaryDir dir;
    const cDIBSection picture = Dib(PhotoLike(640, 480));
    const QString path = dir.filePath(QStringLiteral("auto1.JPG"));

    sSaveThumbnail(picture, path);

    const QImage written = DecodeJpeg(ReadFile(path));
    ASSERT_EQ(written.size(), QSize(179, 134));
    // Resample takes the height before the width.
    const auto expected = picture.Resample(134, 179);
    // A noisy picture through JPEG: compare the broad picture, not the noise.
    const QImage a = written.scaled(18, 13, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Each of the 18 x 13 cells averages about 10 x 10 pixels, which evens out the noise that JPEG
    // changes.
    const QImage b = expected->ToQImage().scaled(18, 13, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LE(MaxChannelDifference(a, b), 12);
}

TEST(sSaveThumbnail, APictureOfTheBoxsSizeIsKeptAsItIs)
{
    QTemporaryDir dir;
    const QImage picture = Quadrants(186, 134);
    const QString path = dir.filePath(QStringLiteral("exacta.jpg"));
    sSaveThumbnail(Dib(picture), path);
    const QImage written = DecodeJpeg(ReadFile(path));
    ASSERT_EQ(written.size(), picture.size());
    // Quadrant centres come through the encoder unchanged in colour.
    for (const QPoint p : {QPoint(46, 33), QPoint(139, 33), QPoint(46, 100), QPoint(139, 100)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        // The points lie mid-quadrant, away from the edges where a JPEG block would mix two
        // colours.
        const QColor got = written.pixelColor(p);
        const QColor want = picture.pixelColor(p);
        EXPECT_NEAR(got.red(), want.red(), 6);
        EXPECT_NEAR(got.green(), want.green(), 6);
        EXPECT_NEAR(got.blue(), want.blue(), 6);
    }
}

TEST(sSaveThumbnail, FailuresRaiseAndWriteNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.jpg"));
    const cDIBSection empty;
    const cDIBSection thin = Dib(PhotoLike(300, 1));
    const cDIBSection good = Dib(PhotoLike(30, 20));

    EXPECT_EQ(RaisedNumber([&] { sSaveThumbnail(empty, path); }), 5);
    // The thumbnail of a 300 x 1 picture is 186 x 1, another size than its own, so it must be
    // interpolated, and one row is too few for that.
    EXPECT_EQ(RaisedNumber([&] { sSaveThumbnail(thin, path); }), RaisedError::SubscriptOutOfRange);
    EXPECT_EQ(RaisedNumber([&] { sSaveThumbnail(good, dir.filePath(QStringLiteral("no/x.jpg"))); }), 26001);
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}

TEST(PreviewImage, ShrinksToFitWithTheProportionsAndNeverEnlarges)
{
    const cDIBSection wide = Dib(Quadrants(800, 400));
    const QImage shown = PreviewImage(wide, QSize(220, 167));
    ASSERT_EQ(shown.size(), QSize(220, 110));
    EXPECT_EQ(shown.pixelColor(50, 25), QColor(255, 0, 0)); // still upright: red top-left
    EXPECT_EQ(shown.pixelColor(170, 85), QColor(255, 255, 255));

    EXPECT_EQ(PreviewImage(Dib(Quadrants(100, 80)), QSize(220, 167)).size(), QSize(100, 80));
    // In proportion the width would be 167 / 500 = 0.33 pixels; it is held at 1.
    EXPECT_EQ(PreviewImage(Dib(PhotoLike(1, 500)), QSize(220, 167)).size(), QSize(1, 167));
    EXPECT_TRUE(PreviewImage(cDIBSection(), QSize(220, 167)).isNull());
}
