/*
 * Checks the helpers that turn numbers into text and text into numbers. FormatTrimmedFloat rounds
 * to a set number of decimals and then drops trailing zeros, but keeps one decimal.
 * FormatShortestFloat prints like %g. IntegerOfEditedText and FloatOfEditedText read the number at
 * the start of edited text, or give nothing. ParseDecimalInteger reads like atoi but clamps on
 * overflow. One test repeats some calls under a decimal-comma locale to show that the output still
 * uses a dot.
 */
#include "config/ValueText.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

namespace kestrova {
namespace {

struct TrimCase {
    double value;
    int decimals;
    const char* shown;
};

class TrimmedFloatTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimmedFloatTest, DropsTrailingZerosButKeepsOneDecimal) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(FormatTrimmedFloat(c.value, c.decimals), c.shown);
}

// With 0 decimals no decimal is kept (12 gives "12"). Rounding works on the stored binary value:
// 1.05 lies just above the half and gives "1.1", while -0.25 gives "-0.2".
INSTANTIATE_TEST_SUITE_P(Formats, TrimmedFloatTest,
                         ::testing::Values(TrimCase{1.10f, 2, "1.1"}, TrimCase{2.0f, 2, "2.0"},
                                           TrimCase{1.5, 3, "1.5"}, TrimCase{0.0001f, 6, "0.0001"},
                                           TrimCase{12.0, 0, "12"}, TrimCase{100.0, 1, "100.0"},
                                           TrimCase{-0.25, 1, "-0.2"}, TrimCase{0.0, 6, "0.0"},
                                           TrimCase{1.05, 1, "1.1"}, TrimCase{10.0, 3, "10.0"}));

TEST(TrimmedFloatTest, IgnoresTheDesktopLocale) {
    // Qt programs take the desktop's locale; a decimal comma must not reach texts or files.
    test::ScopedCommaLocale comma;
    // The test is skipped rather than failed when the comma locale cannot be set.
    if (!comma.Active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale, installed or built for the tests";
    }
    // This confirms the C locale really switched, so the checks below prove the helpers ignore it.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(FormatTrimmedFloat(1.5, 3), "1.5");
    EXPECT_EQ(FormatShortestFloat(0.125), "0.125");
    EXPECT_EQ(LeadingDecimalNumber("0.125"), 0.125);
}

struct ShortCase {
    double value;
    const char* text;
};

class ShortestFloatTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortestFloatTest, PrintsLikePercentG) {
    EXPECT_EQ(FormatShortestFloat(GetParam().value), GetParam().text);
}

// %g uses six significant digits and switches to exponent form when the exponent is below -4 or at
// least 6. So 100000 stays plain but 1000000 prints as 1e+06, and 123456789 rounds to 1.23457e+08.
// Six digits also hide the binary error of 1.1f and 0.1f.
INSTANTIATE_TEST_SUITE_P(Formats, ShortestFloatTest,
                         ::testing::Values(ShortCase{0.125, "0.125"}, ShortCase{1.0, "1"},
                                           ShortCase{1.1f, "1.1"}, ShortCase{100000.0, "100000"},
                                           ShortCase{1000000.0, "1e+06"},
                                           ShortCase{0.0001, "0.0001"}, ShortCase{0.00001, "1e-05"},
                                           ShortCase{-2.5, "-2.5"},
                                           ShortCase{123456789.0, "1.23457e+08"},
                                           ShortCase{0.1f, "0.1"}));

// Expected results of both readers for one text. nullopt means the reader finds no number.
struct EditCase {
    const char* text;
    std::optional<int32_t> integer;
    std::optional<float> real;
};

class EditedTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditedTextTest, ReadsTheNumberAtTheStart) {
    const EditCase& c = GetParam();
    EXPECT_EQ(IntegerOfEditedText(c.text), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(FloatOfEditedText(c.text), c.real) << '"' << c.text << '"';
}

// The integer reader stops at '.', 'e' or 'x': "12.7" gives 12 and "1e3" gives 1, while the float
// reader takes the exponent and gives 1000. "2147483648" does not fit in int32 but fits a float,
// and "1e39" overflows a float while its integer part still reads as 1. A bare sign or point is no
// number, and a dangling "e" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, EditedTextTest,
    ::testing::Values(
        EditCase{" 12abc", 12, 12.0f}, EditCase{"\t12", 12, 12.0f},
        EditCase{"abc", std::nullopt, std::nullopt}, EditCase{"", std::nullopt, std::nullopt},
        EditCase{"---", std::nullopt, std::nullopt}, EditCase{"1e3", 1, 1000.0f},
        EditCase{"12.7", 12, 12.7f}, EditCase{"-3.5", -3, -3.5f}, EditCase{"+7", 7, 7.0f},
        EditCase{".5", 0, 0.5f}, EditCase{"1e", 1, 1.0f}, EditCase{"-", std::nullopt, std::nullopt},
        EditCase{".", std::nullopt, std::nullopt},
        // strtod would take these; they are no decimal numbers.
        EditCase{"inf", std::nullopt, std::nullopt}, EditCase{"nan", std::nullopt, std::nullopt},
        EditCase{"0x10", 0, 0.0f}, EditCase{"2147483647", 2147483647, 2147483647.0f},
        EditCase{"-2147483648", -2147483648, -2147483648.0f},
        EditCase{"2147483648", std::nullopt, 2147483648.0f}, EditCase{"1e39", 1, std::nullopt},
        EditCase{"1e400", 1, std::nullopt}));

struct IntegerCase {
    const char* text;
    int32_t value;
};

class DecimalIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(DecimalIntegerTest, ReadsLikeAtoiWithoutOverflow) {
    EXPECT_EQ(ParseDecimalInteger(GetParam().text), GetParam().value);
}

// Unlike IntegerOfEditedText, text without a number gives 0 here, and overflow clamps to the int32
// limits.
INSTANTIATE_TEST_SUITE_P(Texts, DecimalIntegerTest,
                         ::testing::Values(IntegerCase{"1500", 1500}, IntegerCase{"-20", -20},
                                           IntegerCase{" 7x", 7}, IntegerCase{"---", 0},
                                           IntegerCase{"", 0}, IntegerCase{"12.9", 12},
                                           IntegerCase{"99999999999", 2147483647},
                                           IntegerCase{"-99999999999", -2147483647 - 1}));

} // namespace
} // namespace kestrova
