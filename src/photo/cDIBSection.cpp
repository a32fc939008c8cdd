#include "cDIBSection.h"

#include "Bilinear.h"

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
    const int dw = destination.m_width;
    const int dh = destination.m_height;
    const std::vector<Bilinear::Sample> columns = Bilinear::Samples(m_width, dw);
    const std::vector<Bilinear::Sample> rows = Bilinear::Samples(m_height, dh);
    // Every sample reads a pixel and its right and upper neighbours. A source one pixel wide or high
    // has none, so this fails before anything is read rather than reading past the buffer.
    if (!Bilinear::NeighboursInside(columns, m_width) || !Bilinear::NeighboursInside(rows, m_height)) {
        Bilinear::RaiseNoNeighbour();
    }
    std::vector<qint64> offsets(static_cast<size_t>(dw));
    std::vector<float> weights(static_cast<size_t>(dw));
    for (size_t x = 0; x < columns.size(); ++x) {
        offsets[x] = 3 * static_cast<qint64>(columns[x].index);
        weights[x] = columns[x].weight;
    }

    const qint64 sourcePitch = BytesPerScanLine();
    const qint64 destinationPitch = destination.BytesPerScanLine();
    for (int y = 0; y < dh; ++y) {
        const Bilinear::Sample row = rows[static_cast<size_t>(y)];
        const uchar* lower = m_bits.get() + row.index * sourcePitch;
        Bilinear::BlendRow(lower,
                           lower + sourcePitch,
                           offsets.data(),
                           weights.data(),
                           dw,
                           row.weight,
                           destination.m_bits.get() + y * destinationPitch);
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
