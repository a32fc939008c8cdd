/*
 * Scales by bilinear blending in two stages: Samples places each destination pixel between two
 * source neighbours along one axis, and BlendRow mixes two rows of three-byte pixels from such
 * positions. BlendRow checks no bounds, so every offset needs six readable bytes in both rows.
 */
#include "Bilinear.h"

#include "ProgramName.h"
#include "RaisedError.h"

#include <algorithm>
#include <cmath>

namespace Bilinear {

namespace {

// Nearest integer, a half going to the even neighbour (the default rounding mode).
int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

uchar ClampToByte(int value)
{
    return static_cast<uchar>(std::clamp(value, 0, 255));
}

} // namespace

std::vector<Sample> Samples(int sourceSize, int destinationSize)
{
    // Deliberately (source - 1) / destination, not / (destination - 1): the last
    // destination pixel samples short of the source's edge.
    const auto scale = static_cast<float>(static_cast<double>(sourceSize - 1) / static_cast<double>(destinationSize));
    std::vector<Sample> samples(static_cast<size_t>(std::max(destinationSize, 0)));
    for (int i = 0; i < destinationSize; ++i) {
        // Source 4 to destination 2 gives scale 1.5, so pixel 1 lands at 1.5: index 1, weight 0.5.
        const auto f = static_cast<float>(static_cast<double>(scale) * i);
        const auto whole = static_cast<int>(f);
        samples[static_cast<size_t>(i)] = {whole, f - static_cast<float>(whole)};
    }
    return samples;
}

bool NeighboursInside(const std::vector<Sample>& samples, int sourceSize)
{
    // A source of size 1 fails, since index 0 has no neighbour; an empty list passes.
    return std::none_of(
        samples.begin(), samples.end(), [sourceSize](const Sample& s) { return s.index + 1 >= sourceSize; });
}

void RaiseNoNeighbour()
{
    throw RaisedError(
        RaisedError::SubscriptOutOfRange, ProgramName(), QStringLiteral("El subíndice está fuera del intervalo"));
}

void BlendRow(const uchar* lower,
              const uchar* upper,
              const qint64* offsets,
              const float* weights,
              int dw,
              double ty,
              uchar* out)
{
    for (int x = 0; x < dw; ++x) {
        const qint64 at = offsets[x];
        int v[6];
        for (int k = 0; k < 6; ++k) {
            // Rounding before the horizontal blend affects the result: with both weights 0.5, 10
            // over 11 beside 12 over 13 round to 10 and 12 and blend to 11, where unrounded values
            // would give 12.
            v[k] = RoundHalfEven((1.0 - ty) * lower[at + k] + ty * upper[at + k]);
        }
        const double tx = weights[x];
        for (int c = 0; c < 3; ++c) {
            out[3 * x + c] = ClampToByte(RoundHalfEven((1.0 - tx) * v[c] + tx * v[c + 3]));
        }
    }
}

} // namespace Bilinear
