/*
 * Tests the text the scope draws around its plot. It covers value formatting under a comma locale,
 * the value labels placed on grid lines, and the legend layout below the plot. The legend tests
 * share an 800 x 300 chart fixture, where each entry takes a 12-pixel lead-in before its name.
 * Each legend row ends at plotRight except the last, which ends at kReservedRight.
 * LegendRowsNeeded says how many rows the names need, and the same count goes to
 * ComputeScopeGeometry and LayoutLegend so that the plot shrinks to make room.
 */
#include "monitor/ScopeLabels.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

namespace kestrova {
namespace {

// Keeps only the label texts, so that a whole label list can be compared in one line.
std::vector<std::string> Texts(const std::vector<ScopeValueLabel>& labels) {
    std::vector<std::string> texts;
    for (const ScopeValueLabel& label : labels) {
        texts.push_back(label.text);
    }
    return texts;
}

TEST(FormatScopeValue, FixedDecimalsWithAPointWhateverTheLocale) {
    // Switches the C locale to one with a decimal comma for the scope of the test, where the
    // platform has one.
    test::ScopedCommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale, installed or built for the tests";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(FormatScopeValue(-750.0, 1), "-750.0");
    EXPECT_EQ(FormatScopeValue(0.125, 2), "0.12");
    // A negative decimal count prints no decimals at all.
    EXPECT_EQ(FormatScopeValue(2.5, -3), "2");
    // Every digit of a huge range bound, none cut off.
    EXPECT_EQ(FormatScopeValue(1e300, 20).size(), 301u + 1u + 20u);
}

TEST(ScopeValueLabels, OneLabelPerGridLineBetweenTopAndBottom) {
    const ScopeGeometry g = ComputeScopeGeometry(800, 300, 12); // plot 10 .. 266
    ScopeLabelTexts texts;
    texts.gridLines = 3;
    texts.lower = -1000.0;
    texts.upper = 1000.0;
    // Three grid lines split the range into four bands of 500. The extremes are labelled too,
    // giving five labels from top to bottom. Their y values step by 64 pixels from 10 to 266.
    const auto labels = ScopeValueLabels(g, texts, 14);
    EXPECT_EQ(Texts(labels),
              (std::vector<std::string>{"1000.0", "500.0", "0.0", "-500.0", "-1000.0"}));
    EXPECT_EQ(labels[0].y, 10);
    EXPECT_EQ(labels[1].y, 74);
    EXPECT_EQ(labels[3].y, 202);
    EXPECT_EQ(labels[4].y, 266);
    for (const ScopeValueLabel& label : labels) {
        EXPECT_EQ(label.x, 56) << label.text;
    }
}

TEST(ScopeValueLabels, NarrowBandsLabelOnlyTopMiddleAndBottom) {
    // 7 lines over 64 pixels: bands of 8 pixels, too low for a label each.
    const ScopeGeometry g = ComputeScopeGeometry(400, 108, 12);
    ASSERT_EQ(g.PlotHeight(), 64);
    ScopeLabelTexts texts;
    texts.gridLines = 7;
    texts.lower = -40.0;
    texts.upper = 40.0;
    const auto labels = ScopeValueLabels(g, texts, 14);
    // With 8-pixel bands under a 14-pixel label height, only the top, the middle and the bottom
    // are labelled.
    EXPECT_EQ(Texts(labels), (std::vector<std::string>{"40.0", "0.0", "-40.0"}));
    EXPECT_EQ(labels[1].y, g.plotBottom - 32);
    EXPECT_EQ(labels[1].x, g.plotLeft - 2);
}

TEST(ScopeValueLabels, TextsReplaceTheExtremesAndDecimalsFollowTheSetting) {
    const ScopeGeometry g = ComputeScopeGeometry(800, 300, 12);
    ScopeLabelTexts texts;
    texts.gridLines = 1;
    texts.decimals = 3;
    texts.lower = 0.0;
    texts.upper = 1.0;
    texts.minimumText = "min";
    texts.maximumText = "max";
    // One grid line gives three labels. The custom texts replace the two extreme values, and only
    // the middle one shows the three decimals.
    EXPECT_EQ(Texts(ScopeValueLabels(g, texts, 14)),
              (std::vector<std::string>{"max", "0.500", "min"}));
}

// 800-pixel chart: the legend has from x 62 to 790 on its first row.
class LegendLayout : public testing::Test {
protected:
    ScopeGeometry g = ComputeScopeGeometry(800, 300, 12);
    // The height of one name; successive legend rows lie kNameHeight - 1 pixels apart.
    static constexpr int kNameHeight = 12;
    // The right limit for names on the last legend row.
    static constexpr int kReservedRight = 740;
};

// Each entry takes 12 + width + 12 pixels, so the 100-wide name moves the next one on by 124, and
// the 50-wide one by 74. Zero widths make no entry at all.
TEST_F(LegendLayout, NamesFollowEachOtherAndEmptyNamesTakeNoRoom) {
    const std::vector<int> widths = {100, 0, 50, 0, 0, 0, 0, 30};
    const auto entries = LayoutLegend(g, widths, kNameHeight, kReservedRight);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].trace, 0);
    EXPECT_EQ(entries[0].x, 62);
    EXPECT_EQ(entries[0].y, g.plotBottom + 3);
    EXPECT_EQ(entries[1].trace, 2);
    EXPECT_EQ(entries[1].x, 62 + 124);
    EXPECT_EQ(entries[2].trace, 7);
    EXPECT_EQ(entries[2].x, 62 + 124 + 74);
}

