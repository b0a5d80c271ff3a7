/*
 * Tests the scope chart geometry: how the plot rectangle follows the client size, font and
 * margins, and where grid lines fall. It also covers how values map to pixel rows and how
 * NextTraceSegment turns consecutive samples into line segments. Every test builds the same 800 x
 * 300 chart through Chart(), and the value tests share the range kLower .. kLower + kSpan.
 * NextTraceSegment carries a TraceDrawState from call to call, so each test calls it in sequence
 * and checks what the state remembers.
 */
#include "monitor/ScopeGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova {
namespace {

// An 800 x 300 chart with a 12-pixel font: plot area (60, 10) - (790, 266), 256 pixels high, so a
// range of -512 .. 512 maps a quarter pixel per unit without rounding noise.
ScopeGeometry Chart() {
    return ComputeScopeGeometry(800, 300, 12);
}
constexpr double kLower = -512.0;
constexpr double kSpan = 1024.0;

TEST(ScopeGeometry, PlotAreaFollowsTheClientSizeAndFont) {
    const ScopeGeometry g = Chart();
    EXPECT_EQ(g.plotLeft, 60);
    EXPECT_EQ(g.plotTop, 10);
    EXPECT_EQ(g.plotRight, 790);
    // The bottom leaves two font heights plus 10 pixels: 300 - 34 = 266.
    EXPECT_EQ(g.plotBottom, 300 - (2 * 12 + 10));
    EXPECT_EQ(g.PlotWidth(), 730);
    EXPECT_EQ(g.PlotHeight(), 256);
    // The fourth argument moves the left edge to 75, so the width is 790 - 75 = 715.
    EXPECT_EQ(ComputeScopeGeometry(800, 400, 12, 75).PlotWidth(), 715);
}

TEST(ScopeGeometry, GridLinesDivideThePlotInIntegerSteps) {
    const ScopeGeometry g = Chart();
    // Seven lines split 256 pixels into eight bands of 32, starting from the top at 10: 10 + 32 =
    // 42, and so on.
    const std::vector<int> expected = {42, 74, 106, 138, 170, 202, 234};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(GridLineY(g, i, 7), expected[i - 1]) << "line " << i;
    }
}

struct PixelCase {
    double value;
    int expectedY;
};

class ValueToPixelTest : public testing::TestWithParam<PixelCase> {};

TEST_P(ValueToPixelTest, MapsValuesOnTheRange) {
    const ScopeGeometry g = Chart();
    // With 256 pixels over a span of 1024, the scale here is a quarter pixel per unit.
    const double scale = ScopeScale(g, kSpan);
    EXPECT_EQ(ValueToPixel(GetParam().value, kLower, scale, g.plotBottom), GetParam().expectedY);
}

// y = bottom - truncated((value - lower) * scale). For example 0 gives 512 * 0.25 = 128 and 266 -
// 128 = 138, while 1024 gives 1536 * 0.25 = 384 and 266 - 384 = -118.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueToPixelTest,
    testing::Values(PixelCase{-512.0, 266}, // lower edge: the bottom frame line
                    PixelCase{512.0, 10},   // upper edge: the top frame line
                    PixelCase{0.0, 138},    // middle
                    PixelCase{-509.0, 266}, // 0.75 pixels truncate to 0
                    PixelCase{-508.0, 265},
                    PixelCase{-520.0, 268},            // below the range: truncation toward zero
                    PixelCase{1024.0, -118},           // above the range: beyond the top
                    PixelCase{1e300, 266 - 1'000'000}, // huge values are held, not overflowed
                    PixelCase{-1e300, 266 + 1'000'000}));

TEST(TraceSegment, EntersAtTheRightEdgeOneShiftWide) {
    const ScopeGeometry g = Chart();
    const double scale = ScopeScale(g, kSpan);
    TraceDrawState state;
    EXPECT_FALSE(NextTraceSegment(state, 0.0, kLower, scale, g, 1)) << "nothing before it";
    // The segment runs from the previous sample (0, y 138) to this one (256, y 74), ending at
    // plotRight and starting one shift to its left.
    const auto segment = NextTraceSegment(state, 256.0, kLower, scale, g, 1);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->x0, 789);
    EXPECT_EQ(segment->y0, 138);
    EXPECT_EQ(segment->x1, 790);
    EXPECT_EQ(segment->y1, 74);
    EXPECT_EQ(state.rememberedY, 74);

    // The last argument counts shifts back from the right edge, so both ends move left by 2 * 3
    // pixels.
    const auto older = NextTraceSegment(state, 256.0, kLower, scale, g, 3, 2);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->x1, 790 - 2 * 3);
    EXPECT_EQ(older->x0, 790 - 3 * 3);
}

// A kNoValue sample yields no segment and clears the remembered point, so the next real sample
// only starts a new line.
TEST(TraceSegment, AGapDrawsNothingAndTheLineAfterItStartsFromTheSampleBeforeIt) {
    const ScopeGeometry g = Chart();
    const double scale = ScopeScale(g, kSpan);
    TraceDrawState state;
    NextTraceSegment(state, 512.0, kLower, scale, g, 1);
    ASSERT_TRUE(NextTraceSegment(state, 512.0, kLower, scale, g, 1)); // y 10 remembered
    EXPECT_FALSE(NextTraceSegment(state, kNoValue, kLower, scale, g, 1));
    EXPECT_FALSE(NextTraceSegment(state, kLower, kLower, scale, g, 1))
        << "the first sample after a gap has no predecessor";
    const auto after = NextTraceSegment(state, kLower, kLower, scale, g, 1);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->y0, 266) << "starts at the sample after the gap, not the one before it";
    EXPECT_EQ(after->y1, 266);
}

TEST(TraceSegment, NotANumberIsAGapToo) {
    const ScopeGeometry g = Chart();
    TraceDrawState state;
    // Here lower is -10 and scale is 10 pixels per unit; only whether a segment is returned
    // matters.
    NextTraceSegment(state, 1.0, -10.0, 10.0, g, 1);
    EXPECT_FALSE(NextTraceSegment(state, std::nan(""), -10.0, 10.0, g, 1));
    EXPECT_FALSE(NextTraceSegment(state, 1.0, -10.0, 10.0, g, 1));
}

} // namespace
} // namespace kestrova
