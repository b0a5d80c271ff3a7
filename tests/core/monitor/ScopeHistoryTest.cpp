/*
 * Tests ScopeHistory, the list of sampled columns that the scope redraws from. A new history holds
 * one column of kNoValue, and Append adds columns while dropping the oldest once the limit is
 * exceeded. RaiseLimit can only lift that limit. ReplayStart picks the first column to replay so
 * that the replayed columns fill the plot width at the given pixel shift.
 */
#include "monitor/ScopeHistory.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

ScopeColumn ColumnOf(double value) {
    ScopeColumn column;
    column.fill(value);
    return column;
}

TEST(ScopeHistory, StartsWithOneEmptyEntry) {
    const ScopeHistory history;
    ASSERT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.Column(0)[0], kNoValue);
    EXPECT_EQ(history.Column(0)[7], kNoValue);
}

TEST(ScopeHistory, DropsTheOldestBeyondItsLimit) {
    ScopeHistory history;
    for (int i = 0; i < 1030; ++i) {
        history.Append(ColumnOf(i));
    }
    ASSERT_EQ(history.Size(), ScopeHistory::kDefaultLimit);
    // The initial entry plus 1030 appends makes 1031 entries; trimming to 1024 keeps the values 6
    // .. 1029.
    EXPECT_EQ(history.Column(0)[3], 1030.0 - 1024.0);
    EXPECT_EQ(history.Column(history.Size() - 1)[3], 1029.0);
}

TEST(ScopeHistory, TheLimitOnlyGrows) {
    ScopeHistory history;
    history.RaiseLimit(2000);
    history.RaiseLimit(100);
    EXPECT_EQ(history.Limit(), 2000u);
    for (int i = 0; i < 1500; ++i) {
        history.Append(ColumnOf(i));
    }
    // The initial entry plus 1500 appends stays under the raised limit of 2000, so nothing is
    // dropped.
    EXPECT_EQ(history.Size(), 1501u);
}

struct ReplayCase {
    int samples; // appended after the initial entry
    int plotWidth;
    int shift;
    size_t expectedStart;
};

class ReplayStartTest : public testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayStartTest, ReplaysTheColumnsThatFillThePlot) {
    ScopeHistory history;
    for (int i = 0; i < GetParam().samples; ++i) {
        history.Append(ColumnOf(i));
    }
    EXPECT_EQ(history.ReplayStart(GetParam().plotWidth, GetParam().shift),
              GetParam().expectedStart);
}

// 999 appends give 1000 entries. A width of 730 at shift 1 replays the last 731 of them, and at
// shift 3 the last 730 / 3 + 1 = 244. A shift of 0 replays only the newest, at index 10.
INSTANTIATE_TEST_SUITE_P(Cases, ReplayStartTest,
                         testing::Values(ReplayCase{999, 730, 1, 1000 - 731}, // last 731
                                         ReplayCase{999, 730, 3, 1000 - 244}, // 730 / 3 + 1
                                         ReplayCase{100, 730, 1, 0},   // shorter than the plot
                                         ReplayCase{0, 730, 1, 0},     // only the initial entry
                                         ReplayCase{10, 730, 0, 10})); // no shift: newest only

} // namespace
} // namespace kestrova
