/*
 * Tests the calibration arithmetic. NormalizedOutput maps a raw reading onto roughly -1 to 1 from
 * min, center, max and a deadband. ShapeLinearity bends that output by the exponent a linearity
 * choice selects. The plot helpers turn values into pixels, a deadband band or line, and a
 * 101-point curve. StartCapture and ApplyCaptureReading set the range to one reading and then
 * widen it.
 */
#include "config/CalibrationMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

// Min 1000, center 1500, max 2000 and deadband 20: the band is 1490 to 1510.
const CalibrationValues kStandard{0, 1000, 1500, 2000, 20};

struct OutputCase {
    CalibrationValues values;
    int32_t raw;
    float output;
};

class NormalizedOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(NormalizedOutputTest, MapsTheReadingOntoMinusOneToOne) {
    const OutputCase& c = GetParam();
    EXPECT_FLOAT_EQ(NormalizedOutput(c.raw, c.values), c.output) << c.raw;
}

// Outside the band, the distance from the band's edge is divided by that edge's distance to max or
// min. 1755 gives (1755 - 1510) / (2000 - 1510) = 0.5, and 1245 gives (1245 - 1490) / 490 = -0.5.
// Readings past max are not clipped: 2098 gives 588 / 490 = 1.2.
INSTANTIATE_TEST_SUITE_P(
    Readings, NormalizedOutputTest,
    ::testing::Values(OutputCase{kStandard, 1510, 0.0f}, OutputCase{kStandard, 1490, 0.0f},
                      OutputCase{kStandard, 2000, 1.0f}, OutputCase{kStandard, 1755, 0.5f},
                      OutputCase{kStandard, 1000, -1.0f}, OutputCase{kStandard, 2098, 1.2f},
                      OutputCase{kStandard, 1245, -0.5f}, OutputCase{kStandard, 1511, 1.0f / 490},
                      // Deadband 21 gives the same band as 20.
                      OutputCase{{0, 1000, 1500, 2000, 21}, 1510, 0.0f},
                      OutputCase{{0, 1000, 1500, 2000, 21}, 1511, 1.0f / 490},
                      // Max inside the band: nothing above it.
                      OutputCase{{0, 1000, 1500, 1505, 20}, 1800, 0.0f},
                      OutputCase{{0, 1495, 1500, 2000, 20}, 1200, 0.0f},
                      // Extreme values do not overflow.
                      OutputCase{{0, std::numeric_limits<int32_t>::min(), 0,
                                  std::numeric_limits<int32_t>::max(), 0},
                                 std::numeric_limits<int32_t>::max(),
                                 1.0f},
                      OutputCase{{0, std::numeric_limits<int32_t>::min(), 0,
                                  std::numeric_limits<int32_t>::max(), 0},
                                 std::numeric_limits<int32_t>::min(),
                                 -1.0f}));

struct ShapeCase {
    int linearity;
    float x;
    float y;
};

class LinearityShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Exact equality: the shaped float must match the expected value bit for bit.
TEST_P(LinearityShapeTest, RaisesToTheChoicesExponent) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(ShapeLinearity(c.x, c.linearity), c.y) << c.linearity << " " << c.x;
}

// From the cases, choice 2 squares and 3 cubes while keeping the sign, 5 and 6 take the square and
// cube roots, and 1 and 4 use exponents 1.4 and 1/1.4. Choices 0, -1 and 7 leave x unchanged.
// Inputs above 1 are shaped too.
INSTANTIATE_TEST_SUITE_P(
    Choices, LinearityShapeTest,
    ::testing::Values(ShapeCase{2, -0.5f, -0.25f}, ShapeCase{5, 0.25f, 0.5f},
                      ShapeCase{0, 0.3f, 0.3f}, ShapeCase{-1, 0.3f, 0.3f}, ShapeCase{7, 0.3f, 0.3f},
                      ShapeCase{3, -0.5f, -0.125f}, ShapeCase{6, 0.125f, 0.5f},
                      ShapeCase{1, 1.0f, 1.0f},
                      // Single-precision exponents: 0.5^1.39999998 and 0.5^0.71428573.
                      ShapeCase{1, 0.5f, static_cast<float>(0.37892914788975096)},
                      ShapeCase{4, -0.5f, static_cast<float>(-0.6095068199074813)},
                      ShapeCase{1, 1.2f, static_cast<float>(1.290784574515827)}));

