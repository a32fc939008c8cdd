/*
 * Checks PictureFileLoader against references: the same bytes decoded by TurboJPEG or by Qt, or
 * the source picture itself. Each test encodes a small picture, saves it in a temporary directory,
 * loads it and compares the pixels within a tolerance, 0 where an exact match is expected. The
 * later tests cover refusals, matching the message shown to the user, and the exact limit of the
 * pixel budget.
 */
#include "PictureFileLoader.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

class PictureFileLoaderTest : public testing::Test
{
protected:
    QString Save(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        WriteFile(path, bytes);
        return path;
    }
    // The format is passed explicitly, so a PNG can be saved under a .jpg name.
    QString SaveImage(const QString& name, const QImage& image, const char* format)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    QTemporaryDir m_dir;
    PictureFileLoader m_loader;
};

// What Qt makes of the same bytes, orientation applied: the reference for the fast path.
QImage ReadWithQt(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

TEST_F(PictureFileLoaderTest, DecodesAJpegExactlyAsTheDecoderDoes)
{
    for (int subsampling : {TJSAMP_420, TJSAMP_444, TJSAMP_422}) {
        SCOPED_TRACE(subsampling);
        // The odd size is deliberate work for the edges: 67 by 45 leaves partial blocks, and 201
        // bytes a row needs padding.
        const QByteArray jpeg = EncodeJpeg(PhotoLike(67, 45), 90, subsampling);
        const cDIBSection picture = m_loader.LoadPicture(Save(QStringLiteral("auto.jpg"), jpeg));
        EXPECT_EQ(MaxChannelDifference(picture.ToQImage(), DecodeJpeg(jpeg)), 0);
    }
}

TEST_F(PictureFileLoaderTest, TurnsThePictureUprightAsTheCameraRecorded)
{
    const QByteArray plain = EncodeJpeg(PhotoLike(48, 32), 95);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QByteArray jpeg = WithExifOrientation(plain, orientation);
        const QImage expected = ReadWithQt(jpeg);
        // Orientations 5 to 8 include a quarter turn, so width and height swap. Checking this
        // first ensures the reference itself was turned.
        ASSERT_EQ(expected.size(), orientation >= 5 ? QSize(32, 48) : QSize(48, 32));

        const cDIBSection picture = m_loader.LoadPicture(Save(QStringLiteral("movil.jpg"), jpeg));
        EXPECT_EQ(picture.Width(), expected.width());
        EXPECT_EQ(picture.Height(), expected.height());
        // A small tolerance, as the reference comes through Qt's own JPEG reading rather than the
        // same calls.
        EXPECT_LE(MaxChannelDifference(picture.ToQImage(), expected), 2);
    }
}

TEST_F(PictureFileLoaderTest, APhoneHeldUprightGivesAnUprightPicture)
{
    // Orientation 6: the sensor's picture must turn a quarter clockwise, so its top-left (red) ends top-right.
    const QByteArray jpeg = WithExifOrientation(EncodeJpeg(Quadrants(64, 32), 95, TJSAMP_444), 6);
    const QImage upright = m_loader.LoadPicture(Save(QStringLiteral("retrato.jpg"), jpeg)).ToQImage();
    ASSERT_EQ(upright.size(), QSize(32, 64));
    // The turned picture has quadrants 16 wide and 32 high, so (24, 16) is the middle of the top
    // right one and (8, 48) that of the bottom left, where white must land.
    const QColor topRight = upright.pixelColor(24, 16);
    EXPECT_GT(topRight.red(), 240);
    EXPECT_LT(topRight.green(), 15);
    EXPECT_LT(topRight.blue(), 15);
    const QColor bottomLeft = upright.pixelColor(8, 48);
    EXPECT_GT(bottomLeft.red(), 240);
    EXPECT_GT(bottomLeft.green(), 240);
    EXPECT_GT(bottomLeft.blue(), 240);
}

