// Pictures from phones and editors other than JPEG: HEIC through libheif, the rest through Qt's plugins.
#include "HeifGrid.h"
#include "PictureFileLoader.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"

#include <QColor>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

class PictureFormatsTest : public testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString RefusalOf(const QString& path)
    {
        try {
            (void)m_loader.LoadReduced(path, QSize(440, 440));
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.number(), PictureLoader::InvalidPicture);
            return error.description();
        }
        return {};
    }

    QTemporaryDir m_dir;
    PictureFileLoader m_loader;
};

// The CRC of a PNG chunk (type and data), so that a header changed on purpose still reads.
quint32 PngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// An uncompressed 8-bit CMYK TIFF, little-endian, in one strip: cyan above, yellow below.
QByteArray CmykTiff(int width, int height)
{
    QByteArray tiff("II*\0", 4);
    const auto put = [&tiff](quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            tiff.append(char((value >> (8 * i)) & 0xFF));
        }
    };
    const quint32 ifd = 8;
    const int entries = 10;
    const quint32 bitsAt = ifd + 2 + 12 * entries + 4;
    const quint32 pixelsAt = bitsAt + 8;
    const quint32 bytes = quint32(width) * height * 4;
    put(ifd, 4);
    put(entries, 2);
    const auto entry = [&put](quint32 tag, quint32 type, quint32 count, quint32 value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        put(value, 4);
    };
    entry(256, 3, 1, quint32(width));
    entry(257, 3, 1, quint32(height));
    entry(258, 3, 4, bitsAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, 5); // separated: inks
    entry(273, 4, 1, pixelsAt);
    entry(277, 3, 1, 4);
    entry(278, 3, 1, quint32(height));
    entry(279, 4, 1, bytes);
    entry(284, 3, 1, 1);
    put(0, 4); // no further image
    for (int i = 0; i < 4; ++i) {
        put(8, 2);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool top = y < height / 2;
            tiff.append(char(top ? 255 : 0)).append(char(0)).append(char(top ? 0 : 255)).append(char(0));
        }
    }
    return tiff;
}

bool Near(const QColor& colour, int r, int g, int b)
{
    return std::abs(colour.red() - r) < 40 && std::abs(colour.green() - g) < 40 && std::abs(colour.blue() - b) < 40;
}

} // namespace

