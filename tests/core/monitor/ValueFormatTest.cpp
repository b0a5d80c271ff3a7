/*
 * Checks the number formatting helpers against fixed expectations: FormatFixed for decimals and
 * width, FormatInteger for width, and TruncateToInt for conversion to a 32-bit integer.
 */
#include "monitor/ValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kestrova {
namespace {

struct FixedCase {
    double value;
    int decimals;
    int width;
    std::string expected;
};

class FormatFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixedTest, MatchesTheCFormat) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixedTest,
    ::testing::Values(FixedCase{1.5, 3, 0, "1.500"}, FixedCase{-0.0004, 3, 0, "-0.000"},
                      FixedCase{24.06, 1, 0, "24.1"}, FixedCase{2.5, 0, 5, "    2"},
                      FixedCase{3.5, 0, 5, "    4"}, FixedCase{1.5, 3, 7, "  1.500"},
                      FixedCase{-123456.789, 3, 7, "-123456.789"},
                      FixedCase{1e20, 1, 0, "100000000000000000000.0"},
                      FixedCase{std::numeric_limits<double>::infinity(), 3, 0, "inf"},
                      FixedCase{std::nan(""), 1, 5, "  nan"}));

TEST(FormatIntegerTest, PadsToTheWidth) {
    EXPECT_EQ(FormatInteger(-5), "-5");
    EXPECT_EQ(FormatInteger(-5, 5), "   -5");
    EXPECT_EQ(FormatInteger(123456, 5), "123456");
}

struct TruncateCase {
    double value;
    int32_t expected;
};

class TruncateToIntTest : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateToIntTest, TruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(TruncateToInt(GetParam().value), GetParam().expected) << GetParam().value;
}

// Fractions drop toward zero, so -0.9 gives 0; values past the int32 range clamp to its limits,
// and NaN gives 0.
INSTANTIATE_TEST_SUITE_P(Values, TruncateToIntTest,
                         ::testing::Values(TruncateCase{100.7, 100}, TruncateCase{-100.7, -100},
                                           TruncateCase{-0.9, 0},
                                           TruncateCase{1e20, std::numeric_limits<int32_t>::max()},
                                           TruncateCase{-1e20, std::numeric_limits<int32_t>::min()},
                                           TruncateCase{std::nan(""), 0}));

} // namespace
} // namespace kestrova
