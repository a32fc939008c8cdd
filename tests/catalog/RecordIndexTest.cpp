#include "RecordIndex.h"

#include <gtest/gtest.h>

namespace {

struct MoveCase
{
    qint16 current;
    qint16 count;
    qint16 expected;
};

TEST(RecordIndexTest, NextStopsOnTheLastRecord)
{
    // clang-format off
    const MoveCase cases[] = {
        {0, 3, 1}, {1, 3, 2}, {2, 3, 2},   // no wrap-around on the last record
        {0, 1, 0},
        {0, 0, -1}, {-1, 0, -1},           // empty catalog
        {0, -1, -2}, {-2, -1, -2},         // no document
        {32766, 32767, 32766},             // no 16-bit overflow
        {5, 3, 2},                         // past the end (after a delete elsewhere)
    };
    // clang-format on
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " count " << c.count);
        EXPECT_EQ(RecordIndex::next(c.current, c.count), c.expected);
    }
}

TEST(RecordIndexTest, PreviousStopsOnRecordZero)
{
    const std::pair<qint16, qint16> cases[] = {{2, 1}, {1, 0}, {0, 0}, {-1, 0}, {-2, 0}, {32766, 32765}};
    for (const auto& [current, expected] : cases) {
        SCOPED_TRACE(current);
        EXPECT_EQ(RecordIndex::previous(current), expected);
    }
}

TEST(RecordIndexTest, AfterDeleteShowsTheRecordBefore)
{
    // clang-format off
    const MoveCase cases[] = {
        {0, 3, 0}, {1, 3, 0}, {2, 3, 1},   // three records
        {4, 5, 3},
        {0, 1, 0},                         // the only record
        {3, 3, 2}, {7, 3, 2},              // index past the end
        {0, 0, -1}, {0, -1, -2},           // empty catalog, no document
    };
    // clang-format on
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current << " count " << c.count);
        EXPECT_EQ(RecordIndex::afterDelete(c.current, c.count), c.expected);
    }
}

TEST(RecordIndexTest, NodeCountsBeyondTheIndexRangeAreCapped)
{
    const std::pair<int, qint16> cases[] = {{-1, -1}, {0, 0}, {32767, 32767}, {32768, 32767}, {100000, 32767}};
    for (const auto& [nodeCount, expected] : cases) {
        SCOPED_TRACE(nodeCount);
        EXPECT_EQ(RecordIndex::fromNodeCount(nodeCount), expected);
    }
}

} // namespace
