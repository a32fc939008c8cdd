/*
 * Builds a reduced upright copy from stored rows as they arrive. The constructor works out which
 * upright rows and columns the bilinear samples read, and which stored rows hold them; Take copies
 * just those pixels into m_kept, or whole rows into m_copy when the size is unchanged, and Result
 * blends them. Rows may come in any order, but Result does not check that all have come: a needed
 * row not yet taken leaves zeros. Stored and upright rows count from the top, memory rows from the
 * bottom, hence the uh - 1 - r conversions.
 */
#include "RowReduction.h"

#include <algorithm>
#include <cstring>
#include <new>

RowReduction::RowReduction(QSize stored, const OrientationMapping& mapping, QSize size)
    : m_mapping(mapping)
    , m_stored(stored)
    , m_upright(mapping.swapsSides ? stored.transposed() : stored)
    , m_size(size)
    , m_exact(size == m_upright)
    , m_needed(static_cast<size_t>(stored.height()), 0)
{
    const int uw = m_upright.width();
    const int uh = m_upright.height();
    if (m_exact) {
        if (!m_copy.Create(uw, uh)) {
            throw std::bad_alloc();
        }
        // The sample tables stay empty from here on, so the other methods must test m_exact before
        // using them.
        std::fill(m_needed.begin(), m_needed.end(), 1);
        return;
    }
    m_columns = Bilinear::Samples(uw, size.width());
    m_rows = Bilinear::Samples(uh, size.height());
    // Must come before the loops below, which index with s.index + 1: a side of one pixel has no
    // such neighbour.
    if (!Bilinear::NeighboursInside(m_columns, uw) || !Bilinear::NeighboursInside(m_rows, uh)) {
        Bilinear::RaiseNoNeighbour();
    }

    // Neighbouring output rows can share source rows, so each is kept once. Reducing 5 rows to 4
    // gives a scale of (5 - 1) / 4 = 1 and indexes 0 to 3: 5 rows kept, not 8.
    m_keptOfRow.assign(static_cast<size_t>(uh), -1);
    for (const Bilinear::Sample& s : m_rows) {
        for (int r : {s.index, s.index + 1}) {
            if (m_keptOfRow[static_cast<size_t>(r)] < 0) {
                m_keptOfRow[static_cast<size_t>(r)] = static_cast<int>(m_rowOfKept.size());
                m_rowOfKept.push_back(r);
            }
        }
    }
    m_keptPitch = 6 * qint64(size.width());
    m_kept.assign(static_cast<size_t>(m_keptPitch) * m_rowOfKept.size(), 0);

    // From an upright coordinate to its stored row. With y0 = 99 and yy = -1, upright row 0 is
    // stored row 99.
    const auto fromTop = [&](int uy) { return mapping.y0 + mapping.yy * uy; }; // sides kept
    const auto fromLeft = [&](int ux) { return mapping.y0 + mapping.yx * ux; }; // sides swapped
    if (!mapping.swapsSides) {
        for (int r : m_rowOfKept) {
            m_needed[static_cast<size_t>(fromTop(uh - 1 - r))] = 1;
        }
    } else {
        for (const Bilinear::Sample& s : m_columns) {
            m_needed[static_cast<size_t>(fromLeft(s.index))] = 1;
            m_needed[static_cast<size_t>(fromLeft(s.index + 1))] = 1;
        }
    }
}

// Only sets entries, never clears them: columns must arrive zeroed and as long as the stored
// width.
void RowReduction::MarkColumns(std::vector<char>& columns) const
{
    const OrientationMapping& m = m_mapping;
    const auto mark = [&columns](int sx) { columns[static_cast<size_t>(sx)] = 1; };
    if (m_exact) {
        std::fill(columns.begin(), columns.end(), 1);
    } else if (!m.swapsSides) {
        for (const Bilinear::Sample& s : m_columns) {
            mark(m.x0 + m.xx * s.index);
            mark(m.x0 + m.xx * (s.index + 1));
        }
    } else {
        // The upright rows kept are stored columns.
        const int uh = m_upright.height();
        for (int r : m_rowOfKept) {
            mark(m.x0 + m.xy * (uh - 1 - r));
        }
    }
}

void RowReduction::CopyPixel(const uchar* row, int sx, int keptRow, qint64 byteInRow)
{
    std::memcpy(m_kept.data() + keptRow * m_keptPitch + byteInRow, row + 3 * qint64(sx), 3);
}

