/*
 * Exercises SaveDIBToJPEG by writing real files into a temporary folder and looking at what lands
 * there. Test images are turned into a cDIBSection by Dib, saved, then read back and decoded, or
 * inspected through StatOf and FolderEntries. The first tests cover the picture itself:
 * orientation, rows, colour sampling and quality. The later ones cover the file around it: times,
 * permissions, links and what survives a failed save.
 */
#include "mIntelJPEGLibrary.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"
#include "cDIBSection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace PhotoFixtures;

namespace {

// Gentle slopes in both directions, so the encoder's loss stays small, while a flip, a
// skewed row or a swapped channel shows as a large difference.
QImage Gradient(int width, int height)
{
    // Heights up to 54 keep green within a byte: row 53 gives 40 + 53 * 4 = 252, while row 54
    // would wrap.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red climbs by at most 100 whatever the width: at width 186 the last column gives 60
            // + 185 * 100 / 186 = 159. Below 100 columns the divisor stays 100, so a narrow image
            // keeps a slope of one step per pixel instead of a steep one.
            image.setPixel(x, y, qRgb(60 + x * 100 / std::max(width, 100), 40 + y * 4, 120));
        }
    }
    return image;
}

cDIBSection Dib(const QImage& image)
{
    cDIBSection dib;
    dib.CreateFromPicture(image);
    return dib;
}

struct stat StatOf(const QString& path)
{
    // Zeroed so that a failed lstat hands back mode 0, which matches no expected permissions or
    // file type.
    struct stat st = {};
    // lstat describes a link itself, not its target, which the link test depends on. The check is
    // an EXPECT because an ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Each test gets a fixture of its own, so it starts with an empty folder, which is removed when
// the fixture is destroyed.
class SaveDIBToJPEGTest : public testing::Test
{
protected:
    // Only joins the name to the folder; nothing is created, so a test can also name paths that
    // don't exist.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SaveDIBToJPEGTest, WritesTheImageUprightWhateverItsRowPadding)
{
    // Widths whose rows carry 0, 1, 2 and 3 padding bytes.
    for (int width : {4, 5, 186, 7}) {
        // Rows are padded to multiples of four bytes: 186 pixels take 558 bytes and need 2 more, 7
        // pixels take 21 and need 3.
        SCOPED_TRACE(width);
        const QImage picture = Gradient(width, 40);
        const QString path = Path(QStringLiteral("w%1.jpg").arg(width));
        EXPECT_TRUE(SaveDIBToJPEG(Dib(picture), path, 95));

        const QImage decoded = DecodeJpeg(ReadFile(path));
        // Fatal, because comparing pixels makes sense only for images of equal size.
        ASSERT_EQ(decoded.size(), picture.size());
        // The limit leaves room for encoding loss but not for layout mistakes: swapping red and
        // blue changes the first column by 60, and a vertical flip changes the top row's green
        // from 40 to 196.
        EXPECT_LE(MaxChannelDifference(decoded, picture), 12);
    }
}

TEST_F(SaveDIBToJPEGTest, WritesABaselineFileWithHalvedChroma)
{
    const QString path = Path(QStringLiteral("photo.jpg"));
    SaveDIBToJPEG(Dib(PhotoLike(64, 48)), path, 90);
    const QByteArray jpeg = ReadFile(path);
    // Inside compressed scan data a 0xFF byte is followed by a stuffed zero, so image content
    // there can't pass for a frame marker.
    EXPECT_TRUE(jpeg.contains(QByteArray("\xFF\xC0", 2)));  // baseline frame
    EXPECT_FALSE(jpeg.contains(QByteArray("\xFF\xC2", 2))); // no progressive frame

    tjhandle decoder = tjInitDecompress();
    // Subsampling starts at a value other than TJSAMP_420, so a header call that leaves it alone
    // can't satisfy the last check.
    int width = 0, height = 0, subsampling = -1, colorspace = -1;
    EXPECT_EQ(tjDecompressHeader3(decoder,
                                  reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                  static_cast<unsigned long>(jpeg.size()),
                                  &width,
                                  &height,
                                  &subsampling,
                                  &colorspace),
              0);
    // Reached even when the header check fails, since EXPECT_EQ carries on; an ASSERT there would
    // leak the decoder.
    tjDestroy(decoder);
    EXPECT_EQ(subsampling, TJSAMP_420);
}

TEST_F(SaveDIBToJPEGTest, HandsTheQualityToTheEncoder)
{
    const cDIBSection dib = Dib(PhotoLike(200, 150));
    qint64 previous = 0;
    for (int quality : {10, 50, 90, 100}) {
        SCOPED_TRACE(quality);
        const QString path = Path(QStringLiteral("q%1.jpg").arg(quality));
        SaveDIBToJPEG(dib, path, quality);
        const qint64 size = QFileInfo(path).size();
        // Strictly larger each time, so a quality that was ignored or clamped would fail. Starting
        // from 0 also catches a missing file, whose size QFileInfo reports as 0.
        EXPECT_GT(size, previous);
        previous = size;
    }
}

TEST_F(SaveDIBToJPEGTest, AReplacedFileHandsOnItsTimesAndPermissions)
{
    const QString path = Path(QStringLiteral("auto1.JPG"));
    WriteFile(path, "old content");
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chmod(native.constData(), 0640), 0);
    // Access time first, then modification time, as utimensat expects. The two differ in seconds
    // and nanoseconds, so swapped or rounded values show up.
    const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, 0), 0);

    EXPECT_TRUE(SaveDIBToJPEG(Dib(PhotoLike(30, 20)), path, 90));

    const struct stat st = StatOf(path); // before reading it moves the access time
    EXPECT_EQ(DecodeJpeg(ReadFile(path)).size(), QSize(30, 20));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, times[0].tv_nsec);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    // The replaced photo must be the only entry, so a leftover working file listed here fails the
    // test.
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("auto1.JPG")});
}

