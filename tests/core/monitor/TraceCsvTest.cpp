/*
 * Tests the CSV export of the scope history. The header lists only traces that have a name, quoted
 * where needed, and each appended column then becomes one row of cells for those traces. Gaps are
 * written as empty cells, and numbers always use a decimal point. The local helpers split the
 * output back into lines and cells and read cells with std::from_chars, which ignores the locale.
 * This lets the first test compare the read-back values exactly with what was written.
 */
#include "monitor/TraceCsv.h"

#include "CommaLocale.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <sstream>
#include <vector>

namespace kestrova {
namespace {

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SplitCells(const std::string& line) {
    // Starts with one cell, so n commas give n + 1 cells and a trailing comma still yields an
    // empty last cell; quotes are not handled, which is enough for numeric rows.
    std::vector<std::string> cells(1);
    for (const char c : line) {
        if (c == ',') {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

double ReadCell(const std::string& cell) {
    // An empty cell is read back as a gap, matching how gaps are written.
    if (cell.empty()) {
        return kNoValue;
    }
    double value = 0.0;
    // A cell from_chars cannot read leaves 0.0.
    std::from_chars(cell.data(), cell.data() + cell.size(), value);
    return value;
}

TEST(TraceCsv, SamplesRoundTripThroughTheFile) {
    ScopeHistory history;
    ScopeTraceNames names;
    names[0] = "Velocity 1 [RPM]";
    names[3] = "Battery Voltage [V] (x10)";
    const std::vector<std::pair<double, double>> samples = {
        {1500.5, 241.9999885559082}, {-0.1, kNoValue}, {1e-7, 0.0}, {kNoValue, -3.0 / 7.0}};
    for (const auto& [velocity, battery] : samples) {
        ScopeColumn column;
        // The filler 123 must not appear anywhere, because only traces 0 and 3 are named.
        column.fill(123.0); // unnamed traces are not exported
        column[0] = velocity;
        column[3] = battery;
        history.Append(column);
    }
    test::TempDir dir;
    const auto path = dir.Path() / "plot.csv";
    ASSERT_TRUE(WriteTraceCsv(path, history, names));

    const auto lines = SplitLines(test::TempDir::ReadFile(path));
    // A header plus one row per appended column.
    ASSERT_EQ(lines.size(), samples.size() + 1) << "the initial empty entry is left out";
    EXPECT_EQ(lines[0], "Velocity 1 [RPM],Battery Voltage [V] (x10)");
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto cells = SplitCells(lines[i + 1]);
        ASSERT_EQ(cells.size(), 2u) << lines[i + 1];
        EXPECT_EQ(ReadCell(cells[0]), samples[i].first) << lines[i + 1];
        EXPECT_EQ(ReadCell(cells[1]), samples[i].second) << lines[i + 1];
    }
}

TEST(TraceCsv, NamesWithSeparatorsAreQuoted) {
    ScopeHistory history;
    ScopeColumn column;
    column.fill(kNoValue);
    column[1] = 2.5;
    history.Append(column);
    ScopeTraceNames names;
    names[0] = "a,b";
    names[1] = "say \"hi\"";
    // Fields containing a comma or a quote are wrapped in quotes, with inner quotes doubled. The
    // gap in trace 0 is an empty cell before the comma.
    EXPECT_EQ(FormatTraceCsv(history, names), "\"a,b\",\"say \"\"hi\"\"\"\n,2.5\n");
}

TEST(TraceCsv, NumbersKeepTheirPointUnderACommaLocale) {
    // The desktop program runs in the user's locale; a decimal comma would split the columns.
    test::ScopedCommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale, installed or built for the tests";
    }
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ScopeHistory history;
    ScopeColumn column;
    column.fill(kNoValue);
    column[0] = 1500.5;
    column[1] = -0.1;
    history.Append(column);
    ScopeTraceNames names;
    names[0] = "v";
    names[1] = "i";
    EXPECT_EQ(FormatTraceCsv(history, names), "v,i\n1500.5,-0.1\n");
}

// Most values print with 15 significant digits; 1/3 needs 17 to read back as the same double.
TEST(TraceCsv, CellsReadLikePrintfsFifteenDigits) {
    // Whole numbers stay whole up to fifteen digits; seventeen only where fifteen lose the value.
    const std::vector<std::pair<double, std::string>> cases = {
        {100000.0, "100000"},           {1200000.0, "1200000"}, {0.1, "0.1"},
        {-2147483648.0, "-2147483648"}, {1e-7, "1e-07"},        {1.0 / 3.0, "0.33333333333333331"},
    };
    ScopeTraceNames names;
    names[0] = "x";
    for (const auto& [value, text] : cases) {
        ScopeHistory history;
        ScopeColumn column;
        column.fill(kNoValue);
        column[0] = value;
        history.Append(column);
        EXPECT_EQ(FormatTraceCsv(history, names), "x\n" + text + "\n") << text;
    }
}

TEST(TraceCsv, NoNamedTraceGivesAnEmptyHeaderOnly) {
    ScopeHistory history;
    ScopeColumn column;
    column.fill(1.0);
    history.Append(column);
    // Without named traces the header is empty and no data rows follow.
    EXPECT_EQ(FormatTraceCsv(history, ScopeTraceNames{}), "\n");
}

TEST(TraceCsv, AnUnwritablePathFails) {
    test::TempDir dir;
    ScopeTraceNames names;
    names[0] = "x";
    // The directory "missing" does not exist, so the file cannot be opened and the write reports
    // failure.
    EXPECT_FALSE(WriteTraceCsv(dir.Path() / "missing" / "plot.csv", ScopeHistory(), names));
}

} // namespace
} // namespace kestrova