// Four 174-pixel entries reach 62 + 4 * 174 = 758, and a fifth would end past 790, so it starts
// row two.
TEST_F(LegendLayout, EightWideNamesContinueOnTheSecondRowWithoutOverlap) {
    const std::vector<int> widths(8, 150); // 174 pixels each: four fit on the first row
    const auto entries = LayoutLegend(g, widths, kNameHeight, kReservedRight);
    ASSERT_GE(entries.size(), 6u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].y, g.plotBottom + 3) << i;
        EXPECT_EQ(entries[i].x, 62 + 174 * i) << i;
    }
    for (size_t i = 4; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].y, g.plotBottom + kNameHeight + 2) << i;
        EXPECT_EQ(entries[i].x, 62 + 174 * static_cast<int>(i - 4)) << i;
        EXPECT_LE(entries[i].x + 12 + entries[i].nameWidth, kReservedRight) << i;
    }
    // Row two holds 62, 236, 410, 584; the last one is cut to the room before the title.
    ASSERT_EQ(entries.size(), 8u);
    // Row two is the last row by default, so the fourth entry there is cut at 740: 740 - 596 =
    // 144.
    EXPECT_EQ(entries[7].nameWidth, kReservedRight - (584 + 12));
}

// The second 400-wide name does not fit after the first (486 + 412 > 790), so it opens row two.
// The third follows it there and is cut at 740; the rest get no entry.
TEST_F(LegendLayout, NamesPastTheRoomOfTheSecondRowAreLeftOut) {
    const std::vector<int> widths(8, 400);
    const auto entries = LayoutLegend(g, widths, kNameHeight, kReservedRight);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].x, 62);
    EXPECT_EQ(entries[2].x, 62 + 424);
    EXPECT_EQ(entries[2].nameWidth, kReservedRight - (486 + 12));
}

// Every named trace keeps its whole name once the legend has the rows it asks for.
struct RowsCase {
    const char* what;
    std::vector<int> widths;
    int rows;
};

class LegendRows : public LegendLayout, public testing::WithParamInterface<RowsCase> {};

// Lays out with the row count the function asks for, then checks that every named trace keeps its
// full width. Entries stay in trace order, stay within their row's right limit and do not overlap
// their left neighbour.
TEST_P(LegendRows, EveryNameGetsItsEntryWithoutOverlap) {
    const RowsCase& c = GetParam();
    const int rows = LegendRowsNeeded(g, c.widths, kReservedRight);
    EXPECT_EQ(rows, c.rows) << c.what;
    const ScopeGeometry withRows = ComputeScopeGeometry(800, 300, 12, kScopePlotLeftMargin, rows);
    const auto entries = LayoutLegend(withRows, c.widths, kNameHeight, kReservedRight, rows);
    std::vector<int> named;
    for (size_t trace = 0; trace < c.widths.size(); ++trace) {
        if (c.widths[trace] > 0) {
            named.push_back(static_cast<int>(trace));
        }
    }
    ASSERT_EQ(entries.size(), named.size()) << c.what;
    // Rows after the first step down by kNameHeight - 1, starting 3 pixels below the plot.
    const int lastRowY = withRows.plotBottom + 3 + (rows - 1) * (kNameHeight - 1);
    for (size_t i = 0; i < entries.size(); ++i) {
        const LegendEntry& e = entries[i];
        EXPECT_EQ(e.trace, named[i]) << c.what;
        EXPECT_EQ(e.nameWidth, c.widths[e.trace]) << c.what << " trace " << e.trace;
        EXPECT_GT(e.y, withRows.plotBottom) << c.what;
        EXPECT_LE(e.y, lastRowY) << c.what;
        const int end = e.x + 12 + e.nameWidth;
        EXPECT_LE(end, e.y == lastRowY ? kReservedRight : withRows.plotRight) << c.what;
        if (i > 0 && entries[i - 1].y == e.y) {
            EXPECT_GE(e.x, entries[i - 1].x + 12 + entries[i - 1].nameWidth) << c.what;
        }
    }
    // The rows fit below the plot inside the control.
    EXPECT_LE(lastRowY + kNameHeight, 300) << c.what;
}

// Even four short names or no names at all get two rows, the smallest count these cases return.
INSTANTIATE_TEST_SUITE_P(
    Names, LegendRows,
    testing::Values(
        RowsCase{"four short names", {60, 60, 60, 60, 0, 0, 0, 0}, 2},
        // Graph 8 used to be dropped: the second row is full after graph 7.
        RowsCase{"eight wide names", std::vector<int>(8, 150), 3},
        RowsCase{"eight names of the longest kind", {170, 165, 160, 175, 170, 140, 150, 180}, 3},
        RowsCase{"gaps between named graphs", {150, 0, 150, 0, 150, 150, 0, 150}, 2},
        RowsCase{"no names", std::vector<int>(8, 0), 2}));

// A 900-pixel name cannot fit in one row, so it is cut to end 12 pixels before plotRight (790 - 12
// - 74 = 704). The next name then starts at the left of a new row.
TEST_F(LegendLayout, ANameLongerThanARowIsCutAndTheNextStartsAFreshRow) {
    const std::vector<int> widths = {900, 100, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(LegendRowsNeeded(g, widths, kReservedRight), 2);
    const auto entries = LayoutLegend(g, widths, kNameHeight, kReservedRight, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].x, 62);
    EXPECT_EQ(entries[0].nameWidth, g.plotRight - 12 - (62 + 12));
    EXPECT_EQ(entries[1].x, 62);
    EXPECT_EQ(entries[1].y, g.plotBottom + kNameHeight + 2);
    EXPECT_EQ(entries[1].nameWidth, 100);
}

} // namespace
} // namespace kestrova
