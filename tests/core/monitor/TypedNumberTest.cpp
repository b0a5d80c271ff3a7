/*
 * Tests ParseTypedInteger and ParseTypedReal, which turn typed text into controller values. Both
 * skip leading whitespace, take an optional sign and stop at the first character they cannot use.
 * Both return 0 when no number starts the text, and both saturate at the type's limits instead of
 * wrapping or going infinite. Only the first 63 characters are read. The real parser accepts plain
 * decimal notation with an optional exponent and a '.' point, in any locale.
 */
#include "monitor/TypedNumber.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

namespace kestrova {
namespace {

struct IntegerCase {
    std::string text;
    int32_t expected;
};

class ParseTypedIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseTypedIntegerTest, ReadsLikeACConversionWithoutWrapping) {
    EXPECT_EQ(ParseTypedInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTypedIntegerTest,
    ::testing::Values(IntegerCase{"150", 150}, IntegerCase{"150.7", 150},
                      IntegerCase{"  \t-42abc", -42}, IntegerCase{"+7", 7}, IntegerCase{"", 0},
                      IntegerCase{"abc", 0}, IntegerCase{"- 5", 0}, IntegerCase{"--5", 0},
                      IntegerCase{"-2147483648", std::numeric_limits<int32_t>::min()},
                      IntegerCase{"2147483647", std::numeric_limits<int32_t>::max()},
                      IntegerCase{"2147483648", std::numeric_limits<int32_t>::max()},
                      IntegerCase{"99999999999999999999", std::numeric_limits<int32_t>::max()},
                      IntegerCase{"-99999999999999999999", std::numeric_limits<int32_t>::min()},
                      // Only the first 63 characters reach the conversion.
                      IntegerCase{std::string(62, ' ') + "12", 1},
                      IntegerCase{std::string(61, ' ') + "12", 12}));

struct RealCase {
    std::string text;
    float expected;
};

class ParseTypedRealTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(ParseTypedRealTest, ReadsDecimalNumbersOnly) {
    EXPECT_EQ(ParseTypedReal(GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTypedRealTest,
    ::testing::Values(RealCase{"100.7", 100.7f}, RealCase{" -1.5e2rpm", -150.0f},
                      RealCase{"+.5", 0.5f}, RealCase{"5.", 5.0f}, RealCase{"2E-1", 0.2f},
                      RealCase{"1e", 1.0f}, RealCase{"1e+", 1.0f}, RealCase{".", 0.0f},
                      RealCase{"", 0.0f}, RealCase{"-", 0.0f},
                      // Only "." is a decimal point, whatever the locale.
                      RealCase{"1,5", 1.0f},
                      // Not numbers to a controller.
                      RealCase{"inf", 0.0f}, RealCase{"-nan", 0.0f}, RealCase{"0x10", 0.0f},
                      // Out of the float range: saturated, never infinite.
                      RealCase{"3.5e38", FLT_MAX}, RealCase{"1e999", FLT_MAX},
                      RealCase{"-1e999", -FLT_MAX}, RealCase{"1e-999", 0.0f},
                      RealCase{std::string(62, ' ') + "12", 1.0f}));

} // namespace
} // namespace kestrova