void RowReduction::Take(int sy, const uchar* row)
{
    if (!Needs(sy)) {
        return;
    }
    const OrientationMapping& m = m_mapping;
    const int uw = m_upright.width();
    const int uh = m_upright.height();
    if (m_exact) {
        uchar* bits = m_copy.DIBSectionBitsPtr();
        const qint64 pitch = m_copy.BytesPerScanLine();
        if (!m.swapsSides) {
            // The constructor's mapping undone; a factor of 1 or -1 is its own inverse. With y0 =
            // 99 and yy = -1, stored row 97 gives -1 * (97 - 99) = 2.
            const int uy = m.yy * (sy - m.y0);
            uchar* out = bits + (uh - 1 - qint64(uy)) * pitch;
            for (int ux = 0; ux < uw; ++ux) {
                std::memcpy(out + 3 * qint64(ux), row + 3 * qint64(m.x0 + m.xx * ux), 3);
            }
        } else {
            const int ux = m.yx * (sy - m.y0);
            for (int uy = 0; uy < uh; ++uy) {
                std::memcpy(bits + (uh - 1 - qint64(uy)) * pitch + 3 * qint64(ux), row + 3 * qint64(m.x0 + m.xy * uy), 3);
            }
        }
        return;
    }

    const int dw = m_size.width();
    if (!m.swapsSides) {
        // One upright row: of it, each output column's pixel and right neighbour.
        const int uy = m.yy * (sy - m.y0);
        // Never -1 here, because Needs let through only rows the constructor kept.
        const int kept = m_keptOfRow[static_cast<size_t>(uh - 1 - uy)];
        for (int x = 0; x < dw; ++x) {
            const int ux = m_columns[static_cast<size_t>(x)].index;
            CopyPixel(row, m.x0 + m.xx * ux, kept, 6 * qint64(x));
            CopyPixel(row, m.x0 + m.xx * (ux + 1), kept, 6 * qint64(x) + 3);
        }
        return;
    }
    // One upright column, read by the output columns that sample it or its left neighbour;
    // of it, the pixels of every kept row.
    const int ux = m.yx * (sy - m.y0);
    const auto byIndex = [](const Bilinear::Sample& s, int index) { return s.index < index; };
    // Side 0 finds the samples starting at ux, side 1 those whose right neighbour is ux. For ux =
    // 7 these are index 7, written at byte 0 of the column's six, and index 6, at byte 3. The
    // binary search relies on indexes rising with x; at ux = 0, side 1 looks for -1 and finds
    // none.
    for (int side = 0; side < 2; ++side) {
        const int index = ux - side;
        auto it = std::lower_bound(m_columns.begin(), m_columns.end(), index, byIndex);
        for (; it != m_columns.end() && it->index == index; ++it) {
            const qint64 byte = 6 * qint64(it - m_columns.begin()) + 3 * side;
            for (size_t k = 0; k < m_rowOfKept.size(); ++k) {
                const int uy = uh - 1 - m_rowOfKept[k];
                CopyPixel(row, m.x0 + m.xy * uy, static_cast<int>(k), byte);
            }
        }
    }
}

std::unique_ptr<cDIBSection> RowReduction::Result() const
{
    auto result = std::make_unique<cDIBSection>();
    if (!result->Create(m_size.width(), m_size.height())) {
        return nullptr;
    }
    if (m_exact) {
        std::memcpy(result->DIBSectionBitsPtr(),
                    m_copy.DIBSectionBitsPtr(),
                    static_cast<size_t>(m_copy.BytesPerScanLine()) * m_copy.Height());
        return result;
    }
    const int dw = m_size.width();
    std::vector<qint64> offsets(static_cast<size_t>(dw));
    std::vector<float> weights(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) {
        // Kept rows are already packed by output column, so the offset is 6 * x, where Resample
        // uses three times the source index; the right neighbour still follows 3 bytes on.
        offsets[static_cast<size_t>(x)] = 6 * qint64(x);
        weights[static_cast<size_t>(x)] = m_columns[static_cast<size_t>(x)].weight;
    }
    const qint64 pitch = result->BytesPerScanLine();
    for (int y = 0; y < m_size.height(); ++y) {
        const Bilinear::Sample row = m_rows[static_cast<size_t>(y)];
        const uchar* lower = m_kept.data() + m_keptOfRow[static_cast<size_t>(row.index)] * m_keptPitch;
        const uchar* upper = m_kept.data() + m_keptOfRow[static_cast<size_t>(row.index + 1)] * m_keptPitch;
        Bilinear::BlendRow(
            lower, upper, offsets.data(), weights.data(), dw, row.weight, result->DIBSectionBitsPtr() + y * pitch);
    }
    return result;
}
