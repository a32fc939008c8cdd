/*
 * Pure index arithmetic that clamps each result instead of letting it wrap or run past the
 * records.
 */
#include "RecordIndex.h"

#include <algorithm>

namespace RecordIndex {

qint16 fromNodeCount(int nodeCount)
{
    // Clamped before the cast: 40000 nodes would otherwise wrap to a negative count instead of
    // giving 32767.
    return static_cast<qint16>(std::clamp(nodeCount, -1, int{INT16_MAX}));
}

qint16 next(qint16 current, qint16 count)
{
    // Done in int so that next on record 32766 cannot wrap.
    int moved = current + 1;
    if (moved >= count) {
        moved = count - 1;
    }
    return static_cast<qint16>(moved);
}

qint16 previous(qint16 current)
{
    int moved = current - 1;
    if (moved < 0) {
        moved = 0;
    }
    return static_cast<qint16>(moved);
}

qint16 afterDelete(qint16 current, qint16 countBefore)
{
    // Tested first: current 7 of 5 records gives 4, not 6.
    if (current >= countBefore) {
        return static_cast<qint16>(countBefore - 1);
    }
    if (current <= 1) {
        return 0;
    }
    return static_cast<qint16>(current - 1);
}

} // namespace RecordIndex