TEST_F(PictureFormatsTest, HeicIsReadUprightFromItsPrimaryImage)
{
    // Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
    const struct
    {
        int orientation;
        QSize size;
        QPoint red; // where the stored top-left quadrant ends up
    } cases[] = {
        {1, {64, 32}, {8, 8}},
        {3, {64, 32}, {56, 24}},
        {6, {32, 64}, {24, 8}},
        {8, {32, 64}, {8, 56}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString path = Path(QStringLiteral("IMG_%1.HEIC").arg(c.orientation));
        // A second, differently sized image stored first: the primary one is what counts.
        WriteHeic(path, Quadrants(64, 32), c.orientation, PhotoLike(40, 40));
        const QImage upright = m_loader.LoadPicture(path).ToQImage();
        ASSERT_EQ(upright.size(), c.size);
        EXPECT_TRUE(Near(upright.pixelColor(c.red), 255, 0, 0)) << upright.pixelColor(c.red).name().toStdString();

        const ReducedPicture reduced = m_loader.LoadReduced(path, QSize(440, 440));
        EXPECT_EQ(reduced.size, c.size);
        EXPECT_EQ(reduced.thumbnail->Width(), c.size.width() > c.size.height() ? 186 : 67);
    }
}

TEST_F(PictureFormatsTest, QtsPluginsReadWebpTiffPngAndBmp)
{
    const QImage photo = PhotoLike(60, 40);
    QImage deep = photo.convertToFormat(QImage::Format_RGBA64);
    const struct
    {
        const char* name;
        QImage image;
        const char* format;
        int tolerance;
    } cases[] = {
        {"foto.webp", photo, "WEBP", 0}, // quality 100: lossless
        {"foto.tif", photo, "TIFF", 0},
        {"foto16.png", deep, "PNG", 0},
        {"foto.bmp", photo, "BMP", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImageWriter writer(Path(QString::fromUtf8(c.name)), c.format);
        writer.setQuality(100);
        ASSERT_TRUE(writer.write(c.image)) << writer.errorString().toStdString();
        const cDIBSection picture = m_loader.LoadPicture(Path(QString::fromUtf8(c.name)));
        EXPECT_LE(MaxChannelDifference(picture.ToQImage(), photo), c.tolerance);
    }
}

TEST_F(PictureFormatsTest, BadPicturesOfEveryKindGiveAClearMessage)
{
    WriteHeic(Path(QStringLiteral("entera.heic")), PhotoLike(64, 48));
    const QByteArray heic = ReadFile(Path(QStringLiteral("entera.heic")));
    WriteFile(Path(QStringLiteral("cortada.heic")), heic.left(heic.size() * 3 / 4));
    WriteFile(Path(QStringLiteral("cabecera.heic")), heic.left(40));
    ASSERT_TRUE(QImage(1, 2000, QImage::Format_RGB32).save(Path(QStringLiteral("hilo.png")), "PNG"));
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(Path(QStringLiteral("gigante.png")), "PNG"));
    // Its header claims 100000 x 100000: the width and height are the first fields of IHDR.
    QByteArray giant = ReadFile(Path(QStringLiteral("gigante.png")));
    const qsizetype ihdr = giant.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    const char size[] = {0, 1, char(0x86), char(0xA0)}; // 100000
    giant.replace(ihdr + 4, 4, size, 4);
    giant.replace(ihdr + 8, 4, size, 4);
    const quint32 crc = PngCrc(giant.mid(ihdr, 4 + 13));
    const char crcBytes[] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    giant.replace(ihdr + 4 + 13, 4, crcBytes, 4);
    WriteFile(Path(QStringLiteral("gigante.png")), giant);
    ASSERT_TRUE(QImage(5, 1, QImage::Format_RGB32).save(Path(QStringLiteral("raya.png")), "PNG"));
    ASSERT_TRUE(QImage(1, 1, QImage::Format_RGB32).save(Path(QStringLiteral("punto.png")), "PNG"));
    // A small HEIC whose size box claims 40000 x 2000: well inside the budget, beyond libheif's limit on a side.
    QByteArray wide = heic;
    const qsizetype ispe = wide.indexOf("ispe");
    ASSERT_GT(ispe, 0);
    wide.replace(ispe + 8, 8, QByteArray::fromHex("00009c40000007d0"));
    WriteFile(Path(QStringLiteral("ancha.heic")), wide);

    const struct
    {
        const char* name;
        const char* says;
    } cases[] = {
        {"cortada.heic", "«cortada.heic» está dañada"},
        {"cabecera.heic", "«cabecera.heic»"},
        {"hilo.png", "«hilo.png» mide 1 × 2000 píxeles: es demasiado estrecha"},
        {"raya.png", "«raya.png» mide 5 × 1 píxeles: es demasiado baja"},
        {"punto.png", "«punto.png» mide 1 × 1 píxeles: es demasiado pequeña"},
        {"ancha.heic", "«ancha.heic» es más grande de lo que el decodificador sabe abrir, o está dañada"},
        {"gigante.png", "«gigante.png» es demasiado grande (100000 × 100000 píxeles)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString says = RefusalOf(Path(QString::fromUtf8(c.name)));
        EXPECT_TRUE(says.contains(QString::fromUtf8(c.says))) << says.toStdString();
    }
}

TEST_F(PictureFormatsTest, AnAnimationGivesItsFirstFrameAndACmykTiffSaysWhyNot)
{
    // Red, then blue.
    const QString animation = QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/animada.webp");
    const QImage picture = m_loader.LoadPicture(animation).ToQImage();
    ASSERT_EQ(picture.size(), QSize(32, 24));
    EXPECT_TRUE(Near(picture.pixelColor(16, 12), 255, 0, 0)) << picture.pixelColor(16, 12).name().toStdString();
    EXPECT_EQ(m_loader.LoadReduced(animation, QSize(440, 440)).thumbnail->Width(), 179);

    // 16 bits a sample: a CMYK kind Qt's reader cannot turn into screen colours.
    const QString says = RefusalOf(QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/cmyk.tif"));
    EXPECT_TRUE(says.contains(QStringLiteral("«cmyk.tif» es un TIFF en colores de imprenta (CMYK)"))) << says.toStdString();

    // 8 bits a sample reads; the same file cut short is damaged, not of an unknown kind.
    const QByteArray tiff = CmykTiff(32, 24);
    WriteFile(Path(QStringLiteral("tinta.tif")), tiff);
    const QImage inks = m_loader.LoadPicture(Path(QStringLiteral("tinta.tif"))).ToQImage();
    ASSERT_EQ(inks.size(), QSize(32, 24));
    EXPECT_TRUE(Near(inks.pixelColor(16, 4), 0, 255, 255)) << inks.pixelColor(16, 4).name().toStdString();
    EXPECT_TRUE(Near(inks.pixelColor(16, 20), 255, 255, 0)) << inks.pixelColor(16, 20).name().toStdString();
    WriteFile(Path(QStringLiteral("tinta-cortada.tif")), tiff.left(tiff.size() - 32 * 24 * 2));
    const QString cutSays = RefusalOf(Path(QStringLiteral("tinta-cortada.tif")));
    EXPECT_TRUE(cutSays.contains(QStringLiteral("«tinta-cortada.tif» está dañada"))) << cutSays.toStdString();
}

namespace {

// A HEIF grid declares its whole size apart from the size it reports: libheif makes the whole
// picture at the declared size before it decodes a tile, so that size must fit the budget too.
TEST_F(PictureFormatsTest, AGridHeicIsHeldToTheSizeItDeclares)
{
    const QString grid = QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/rejilla.heic");
    // The same small file with a declaration of 28009 x 28005 while its ispe still says 24 x 16.
    const QString huge = QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/rejilla-enorme.heic");
    const auto scan = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return HeifGrid::Read(file.readAll());
    };
    const HeifGrid::Scan small = scan(grid);
    EXPECT_FALSE(small.unreadable);
    EXPECT_FALSE(small.uncovered); // one 64 x 64 tile
    EXPECT_EQ(small.width, 24u);
    EXPECT_EQ(small.height, 16u);
    EXPECT_EQ(m_loader.LoadPicture(grid).ToQImage().size(), QSize(24, 16));

    const HeifGrid::Scan large = scan(huge);
    EXPECT_EQ(large.width, 28009u);
    EXPECT_EQ(large.height, 28005u);
    const QString says = RefusalOf(huge);
    EXPECT_TRUE(says.contains(QStringLiteral("es demasiado grande (28009 × 28005 píxeles)"))) << says.toStdString();

    // A declaration in 32-bit fields near their largest: the pixel count is still compared right.
    const QString widest = QStringLiteral(TESMAR_TEST_DATA_DIR "/photo/rejilla-4g.heic");
    const HeifGrid::Scan wide = scan(widest);
    EXPECT_EQ(quint64(wide.width) * wide.height, quint64(4294911703u) * 4189000480u);
    const QString wideSays = RefusalOf(widest);
    EXPECT_TRUE(wideSays.contains(QStringLiteral("es demasiado grande"))) << wideSays.toStdString();

    // Declared taller than its one tile: libheif would leave the rest as the memory held it.
    QFile file(grid);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QByteArray tall = bytes;
    const qsizetype declaration = tall.indexOf("idat") + 4;
    ASSERT_EQ(tall.mid(declaration, 8), QByteArray::fromHex("0000000000180010"));
    tall[declaration + 6] = 2; // 24 x 528
    WriteFile(Path(QStringLiteral("alta.heic")), tall);
    EXPECT_TRUE(HeifGrid::Read(tall).uncovered);
    const QString tallSays = RefusalOf(Path(QStringLiteral("alta.heic")));
    EXPECT_TRUE(tallSays.contains(QStringLiteral("«alta.heic» está dañada"))) << tallSays.toStdString();

    // The tile's size box claims 64 x 128 while its coded picture holds 64 x 64: a grid 24 x 100 looks
    // covered by the claim, but libheif would paint only its top 64 rows.
    QByteArray shortTile = bytes;
    const qsizetype tileSize = shortTile.indexOf(QByteArray::fromHex("69737065000000000000004000000040"));
    ASSERT_GT(tileSize, 0);
    shortTile[tileSize + 15] = char(0x80);
    shortTile[declaration + 7] = char(100);
    WriteFile(Path(QStringLiteral("corta.heic")), shortTile);
    EXPECT_TRUE(HeifGrid::Read(shortTile).uncovered);
    const QString shortSays = RefusalOf(Path(QStringLiteral("corta.heic")));
    EXPECT_TRUE(shortSays.contains(QStringLiteral("«corta.heic» está dañada"))) << shortSays.toStdString();
    // What the tile decodes to is read exactly: a grid of its 64 rows is covered whatever the claim, one more row is not.
    const struct
    {
        const QByteArray* file;
        int height;
        bool uncovered;
    } edges[] = {{&bytes, 64, false}, {&bytes, 65, true}, {&shortTile, 64, false}, {&shortTile, 65, true}};
    for (const auto& edge : edges) {
        QByteArray sized = *edge.file;
        sized[declaration + 5] = 64;
        sized[declaration + 7] = char(edge.height);
        EXPECT_EQ(HeifGrid::Read(sized).uncovered, edge.uncovered) << edge.height;
    }

    // Its tiles referred from an item that does not exist: the grid has none, and is damage.
    QByteArray orphan = bytes;
    const qsizetype dimg = orphan.indexOf("dimg") + 4;
    ASSERT_EQ(orphan.mid(dimg, 2), QByteArray::fromHex("0002"));
    orphan[dimg + 1] = char(0xd7);
    EXPECT_TRUE(HeifGrid::Read(orphan).unreadable);

    // Cut anywhere in its boxes, the declaration is read or the file is refused; never a crash.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        const HeifGrid::Scan cut = HeifGrid::Read(bytes.left(size));
        EXPECT_TRUE(cut.unreadable || cut.width == 0 || (cut.width == 24 && cut.height == 16)) << size;
    }
}

} // namespace

namespace {

// A picture cut short shows black where its data is missing, never what the memory held.
TEST_F(PictureFormatsTest, ACutPictureIsBlackWhereItsDataIsMissing)
{
    QImage red(16, 16, QImage::Format_RGB888);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Path(QStringLiteral("entera.bmp")), "BMP"));
    const QByteArray bmp = ReadFile(Path(QStringLiteral("entera.bmp")));
    // Rows go bottom up: half the pixel data leaves the top half without data.
    WriteFile(Path(QStringLiteral("cortada.bmp")), bmp.left(bmp.size() - 16 * 16 * 3 / 2));
    QImage picture;
    try {
        picture = m_loader.LoadPicture(Path(QStringLiteral("cortada.bmp"))).ToQImage();
    } catch (const RaisedError&) {
        return; // refused as damaged: nothing shown at all is as good
    }
    ASSERT_EQ(picture.size(), QSize(16, 16));
    EXPECT_TRUE(Near(picture.pixelColor(8, 12), 255, 0, 0)) << picture.pixelColor(8, 12).name().toStdString();
    EXPECT_TRUE(Near(picture.pixelColor(8, 2), 0, 0, 0)) << picture.pixelColor(8, 2).name().toStdString();
}

} // namespace
