#include "cDIBSection.h"

#include "ProgramName.h"
#include "RaisedError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

// From this size on an image gets a mapping of its own (see Create).
constexpr qint64 LargeImageBytes = qint64(4) << 20;

qint64 RowBytes(qint64 width)
{
    return (3 * width + 3) & ~qint64(3);
}

// Nearest integer, a half going to the even neighbour (the default rounding mode).
int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

uchar ClampToByte(int value)
{
    return static_cast<uchar>(std::clamp(value, 0, 255));
}

// Where one destination column or row samples the source: the pixel (or row)
// index and the single-precision weight of its right (or upper) neighbour.
struct Sample
{
    int index;
    float weight;
};

Sample SampleAt(float scale, int position)
{
    const auto f = static_cast<float>(static_cast<double>(scale) * position);
    const auto whole = static_cast<int>(f);
    return {whole, f - static_cast<float>(whole)};
}

float Scale(int sourceSize, int destinationSize)
{
    // Deliberately (source - 1) / destination, not / (destination - 1): the last
    // destination pixel samples short of the source's edge.
    return static_cast<float>(static_cast<double>(sourceSize - 1) / static_cast<double>(destinationSize));
}

} // namespace

cDIBSection::cDIBSection(cDIBSection&& other) noexcept
    : m_bits(std::move(other.m_bits))
    , m_width(other.m_width)
    , m_height(other.m_height)
{}

cDIBSection& cDIBSection::operator=(cDIBSection&& other) noexcept
{
    m_bits = std::move(other.m_bits);
    m_width = other.m_width;
    m_height = other.m_height;
    return *this;
}

bool cDIBSection::Create(int lWidth, int lHeight)
{
    ClearUp();
    m_width = lWidth;
    m_height = lHeight;
    if (lWidth <= 0 || lHeight <= 0) {
        return false;
    }
    const qint64 rowBytes = RowBytes(lWidth);
    if (rowBytes > INT_MAX) {
        return false;
    }
    const qint64 bytes = rowBytes * lHeight;
    if (bytes < LargeImageBytes) {
        m_bits = {static_cast<uchar*>(std::calloc(static_cast<size_t>(bytes), 1)), FreeBits{}};
        return m_bits != nullptr;
    }
    // A photo's worth of memory: a mapping of its own, zeroed by the kernel, with huge pages
    // where the system allows them. Touching tens of megabytes a 4 KiB page at a time costs as
    // much as a good part of the decode.
    void* mapped =
        ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    ::madvise(mapped, static_cast<size_t>(bytes), MADV_HUGEPAGE);
    m_bits = {static_cast<uchar*>(mapped), FreeBits{static_cast<size_t>(bytes)}};
    return true;
}

void cDIBSection::FreeBits::operator()(uchar* p) const
{
    if (mappedBytes > 0) {
        ::munmap(p, mappedBytes);
    } else {
        std::free(p);
    }
}

void cDIBSection::CreateFromPicture(const QImage& picThis)
{
    if (!Create(picThis.width(), picThis.height())) {
        return;
    }
    const int width = picThis.width();
    const int height = picThis.height();
    const bool alpha = picThis.hasAlphaChannel();
    const QImage::Format stripFormat = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_BGR888;
    const int pitch = BytesPerScanLine();

    // Converted a strip at a time so a large picture is never held twice in full.
    constexpr int StripRows = 64;
    for (int top = 0; top < height; top += StripRows) {
        const int rows = std::min(StripRows, height - top);
        QImage view(picThis.constScanLine(top), width, rows, picThis.bytesPerLine(), picThis.format());
        view.setColorTable(picThis.colorTable());
        const QImage strip = view.convertToFormat(stripFormat);
        if (strip.isNull()) {
            ClearUp();
            return;
        }
        for (int y = 0; y < rows; ++y) {
            uchar* row = m_bits.get() + static_cast<qint64>(height - 1 - (top + y)) * pitch;
            const uchar* src = strip.constScanLine(y);
            if (!alpha) {
                std::memcpy(row, src, static_cast<size_t>(width) * 3);
                continue;
            }
            // Premultiplied colour over white: colour + (255 - alpha).
            const auto* argb = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < width; ++x) {
                const int under = 255 - qAlpha(argb[x]);
                row[3 * x + 0] = static_cast<uchar>(qBlue(argb[x]) + under);
                row[3 * x + 1] = static_cast<uchar>(qGreen(argb[x]) + under);
                row[3 * x + 2] = static_cast<uchar>(qRed(argb[x]) + under);
            }
        }
    }
}

