/*
 * Pins down the memory layout of cDIBSection and the exact arithmetic of its Resample. Pictures go
 * in through CreateFromPicture or as raw bytes written to the buffer, and the results are read
 * back as raw rows, so that row order, channel order and rounding all show. Row 0 is the bottom
 * row of the picture, pixels are stored blue, green, red, and rows are padded to a multiple of
 * four bytes. The resampling tests compare exact bytes or a digest of them, with no tolerance, so
 * a change in the order or precision of the calculation fails here.
 */
#include "cDIBSection.h"

#include "PhotoFixtures.h"
#include "RaisedError.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// Memory rows given bottom-up, as they lie in the buffer, three bytes a pixel.
cDIBSection FromMemoryRows(int width, const std::vector<std::vector<uchar>>& rows)
{
    cDIBSection dib;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(dib.Create(width, static_cast<int>(rows.size())));
    for (size_t r = 0; r < rows.size(); ++r) {
        // Rows are placed by the padded row length, not by 3 x width. A row given here must hold 3
        // x width bytes; a longer one would run into the padding or the next row.
        std::memcpy(dib.DIBSectionBitsPtr() + r * dib.BytesPerScanLine(), rows[r].data(), rows[r].size());
    }
    return dib;
}

std::vector<uchar> MemoryRow(const cDIBSection& dib, int r)
{
    // The offset is worked out in 64 bits, so it cannot overflow an int in a large picture.
    const uchar* row = dib.DIBSectionBitsPtr() + static_cast<qint64>(r) * dib.BytesPerScanLine();
    // Builds the vector from a pair of pointers, copying the pixels and leaving out the padding at
    // the end of the row.
    return {row, row + 3 * dib.Width()};
}

// Digests the pixel bytes from the bottom row up, without padding. The product wraps at 32 bits,
// as unsigned arithmetic does. Each step is reversible, so two pictures of one size that differ in
// a single byte cannot share a digest.
quint32 Fnv1a(const cDIBSection& dib)
{
    quint32 hash = 2166136261u;
    for (int r = 0; r < dib.Height(); ++r) {
        for (uchar b : MemoryRow(dib, r)) {
            hash = (hash ^ b) * 16777619u;
        }
    }
    return hash;
}

} // namespace

TEST(cDIBSection, RowsAreThreeBytesAPixelRoundedUpToFour)
{
    // 5 pixels take 15 bytes, rounded up to 16; 186 take 558, rounded up to 560; 4 take 12 and
    // need no padding.
    const struct
    {
        int width;
        int bytes;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {186, 560}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        cDIBSection dib;
        ASSERT_TRUE(dib.Create(c.width, 2));
        EXPECT_EQ(dib.BytesPerScanLine(), c.bytes);
    }
}

TEST(cDIBSection, HoldsAZeroedImageFromCreateToClearUpAndKeepsItsSize)
{
    cDIBSection dib;
    EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);

    // A small image and one large enough for the memory of its own that photos get.
    for (const QSize size : {QSize(5, 3), QSize(1500, 1000)}) {
        SCOPED_TRACE(size.width());
        // In the second round this is the object moved from in the first, so Create must also work
        // on one that has given its image away.
        ASSERT_TRUE(dib.Create(size.width(), size.height()));
        ASSERT_NE(dib.DIBSectionBitsPtr(), nullptr);
        EXPECT_EQ(dib.Width(), size.width());
        EXPECT_EQ(dib.Height(), size.height());
        const std::vector<uchar> zeros(static_cast<size_t>(dib.BytesPerScanLine()) * size.height(), 0);
        // The comparison covers the padding too: 5 x 3 has rows of 16 bytes, 48 in all.
        EXPECT_EQ(std::memcmp(dib.DIBSectionBitsPtr(), zeros.data(), zeros.size()), 0);
        std::memset(dib.DIBSectionBitsPtr(), 0x5A, zeros.size()); // every byte is there to write

        cDIBSection moved(std::move(dib));
        EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
        ASSERT_NE(moved.DIBSectionBitsPtr(), nullptr);
        // The last byte shows that the move carried over the written contents and not a fresh
        // zeroed image.
        EXPECT_EQ(moved.DIBSectionBitsPtr()[zeros.size() - 1], 0x5A);
        const auto copy = moved.Resample(size.height(), size.width());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::memcmp(copy->DIBSectionBitsPtr(), moved.DIBSectionBitsPtr(), zeros.size()), 0);

        // ClearUp frees the image but keeps the size, so a width above zero does not prove that
        // there are pixels to read.
        moved.ClearUp();
        EXPECT_EQ(moved.DIBSectionBitsPtr(), nullptr);
        EXPECT_EQ(moved.Width(), size.width());
        EXPECT_EQ(moved.Height(), size.height());
    }
}