// Px maps 0 to 30 and 1 to 330, so one unit is 300 pixels, with no clipping (-2 gives -570). Py
// counts upward from height 400: -1 sits 23 pixels up, 0 sits 173 and 1 sits 323.
TEST(CalibrationPlotScaleTest, PutsTheUnitSquareAtFixedPixels) {
    const CalibrationPlotScale scale{400};
    EXPECT_EQ(scale.Px(0.0), 30);
    EXPECT_EQ(scale.Px(1.0), 330);
    EXPECT_EQ(scale.Px(-2.0), -570);
    EXPECT_EQ(scale.Py(-1.0), 400 - 23);
    EXPECT_EQ(scale.Py(1.0), 400 - 323);
    EXPECT_EQ(scale.Py(0.0), 400 - 173);
    EXPECT_EQ(scale.Py(-1.5), 400 + 53);
}

// The band 1490 to 1510 becomes 0.49 to 0.51 of the 1000-wide min-to-max span. A deadband of 1
// gives a line at the center's position, (1250 - 1000) / 1000 = 0.25. No band comes back when min
// is not below max.
TEST(CalibrationPlotTest, DeadbandIsABandOrALine) {
    const auto band = DeadbandOnPlot(kStandard);
    ASSERT_TRUE(band.has_value());
    EXPECT_FALSE(band->isLine);
    EXPECT_DOUBLE_EQ(band->from, 490.0 / 1000.0);
    EXPECT_DOUBLE_EQ(band->to, 510.0 / 1000.0);

    const auto line = DeadbandOnPlot({0, 1000, 1250, 2000, 1});
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->isLine);
    EXPECT_DOUBLE_EQ(line->from, 0.25);

    EXPECT_FALSE(DeadbandOnPlot({0, 1500, 1500, 1500, 20}).has_value());
    EXPECT_FALSE(DeadbandOnPlot({0, 2000, 1500, 1000, 20}).has_value());
}

// The points run from t = 0 at min in even steps. The last point has t below 1, so max itself is
// never sampled.
TEST(CalibrationPlotTest, CurvesHave101PointsFromMinTowardMax) {
    CalibrationValues values = kStandard;
    values.linearity = 2;
    const auto points = CalibrationCurve(values);
    ASSERT_EQ(points.size(), 101u);
    EXPECT_EQ(points.front().raw, 1000);
    EXPECT_FLOAT_EQ(points.front().normalized, -1.0f);
    EXPECT_FLOAT_EQ(points.front().shaped, -1.0f);
    EXPECT_LT(points.back().t, 1.0f);
    EXPECT_GE(points.back().raw, 1989);
    for (const auto& point : points) {
        EXPECT_FLOAT_EQ(point.shaped, ShapeLinearity(point.normalized, 2));
        EXPECT_FLOAT_EQ(point.normalized, NormalizedOutput(point.raw, values));
    }

    // Min equal to max: every point uses min.
    for (const auto& point : CalibrationCurve({0, 1500, 1500, 1500, 20})) {
        EXPECT_EQ(point.raw, 1500);
    }
}

// StartCapture puts min, center and max at the reading. Each later non-negative reading becomes
// the center, widens min or max when it lies outside, and returns true. -1 is rejected.
TEST(CalibrationCaptureTest, WidensTheRangeAroundTheLastReading) {
    CalibrationValues values = kStandard;
    StartCapture(values, 1480);
    EXPECT_EQ(values, (CalibrationValues{0, 1480, 1480, 1480, 20}));
    EXPECT_TRUE(ApplyCaptureReading(values, 1900));
    EXPECT_TRUE(ApplyCaptureReading(values, 1100));
    EXPECT_FALSE(ApplyCaptureReading(values, -1));
    EXPECT_TRUE(ApplyCaptureReading(values, 1500));
    EXPECT_EQ(values, (CalibrationValues{0, 1100, 1500, 1900, 20}));
}

} // namespace
} // namespace kestrova