int cDIBSection::BytesPerScanLine() const
{
    return static_cast<int>(RowBytes(m_width));
}

void cDIBSection::ClearUp()
{
    m_bits.reset();
}

std::unique_ptr<cDIBSection> cDIBSection::Resample(int lNewHeight, int lNewWidth) const
{
    if (!m_bits) {
        return nullptr;
    }
    auto result = std::make_unique<cDIBSection>();
    if (!result->Create(lNewWidth, lNewHeight)) {
        return nullptr;
    }
    if (lNewWidth == m_width && lNewHeight == m_height) {
        std::memcpy(result->m_bits.get(), m_bits.get(), static_cast<size_t>(BytesPerScanLine()) * m_height);
    } else {
        ResampleBilinear(*result);
    }
    return result;
}

// Bilinear interpolation, fixed to the bit:
//   xScale = (sw - 1) / dw and yScale = (sh - 1) / dh, each a double quotient stored as float;
//   destination pixel (x, y), y counted in memory rows (from the bottom), samples the source at
//   fx = float(xScale * x), fy = float(yScale * y); ix, iy their whole parts, tx, ty the float rests;
//   v(k) = R((1 - ty) * S[iy][3ix + k] + ty * S[iy + 1][3ix + k]) for the six bytes of two pixels,
//   o(c) = R((1 - tx) * v(c) + tx * v(c + 3)), clamped to a byte;
//   R evaluates in double and rounds to nearest, halves to even.
void cDIBSection::ResampleBilinear(cDIBSection& destination) const
{
    const int sw = m_width;
    const int sh = m_height;
    const int dw = destination.m_width;
    const int dh = destination.m_height;

    std::vector<Sample> columns(static_cast<size_t>(dw));
    const float xScale = Scale(sw, dw);
    for (int x = 0; x < dw; ++x) {
        columns[static_cast<size_t>(x)] = SampleAt(xScale, x);
    }
    std::vector<Sample> rows(static_cast<size_t>(dh));
    const float yScale = Scale(sh, dh);
    for (int y = 0; y < dh; ++y) {
        rows[static_cast<size_t>(y)] = SampleAt(yScale, y);
    }

    // Every sample reads a pixel and its right and upper neighbours. A source one pixel wide or high
    // has none, so this fails before anything is read rather than reading past the buffer.
    const bool outside =
        std::any_of(columns.begin(), columns.end(), [sw](const Sample& s) { return s.index + 1 >= sw; }) ||
        std::any_of(rows.begin(), rows.end(), [sh](const Sample& s) { return s.index + 1 >= sh; });
    if (outside) {
        throw RaisedError(
            RaisedError::SubscriptOutOfRange, ProgramName(), QStringLiteral("El subíndice está fuera del intervalo"));
    }

    const qint64 sourcePitch = BytesPerScanLine();
    const qint64 destinationPitch = destination.BytesPerScanLine();
    for (int y = 0; y < dh; ++y) {
        const Sample row = rows[static_cast<size_t>(y)];
        const uchar* lower = m_bits.get() + row.index * sourcePitch;
        const uchar* upper = lower + sourcePitch;
        const double ty = row.weight;
        uchar* out = destination.m_bits.get() + y * destinationPitch;
        for (int x = 0; x < dw; ++x) {
            const Sample column = columns[static_cast<size_t>(x)];
            const qint64 at = 3 * static_cast<qint64>(column.index);
            int v[6];
            for (int k = 0; k < 6; ++k) {
                v[k] = RoundHalfEven((1.0 - ty) * lower[at + k] + ty * upper[at + k]);
            }
            const double tx = column.weight;
            for (int c = 0; c < 3; ++c) {
                out[3 * x + c] = ClampToByte(RoundHalfEven((1.0 - tx) * v[c] + tx * v[c + 3]));
            }
        }
    }
}

QImage cDIBSection::ToQImage() const
{
    if (!m_bits) {
        return {};
    }
    QImage image(m_width, m_height, QImage::Format_BGR888);
    if (image.isNull()) {
        return {};
    }
    const qint64 pitch = BytesPerScanLine();
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(image.scanLine(y), m_bits.get() + (m_height - 1 - y) * pitch, static_cast<size_t>(m_width) * 3);
    }
    return image;
}