TEST(cDIBSection, FailedCreateHoldsNothingButReportsTheSizeAskedFor)
{
    // Three bytes for each of INT_MAX pixels do not fit a 32-bit row length, so that case must be
    // refused before any memory is asked for with a wrapped size.
    const struct
    {
        int width;
        int height;
    } cases[] = {{0, 3}, {3, 0}, {-2, 5}, {5, -1}, {INT_MAX, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        cDIBSection dib;
        // Starts from a valid image, to show that a failed Create also drops the one held before.
        ASSERT_TRUE(dib.Create(4, 4));
        EXPECT_FALSE(dib.Create(c.width, c.height));
        EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
    }
}

TEST(cDIBSection, CreateFromPictureStoresRowsBottomUpInBlueGreenRed)
{
    QImage picture(2, 3, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(1, 2, 3));
    picture.setPixel(1, 0, qRgb(4, 5, 6));
    picture.setPixel(0, 1, qRgb(7, 8, 9));
    picture.setPixel(1, 1, qRgb(10, 11, 12));
    picture.setPixel(0, 2, qRgb(13, 14, 15));
    picture.setPixel(1, 2, qRgb(16, 17, 18));

    cDIBSection dib;
    dib.CreateFromPicture(picture);
    ASSERT_NE(dib.DIBSectionBitsPtr(), nullptr);
    EXPECT_EQ(dib.Width(), 2);
    EXPECT_EQ(dib.Height(), 3);
    // The bottom left pixel is red 13, green 14, blue 15, so it is stored as 15, 14, 13.
    EXPECT_EQ(MemoryRow(dib, 0), (std::vector<uchar>{15, 14, 13, 18, 17, 16})); // the picture's bottom row
    EXPECT_EQ(MemoryRow(dib, 1), (std::vector<uchar>{9, 8, 7, 12, 11, 10}));
    EXPECT_EQ(MemoryRow(dib, 2), (std::vector<uchar>{3, 2, 1, 6, 5, 4})); // its top row
}

TEST(cDIBSection, CreateFromPictureConvertsEveryFormatTheSameWay)
{
    // Taller than one conversion strip, and with a row length that needs padding.
    const QImage reference = PhotoFixtures::Quadrants(31, 150);
    const QImage::Format formats[] = {QImage::Format_RGB32,
                                      QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_Indexed8,
                                      QImage::Format_BGR888,
                                      QImage::Format_RGBX64};
    for (QImage::Format format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        cDIBSection dib;
        // The picture has only a few flat colours, so even the palette format holds it without
        // loss and the result can be compared exactly.
        dib.CreateFromPicture(reference.convertToFormat(format));
        EXPECT_EQ(dib.ToQImage().convertToFormat(QImage::Format_RGB888), reference);
    }
}

TEST(cDIBSection, CreateFromPictureLaysTransparencyOverWhite)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 128));
    picture.setPixel(2, 0, qRgba(10, 20, 30, 255));
    cDIBSection dib;
    dib.CreateFromPicture(picture);
    // At alpha 128 white contributes 255 x 127 / 255 = 127 to each channel, so red over white
    // gives blue 127, green 127, red 255. The fully clear pixel turns white although its own
    // colour is black.
    EXPECT_EQ(MemoryRow(dib, 0), (std::vector<uchar>{255, 255, 255, 127, 127, 255, 30, 20, 10}));
}

TEST(cDIBSection, CreateFromANullPictureLeavesItEmpty)
{
    cDIBSection dib;
    dib.CreateFromPicture(QImage());
    EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.Height(), 0);
    EXPECT_TRUE(dib.ToQImage().isNull());
}

TEST(cDIBSectionResample, ToItsOwnSizeIsAnExactCopy)
{
    cDIBSection source;
    source.CreateFromPicture(PhotoFixtures::PhotoLike(7, 5));
    const auto copy = source.Resample(5, 7);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->DIBSectionBitsPtr(), source.DIBSectionBitsPtr());
    // Compares whole rows with their padding: 7 pixels take 21 bytes, stored as 24, so 120 bytes
    // in all.
    EXPECT_EQ(std::memcmp(copy->DIBSectionBitsPtr(), source.DIBSectionBitsPtr(), 5 * source.BytesPerScanLine()), 0);

    // Even a source too thin to interpolate copies.
    cDIBSection dot = FromMemoryRows(1, {{9, 8, 7}});
    const auto dotCopy = dot.Resample(1, 1);
    ASSERT_NE(dotCopy, nullptr);
    EXPECT_EQ(MemoryRow(*dotCopy, 0), (std::vector<uchar>{9, 8, 7}));
}

TEST(cDIBSectionResample, TakesTheHeightFirst)
{
    cDIBSection source;
    source.CreateFromPicture(PhotoFixtures::PhotoLike(8, 8));
    // A square source cannot hide swapped arguments here: the result must be 5 wide and 3 high.
    const auto result = source.Resample(3, 5);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), 5);
    EXPECT_EQ(result->Height(), 3);
    EXPECT_EQ(result->BytesPerScanLine(), 16);
}

