// A JPEG read in strips must give, byte for byte, the thumbnail and preview that the whole
// decode gives, for every orientation, subsampling and shape; and refuse what the whole decode refuses.
#include "PictureFileLoader.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"
#include "Thumbnail.h"

#include <QTemporaryDir>
#include <vector>

#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

const QSize PreviewMax(440, 440);

class StripDecodeTest : public testing::Test
{
protected:
    QString Save(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }

    // The whole decode, then the thumbnail and the preview made from the whole picture.
    void ExpectSameAsWholeDecode(const QString& path)
    {
        const cDIBSection whole = m_loader.LoadPicture(path);
        const ReducedPicture reduced = m_loader.LoadReduced(path, PreviewMax);
        EXPECT_EQ(reduced.size, QSize(whole.Width(), whole.Height()));
        ASSERT_TRUE(reduced.thumbnail);
        EXPECT_EQ(MaxChannelDifference(reduced.thumbnail->ToQImage(), MakeThumbnail(whole)->ToQImage()), 0);
        EXPECT_EQ(MaxChannelDifference(reduced.preview, PreviewImage(whole, PreviewMax)), 0);
    }

    QString RefusalOf(const QString& path)
    {
        try {
            (void)m_loader.LoadReduced(path, PreviewMax);
        } catch (const RaisedError& error) {
            return error.description();
        }
        return {};
    }

    QTemporaryDir m_dir;
    PictureFileLoader m_loader;
};

} // namespace

TEST_F(StripDecodeTest, EveryShapeAndOrientationGivesTheBytesOfTheWholeDecode)
{
    // The worked sizes, both sides of the thumbnail's and the preview's exact-copy sizes, sizes that
    // are no multiple of the 16-row blocks, and long thin pictures.
    const QSize sizes[] = {{640, 480},
                           {480, 640},
                           {1600, 900},
                           {100, 80},
                           {186, 134},
                           {187, 135},
                           {440, 300},
                           {441, 331},
                           {1001, 17},
                           {9, 1500},
                           {2, 2},
                           {2003, 1335}};
    quint32 seed = 1;
    for (const QSize size : sizes) {
        const QByteArray plain = EncodeJpeg(PhotoLike(size.width(), size.height(), seed++), 90);
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " orientation " << orientation);
            ExpectSameAsWholeDecode(Save(QStringLiteral("foto.jpg"), WithExifOrientation(plain, orientation)));
        }
    }
}

TEST_F(StripDecodeTest, EverySubsamplingAndProgressiveGiveTheBytesOfTheWholeDecode)
{
    const QImage photo = PhotoLike(1203, 901, 7);
    const struct
    {
        const char* what;
        QByteArray jpeg;
    } cases[] = {
        {"4:4:4", EncodeJpeg(photo, 95, TJSAMP_444)},
        {"4:2:2", EncodeJpeg(photo, 85, TJSAMP_422)},
        {"4:4:0", EncodeJpeg(photo, 85, TJSAMP_440)},
        {"4:1:1", EncodeJpeg(photo, 85, TJSAMP_411)},
        {"grey", EncodeJpeg(photo, 90, TJSAMP_GRAY, 0, TJPF_GRAY)},
        {"progressive", EncodeJpeg(photo, 90, TJSAMP_420, TJFLAG_PROGRESSIVE)},
        {"baseline in three scans", EncodeJpegInScans(photo, 90)},
    };
    for (const auto& c : cases) {
        for (int orientation : {1, 3, 6, 8}) {
            SCOPED_TRACE(testing::Message() << c.what << " orientation " << orientation);
            ExpectSameAsWholeDecode(Save(QStringLiteral("foto.jpg"), WithExifOrientation(c.jpeg, orientation)));
        }
    }
    // A restart marker after every block row, as some cameras write.
    SCOPED_TRACE("restart markers");
    ExpectSameAsWholeDecode(QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/reinicios.jpg"));
}

TEST_F(StripDecodeTest, PhoneSizedPhotosGiveTheBytesOfTheWholeDecode)
{
    // 12, 24 and 48 megapixels, as phones take them; the bigger ones in one upright and one turned orientation
    // to keep the test's time reasonable under the sanitizers.
    const struct
    {
        int width, height;
        std::vector<int> orientations;
    } sizes[] = {
        {4000, 3000, {1, 3, 6, 8}},
        {6000, 4000, {1, 6}},
        {8000, 6000, {3, 8}},
    };
    for (const auto& size : sizes) {
        const QByteArray plain = EncodeJpeg(PhotoLike(size.width, size.height, 12), 92);
        for (int orientation : size.orientations) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " orientation " << orientation);
            ExpectSameAsWholeDecode(Save(QStringLiteral("grande.jpg"), WithExifOrientation(plain, orientation)));
        }
    }
}

