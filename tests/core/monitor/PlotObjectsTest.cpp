/*
 * Tests the plot-object and scale tables and the helpers built on them. These are the trace name
 * builder, channel text parsing and per-row clamping, row clamping, and the wheel-step ladder for
 * the value range. Parameterised suites feed each helper a list of input/expected pairs, and each
 * case is checked on its own. The first test pins the table sizes that the other cases index into.
 */
#include "monitor/PlotObjects.h"

#include <gtest/gtest.h>

#include <climits>

namespace kestrova {
namespace {

TEST(PlotObjects, TablesHoldEveryRowInStoredOrder) {
    // The sizes bound every row used below: object rows run 0 .. 22 and scale rows 0 .. 18.
    ASSERT_EQ(PlotObjects().size(), 23u);
    ASSERT_EQ(PlotScales().size(), 19u);
    EXPECT_STREQ(PlotObjects()[12].name, "Velocity");
    EXPECT_EQ(PlotObjects()[12].objectIndex, 124);
    EXPECT_STREQ(PlotObjects()[22].name, "PI Converted Value");
    EXPECT_STREQ(PlotScales()[kNeutralScaleRow].name, "x1");
    // The scale table runs from a factor of 0.001 at row 0 up to 1000 at row 18.
    EXPECT_EQ(PlotScaleFactor(0), 0.001);
    EXPECT_EQ(PlotScaleFactor(18), 1000.0);
    EXPECT_EQ(PlotScaleFactor(19), 1.0) << "outside the table counts as x1";
    EXPECT_EQ(PlotScaleFactor(-1), 1.0);
}

// One case: object row, channel number, scale row and the full trace name expected.
struct NameCase {
    int row;
    int channel;
    int scale;
    const char* expected;
};

class TraceNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(TraceNameTest, BuildsNameChannelUnitAndScale) {
    const NameCase& c = GetParam();
    EXPECT_EQ(PlotTraceName(c.row, c.channel, c.scale), c.expected);
}

// Scale row 9 adds no suffix, and neither does an out-of-table scale row such as 40. Row 1 with
// channel 0 prints no channel number, and row 3 has no unit. Rows 0, 23 and -1 all give an empty
// name.
INSTANTIATE_TEST_SUITE_P(
    Names, TraceNameTest,
    testing::Values(NameCase{12, 1, 9, "Velocity 1 [RPM]"},
                    NameCase{1, 0, 12, "Battery Voltage [V] (x10)"},
                    NameCase{1, 0, 9, "Battery Voltage [V]"}, NameCase{3, 3, 9, "User Value 3"},
                    NameCase{9, 2, 0, "Temperature 2 ['C] (/1000)"},
                    NameCase{5, 1, 40, "Position Command 1 [pulse]"}, // bad scale: x1
                    NameCase{0, 1, 9, ""}, NameCase{23, 1, 9, ""}, NameCase{-1, 1, 9, ""}));

struct ChannelCase {
    int row;
    const char* typed;
    int stored;
};

class ChannelTest : public testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelTest, TypedChannelIsLimitedToTheRowsRange) {
    const ChannelCase& c = GetParam();
    // Text is parsed first and the result is then limited to the channel range of the object row,
    // so a failed parse (0) still lands inside the range.
    EXPECT_EQ(ClampChannel(c.row, ParseChannelText(c.typed)), c.stored);
}

// Row 17 allows channels 1 .. 12, row 1 only 0, row 3 1 .. 32 and row 0 always 0; "99999999999"
// saturates and then clamps to 32.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelTest,
                         testing::Values(ChannelCase{17, "40", 12}, // DI Value: 1 .. 12
                                         ChannelCase{17, "abc", 1}, // not a number: 0
                                         ChannelCase{17, "5", 5},   //
                                         ChannelCase{17, " 7 ", 7}, //
                                         ChannelCase{17, "7x", 1},  // trailing text
                                         ChannelCase{17, "-3", 1},  //
                                         ChannelCase{1, "2", 0},    // Battery Voltage: 0 only
                                         ChannelCase{3, "+32", 32}, // User Value: 1 .. 32
                                         ChannelCase{3, "99999999999", 32},
                                         ChannelCase{0, "5", 0})); // "---"

TEST(PlotObjects, StoredRowsAreLimitedToTheTables) {
    EXPECT_EQ(ClampObjectRow(-4), 0);
    EXPECT_EQ(ClampObjectRow(30), 22);
    EXPECT_EQ(ClampScaleRow(-1), 0);
    EXPECT_EQ(ClampScaleRow(19), 18);
    // A value below the int range saturates to INT_MIN instead of wrapping.
    EXPECT_EQ(ParseChannelText("-2147483649"), INT_MIN);
}

// One wheel step: the range before the step, its direction, and the range expected after it.
struct RangeCase {
    double from;
    bool forward;
    int to;
};

class ValueRangeLadder : public testing::TestWithParam<RangeCase> {};

TEST_P(ValueRangeLadder, OneWheelStep) {
    EXPECT_EQ(NextValueRange(GetParam().from, GetParam().forward), GetParam().to)
        << GetParam().from << (GetParam().forward ? " forward" : " backward");
}

// The ladder goes 1, 2, 4, 10, 20, 40, 100 and so on up to 400000. Stepping past either end holds
// at that end, and 1000.9 is read as 1000 before stepping. Inputs of 2^31 - 1 and 1e300 also stop
// at 400000.
INSTANTIATE_TEST_SUITE_P(
    Steps, ValueRangeLadder,
    testing::Values(RangeCase{400, true, 1000}, RangeCase{1000, false, 400}, RangeCase{1, false, 1},
                    RangeCase{400000, true, 400000}, RangeCase{1, true, 2}, RangeCase{2, true, 4},
                    RangeCase{4, true, 10}, RangeCase{10, false, 4}, RangeCase{40, true, 100},
                    RangeCase{100, false, 40}, RangeCase{4000, true, 10000},
                    RangeCase{40000, true, 100000}, RangeCase{100000, false, 40000},
                    RangeCase{200000, true, 400000},
                    RangeCase{1000.9, true, 2000},         // truncated first
                    RangeCase{0, true, 1},                 // below 1 becomes 1
                    RangeCase{-50, false, 1},              //
                    RangeCase{3, true, 6},                 // off the ladder stays off it
                    RangeCase{2147483647.0, true, 400000}, // no overflow
                    RangeCase{1e300, true, 400000}));

} // namespace
} // namespace kestrova