TEST(cDIBSectionResample, SamplesFromTheBottomLeftPixel)
{
    // The upper row holds very different values, so taking any part of it would show in both
    // results below.
    const cDIBSection source = FromMemoryRows(2, {{1, 2, 3, 2, 3, 4}, {200, 150, 100, 50, 25, 0}});

    const auto single = source.Resample(1, 1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(MemoryRow(*single, 0), (std::vector<uchar>{1, 2, 3}));

    // xScale 0.5: the second pixel blends 1.5, 2.5 and 3.5, which go to the even 2, 2 and 4.
    const auto row = source.Resample(1, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(MemoryRow(*row, 0), (std::vector<uchar>{1, 2, 3, 2, 2, 4}));
}

TEST(cDIBSectionResample, BlendsVerticallyFirstAndRoundsEachBlendHalfToEven)
{
    // Values worked out independently; blending horizontally first, rounding halves up, skipping
    // the rounding between the blends, or counting rows from the top each change some of them.
    // clang-format off
    const cDIBSection source = FromMemoryRows(3, {
        {165, 77, 202, 24, 37, 48, 187, 29, 109},
        {19, 44, 222, 214, 35, 123, 46, 217, 30},
        {63, 114, 31, 203, 25, 113, 23, 68, 148}});
    // The scale is (3 - 1) / 4 = 0.5 both ways. For blue in the second pixel of the second row,
    // the vertical blends give 92 from 165 and 19, and 119 from 24 and 214; across, 105.5 goes to
    // 106. Blending across first would give 94 and 116, then 105.
    const std::vector<std::vector<uchar>> expected = {
        {165, 77, 202, 94, 57, 125, 24, 37, 48, 106, 33, 78},
        {92, 60, 212, 106, 48, 149, 119, 36, 86, 118, 80, 78},
        {19, 44, 222, 116, 40, 172, 214, 35, 123, 130, 126, 76},
        {41, 79, 126, 124, 54, 122, 208, 30, 118, 121, 86, 104}};
    // clang-format on
    const auto result = source.Resample(4, 4);
    ASSERT_NE(result, nullptr);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(MemoryRow(*result, r), expected[static_cast<size_t>(r)]);
    }
}

TEST(cDIBSectionResample, MatchesSinglePrecisionScalesOnPhotoSizes)
{
    // A 640 x 480 pattern with sharp steps, so that a scale or position kept in double
    // precision instead of single lands on other pixels. Digests worked out independently.
    cDIBSection source;
    ASSERT_TRUE(source.Create(640, 480));
    for (int r = 0; r < 480; ++r) {
        uchar* row = source.DIBSectionBitsPtr() + r * source.BytesPerScanLine();
        for (int x = 0; x < 640; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The values wrap at 256, which makes the sharp steps: along the bottom row, blue
                // goes from 252 at x = 36 to 3 at x = 37.
                row[3 * x + c] = static_cast<uchar>((x * 7 + r * 13 + c * 50) % 256);
            }
        }
    }
    const struct
    {
        int width;
        int height;
        quint32 digest;
    } cases[] = {{179, 134, 0x5ebbc636u}, {186, 105, 0xaa4c2106u}, {100, 134, 0x5efa8446u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto result = source.Resample(c.height, c.width);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Fnv1a(*result), c.digest);
    }
}

TEST(cDIBSectionResample, ASourceOnePixelWideOrHighRaisesSubscriptOutOfRange)
{
    const struct
    {
        // Only a request for the same size in both directions is a plain copy. 1 x 2 to 1 x 1
        // keeps the width and 300 x 1 to 186 x 1 keeps the height, yet both must raise.
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {{1, 5, 3, 3}, {5, 1, 3, 3}, {1, 1, 2, 2}, {1, 2, 1, 1}, {300, 1, 186, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << " x " << c.sourceHeight);
        cDIBSection source;
        ASSERT_TRUE(source.Create(c.sourceWidth, c.sourceHeight));
        try {
            (void)source.Resample(c.height, c.width);
            ADD_FAILURE() << "no error raised";
        } catch (const RaisedError& error) {
            EXPECT_EQ(error.number(), RaisedError::SubscriptOutOfRange);
        }
    }
}

TEST(cDIBSectionResample, GivesNothingWithoutAnImageOrASize)
{
    cDIBSection empty;
    EXPECT_EQ(empty.Resample(2, 2), nullptr);
    ASSERT_TRUE(empty.Create(4, 4));
    // The cleared section still reports 4 x 4, so Resample has to look at the buffer, not the
    // size.
    empty.ClearUp();
    EXPECT_EQ(empty.Resample(2, 2), nullptr);

    cDIBSection source;
    ASSERT_TRUE(source.Create(4, 4));
    // A zero or negative target gives a null result and raises nothing, unlike a source that is
    // too thin, so callers have to check the pointer.
    EXPECT_EQ(source.Resample(0, 2), nullptr);
    EXPECT_EQ(source.Resample(2, -1), nullptr);
}
