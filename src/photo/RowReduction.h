#pragma once

#include "Bilinear.h"
#include "Orientation.h"
#include "cDIBSection.h"

#include <QSize>

#include <memory>
#include <vector>

// A reduced copy of a picture made while a decoder hands out the stored picture's rows, top to
// bottom, without the whole picture ever being in memory. The copy is of the upright picture
// (the stored one turned by its mapping) and equals, byte for byte, what
// cDIBSection::Resample makes of the whole upright picture: an exact copy when the sizes are the
// same, otherwise the same bilinear arithmetic over the same source pixels.
//
// Only the rows and columns the resampling reads are kept: for a copy that keeps the sides, two
// stored rows per output row and, of each, two pixels per output column; for a quarter turn, the
// stored rows that are the upright picture's sampled columns, and of those the pixels that are its
// sampled rows.
class RowReduction
{
public:
    // stored: the stored picture's size. size: the copy's size, of the upright picture.
    // Throws RaisedError SubscriptOutOfRange (as Resample) when a sample has no neighbour,
    // and std::bad_alloc when there is no memory for the kept pixels.
    RowReduction(QSize stored, const OrientationMapping& mapping, QSize size);

    // Whether stored row sy (from the top) holds pixels of the copy.
    bool Needs(int sy) const { return m_needed[static_cast<size_t>(sy)] != 0; }
    // Marks in columns (one entry per stored column) the stored columns whose pixels the copy reads.
    void MarkColumns(std::vector<char>& columns) const;
    // Hands over stored row sy: stored width x 3 bytes, blue, green, red.
    void Take(int sy, const uchar* row);
    // The copy, once every needed row has been taken; null when there is no memory for it.
    std::unique_ptr<cDIBSection> Result() const;

private:
    void CopyPixel(const uchar* row, int sx, int keptRow, qint64 byteInRow);

    OrientationMapping m_mapping;
    QSize m_stored;
    QSize m_upright;
    QSize m_size;
    bool m_exact;                           // same size: every pixel is kept, in place
    std::vector<Bilinear::Sample> m_columns; // of the upright picture
    std::vector<Bilinear::Sample> m_rows;    // in memory rows, from the bottom
    std::vector<int> m_keptOfRow;            // upright memory row -> kept row, -1 when not read
    std::vector<int> m_rowOfKept;            // kept row -> upright memory row
    std::vector<char> m_needed;              // per stored row
    qint64 m_keptPitch = 0;
    std::vector<uchar> m_kept;               // kept rows; per output column a pixel and its right neighbour
    cDIBSection m_copy;                      // the exact copy
};