TEST_F(PictureFileLoaderTest, ReadsOtherKindsOfPicturesWhateverTheirName)
{
    const QImage photo = PhotoLike(40, 30);
    const QImage quadrants = Quadrants(32, 32);
    const struct
    {
        const char* what;
        QString path;
        QImage expected;
        int tolerance;
    } cases[] = {
        {"PNG named .jpg", SaveImage(QStringLiteral("png.jpg"), photo, "PNG"), photo, 0},
        {"BMP", SaveImage(QStringLiteral("foto.bmp"), photo, "BMP"), photo, 0},
        {"grayscale JPEG",
         Save(QStringLiteral("gris.jpg"), EncodeJpeg(photo, 90, TJSAMP_GRAY, 0, TJPF_GRAY)),
         DecodeJpeg(EncodeJpeg(photo, 90, TJSAMP_GRAY, 0, TJPF_GRAY)),
         0},
        {"progressive JPEG",
         Save(QStringLiteral("progresiva.jpg"), EncodeJpeg(photo, 90, TJSAMP_420, TJFLAG_PROGRESSIVE)),
         DecodeJpeg(EncodeJpeg(photo, 90, TJSAMP_420, TJFLAG_PROGRESSIVE)),
         0},
        {"CMYK JPEG",
         Save(QStringLiteral("cmyk.jpg"), EncodeJpeg(quadrants, 95, TJSAMP_444, 0, TJPF_CMYK)),
         quadrants,
         24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cDIBSection picture = m_loader.LoadPicture(c.path);
        EXPECT_LE(MaxChannelDifference(picture.ToQImage(), c.expected), c.tolerance);
    }
}

TEST_F(PictureFileLoaderTest, RefusesWhatIsNotAGoodPictureWithAClearMessage)
{
    const QByteArray jpeg = EncodeJpeg(PhotoLike(64, 48), 90);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("carpeta.jpg")));
    const struct
    {
        QString path;
        const char* says;
    } cases[] = {
        {m_dir.filePath(QStringLiteral("no-existe.jpg")), "No se encontró el archivo «no-existe.jpg»"},
        {m_dir.filePath(QStringLiteral("carpeta.jpg")), "«carpeta.jpg» no es una imagen"},
        {Save(QStringLiteral("vacio.jpg"), {}), "El archivo «vacio.jpg» está vacío"},
        {Save(QStringLiteral("texto.jpg"), "Esto es un texto, no una foto.\n"), "«texto.jpg» no es una imagen"},
        {Save(QStringLiteral("cortada.jpg"), jpeg.left(jpeg.size() * 2 / 3)), "«cortada.jpg» está dañada"},
        {Save(QStringLiteral("cabecera.jpg"), jpeg.left(40)), "«cabecera.jpg» está dañada"},
        {Save(QStringLiteral("enorme.jpg"), WithClaimedSize(jpeg, 60000, 60000)),
         "«enorme.jpg» es demasiado grande (60000 × 60000 píxeles)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            (void)m_loader.LoadPicture(c.path);
            ADD_FAILURE() << "no error raised";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.number(), PictureLoader::InvalidPicture);
            // Only part of the message is matched, so the text around it may change.
            EXPECT_TRUE(error.description().contains(QString::fromUtf8(c.says))) << error.description().toStdString();
        }
    }
}

TEST_F(PictureFileLoaderTest, RefusesPicturesOverThePixelBudgetOfEveryKind)
{
    // The budget is 3071 pixels, one fewer than the 3072 of the picture.
    const PictureFileLoader small(64 * 48 - 1);
    const QImage photo = PhotoLike(64, 48);
    for (const QString& path : {Save(QStringLiteral("a.jpg"), EncodeJpeg(photo)),
                                SaveImage(QStringLiteral("a.png"), photo, "PNG"),
                                Save(QStringLiteral("cmyk.jpg"), EncodeJpeg(photo, 90, TJSAMP_444, 0, TJPF_CMYK))}) {
        SCOPED_TRACE(path.toStdString());
        try {
            // LoadPicture is not const, so a copy of the const loader is used.
            PictureFileLoader(small).LoadPicture(path);
            ADD_FAILURE() << "no error raised";
        } catch (const RaisedError& error) {
            EXPECT_TRUE(error.description().contains(QStringLiteral("demasiado grande (64 × 48 píxeles)")))
                << error.description().toStdString();
        }
        // A budget of exactly 3072 must let the same file through: the limit is inclusive.
        EXPECT_EQ(PictureFileLoader(64 * 48).LoadPicture(path).Width(), 64);
    }
}