TEST_F(StripDecodeTest, AcceptsHarmlessWarningsAndRefusesDamage)
{
    const QByteArray jpeg = EncodeJpeg(PhotoLike(640, 480), 90);
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    QByteArray extraneous = jpeg;
    extraneous.insert(scan, QByteArray(4, '\0')); // "4 extraneous bytes before marker 0xda"
    QByteArray badCode = jpeg;
    // A marker in the middle of the picture's data: the decoder runs out of data there.
    badCode.insert(scan + (jpeg.size() - scan) / 2, QByteArray("\xFF\xD3", 2));

    const QString clean = Save(QStringLiteral("limpia.jpg"), jpeg);
    const ReducedPicture reference = m_loader.LoadReduced(clean, PreviewMax);
    const ReducedPicture accepted = m_loader.LoadReduced(Save(QStringLiteral("extra.jpg"), extraneous), PreviewMax);
    EXPECT_EQ(MaxChannelDifference(accepted.thumbnail->ToQImage(), reference.thumbnail->ToQImage()), 0);

    const struct
    {
        QString path;
        const char* says;
    } refused[] = {
        {Save(QStringLiteral("cortada.jpg"), jpeg.left(jpeg.size() * 2 / 3)), "«cortada.jpg» está dañada"},
        // The rows the thumbnail reads are all there; the file is still not whole.
        {Save(QStringLiteral("sin-fin.jpg"), jpeg.left(jpeg.size() - 2)), "«sin-fin.jpg» está dañada"},
        {Save(QStringLiteral("cabecera.jpg"), jpeg.left(40)), "«cabecera.jpg» está dañada"},
        {Save(QStringLiteral("marca.jpg"), badCode), "«marca.jpg» está dañada"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        EXPECT_TRUE(RefusalOf(c.path).contains(QString::fromUtf8(c.says))) << RefusalOf(c.path).toStdString();
    }
}

TEST_F(StripDecodeTest, TheRefusalNamesTheLimitThatApplies)
{
    const QByteArray jpeg = EncodeJpeg(PhotoLike(64, 48), 90);
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"baseline, read in strips",
         WithClaimedSize(jpeg, 40000, 30000),
         "(40000 × 30000 píxeles). El programa admite fotos JPEG de hasta 1000 megapíxeles"},
        {"progressive, decoded whole",
         WithClaimedSize(EncodeJpeg(PhotoLike(64, 48), 90, TJSAMP_420, TJFLAG_PROGRESSIVE), 20000, 15000),
         "(20000 × 15000 píxeles). El programa admite imágenes de este tipo de hasta 250 megapíxeles"},
        // Not progressive, but its scans hold every coefficient of the picture at once, as a progressive one does.
        {"baseline in several scans, decoded whole",
         WithClaimedSize(EncodeJpegInScans(PhotoLike(64, 48)), 20000, 15000),
         "(20000 × 15000 píxeles). El programa admite imágenes de este tipo de hasta 250 megapíxeles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString says = RefusalOf(Save(QStringLiteral("enorme.jpg"), c.bytes));
        EXPECT_TRUE(says.contains(QString::fromUtf8(c.says))) << says.toStdString();
    }
    // Within the budget of strips, a claimed size the data cannot fill is damage, found without the memory of it.
    const QString says = RefusalOf(Save(QStringLiteral("hueca.jpg"), WithClaimedSize(jpeg, 20000, 15000)));
    EXPECT_TRUE(says.contains(QStringLiteral("está dañada"))) << says.toStdString();
}

TEST_F(StripDecodeTest, OnlyAJpegOfOneScanHasTheBudgetOfStrips)
{
    // A whole-picture budget of 1 megapixel, 16 for strips: a 3-megapixel picture in one scan is read in strips;
    // in several scans the decoder holds all of it, so it is held to the smaller budget before any decoding.
    PictureFileLoader loader(1'000'000, 16'000'000);
    const QImage photo = PhotoLike(2000, 1500, 3);
    const ReducedPicture strips = loader.LoadReduced(Save(QStringLiteral("una.jpg"), EncodeJpeg(photo, 90)), PreviewMax);
    EXPECT_EQ(strips.size, QSize(2000, 1500));
    try {
        (void)loader.LoadReduced(Save(QStringLiteral("varias.jpg"), EncodeJpegInScans(photo)), PreviewMax);
        ADD_FAILURE() << "a JPEG in several scans over the whole-picture budget was read";
    } catch (const RaisedError& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("imágenes de este tipo de hasta 1 megapíxeles")))
            << error.description().toStdString();
    }
}
