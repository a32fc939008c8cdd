#pragma once

#include <QtGlobal>

#include <vector>

// The bilinear arithmetic of cDIBSection::Resample, shared with the reductions made while a
// picture is decoded in strips, so that both give the same bytes.
namespace Bilinear {

// Where one destination column or row samples the source: the pixel (or row) index and the
// single-precision weight of its right (or upper) neighbour.
struct Sample
{
    int index;
    float weight;
};

// The samples of a destination of destinationSize pixels taken from a source of sourceSize:
// scale = (source - 1) / destination as a double quotient stored as float; sample i is at
// float(scale * i), its index the whole part, its weight the float rest.
std::vector<Sample> Samples(int sourceSize, int destinationSize);

// True when every sample has its neighbour inside a source of sourceSize.
bool NeighboursInside(const std::vector<Sample>& samples, int sourceSize);

// Raises RaisedError SubscriptOutOfRange: a source one pixel wide or high has no neighbour to blend with.
[[noreturn]] void RaiseNoNeighbour();

// One destination row of dw pixels from the two source rows it samples (lower and upper, weight
// ty of the upper). Pixel x reads the six bytes at offsets[x] of each row (a pixel and its right
// neighbour) and blends them with weights[x]:
//   v(k) = R((1 - ty) * lower[k] + ty * upper[k]), o(c) = R((1 - tx) * v(c) + tx * v(c + 3)),
// clamped to a byte; R evaluates in double and rounds to nearest, halves to even.
void BlendRow(const uchar* lower,
              const uchar* upper,
              const qint64* offsets,
              const float* weights,
              int dw,
              double ty,
              uchar* out);

} // namespace Bilinear
