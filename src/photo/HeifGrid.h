#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// The output sizes that the 'grid' items of a HEIF file declare. libheif makes a grid's whole
// output image from that declaration before it decodes a single tile, and it does not hold the
// declaration to the size the image's 'ispe' property gives (the size it reports): a file of a
// few hundred bytes could make it ask for gigabytes.
namespace HeifGrid {

struct Scan
{
    bool unreadable = false; // a grid item whose declaration, tiles or tile size could not be found or read
    bool uncovered = false;  // a grid its tiles leave partly unpainted, judged by the size each decodes to
                             // (what its HEVC parameters give; what its size box claims when they do not read)
    quint32 width = 0;       // the grid with the most pixels; 0 x 0 when there is none
    quint32 height = 0;
};

// Reads the file's boxes (meta: iinf, iloc, idat) for its grid items and their declarations.
Scan Read(QByteArrayView file);

} // namespace HeifGrid