TEST_F(SaveDIBToJPEGTest, ANewFileGetsTheFileSystemsTimesAndPermissions)
{
    // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const time_t before = ::time(nullptr);
    const QString path = Path(QStringLiteral("new.jpg"));

    SaveDIBToJPEG(Dib(PhotoLike(30, 20)), path, 90);

    const struct stat st = StatOf(path);
    // With a mask of 022 this expects 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    // One second of slack, as the file's stamp may come from a clock slightly behind the one read
    // above.
    EXPECT_GE(st.st_mtim.tv_sec, before - 1);
    EXPECT_EQ(FolderEntries(m_dir.path()), QStringList{QStringLiteral("new.jpg")});
}

TEST_F(SaveDIBToJPEGTest, ReplacesALinkInsteadOfWritingThroughIt)
{
    const QString outside = Path(QStringLiteral("outside.txt"));
    WriteFile(outside, "not a photo");
    const QString link = Path(QStringLiteral("link.jpg"));
    ASSERT_TRUE(QFile::link(outside, link));

    SaveDIBToJPEG(Dib(PhotoLike(10, 10)), link, 90);

    EXPECT_EQ(ReadFile(outside), QByteArray("not a photo"));
    // Holds only if the link was replaced by a real file, because StatOf doesn't follow links.
    EXPECT_TRUE(S_ISREG(StatOf(link).st_mode));
}

TEST_F(SaveDIBToJPEGTest, FailuresRaise26001WithTheCodeAndLeaveTheFolderAsItWas)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg")));
    WriteFile(Path(QStringLiteral("plain")), "a file, not a folder");
    WriteFile(Path(QStringLiteral("kept.jpg")), "old photo");
    WriteFile(Path(QStringLiteral("locked.jpg")), "read-only photo");
    ASSERT_EQ(::chmod(QFile::encodeName(Path(QStringLiteral("locked.jpg"))).constData(), 0444), 0);
    // Taken after all the fixtures are in place, so any later difference comes from a save.
    const QStringList before = FolderEntries(m_dir.path());

    const cDIBSection image = Dib(PhotoLike(16, 16));
    const cDIBSection empty;
    const struct
    {
        QString name;
        // A reference, so both sections must outlive the table; they are declared before it.
        const cDIBSection& dib;
        int quality;
        const char* description;
    } cases[] = {
        {QStringLiteral("missing/x.jpg"), image, 90, "Failed to save to JPG 2"}, // ENOENT
        {QStringLiteral("plain/x.jpg"), image, 90, "Failed to save to JPG 20"},  // ENOTDIR
        {QStringLiteral("folder.jpg"), image, 90, "Failed to save to JPG 21"},   // EISDIR
        {QStringLiteral("locked.jpg"), image, 90, "Failed to save to JPG 13"},   // EACCES: made read-only, any user
        {QStringLiteral("kept.jpg"), empty, 90, "Failed to save to JPG -1"},     // nothing to encode
        {QStringLiteral("kept.jpg"), image, 101, "Failed to save to JPG -1"},    // quality out of the encoder's range
        // EINVAL: the system would stop reading the path at the NUL
        {QStringLiteral("kept.jpg") + QChar(u'\0') + QStringLiteral("/../plain"),
         image,
         90,
         "Failed to save to JPG 22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        try {
            SaveDIBToJPEG(c.dib, Path(c.name), c.quality);
            // Reached only when the save returns without throwing.
            ADD_FAILURE() << "no error raised";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.number(), 26001);
            EXPECT_EQ(error.source(), QStringLiteral("photo_tests.mIntelJPEGLibrary"));
            EXPECT_EQ(error.description(), QString::fromUtf8(c.description));
        }
        // Checked after each case, so damage is reported under the trace of the case that caused
        // it.
        EXPECT_EQ(FolderEntries(m_dir.path()), before);
        EXPECT_EQ(ReadFile(Path(QStringLiteral("kept.jpg"))), QByteArray("old photo"));
        EXPECT_EQ(ReadFile(Path(QStringLiteral("locked.jpg"))), QByteArray("read-only photo"));
    }
}
