#pragma once

#include <QtGlobal>

// The rules that move the shown record's index. Indexes and counts are 16-bit like the window's own; a count
// of -1 means no document is loaded.
namespace RecordIndex {

// A record count as the window keeps it: -1 (no document) up to 32767. A larger catalog is browsable up to
// its 32767th record; the records beyond stay in the document untouched.
qint16 fromNodeCount(int nodeCount);
// Next: one further, but never past the last record (count - 1, which is -1 or -2 for an empty or missing
// catalog).
qint16 next(qint16 current, qint16 count);
// Previous: one back, but never below 0.
qint16 previous(qint16 current);
// After deleting record `current` from a catalog of `countBefore` records: the record before it, or 0 when
// it was record 0 or 1, or the last record when `current` was past the end.
qint16 afterDelete(qint16 current, qint16 countBefore);

} // namespace RecordIndex
