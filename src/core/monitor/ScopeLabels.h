// The strip chart's value labels and legend layout: which texts go where around the plot area.
#pragma once

#include "monitor/ScopeGeometry.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A value label; the text's right edge is at x and its vertical centre at y.
struct ScopeValueLabel {
    int x;
    int y;
    std::string text;
};

struct ScopeLabelTexts {
    int gridLines = 5;
    int decimals = 1;
    double lower = -10.0;
    double upper = 10.0;
    std::string_view minimumText; // replaces the lowest value when not empty
    std::string_view maximumText; // replaces the highest value when not empty
};

// "%.*f" with the given number of decimals.
std::string FormatScopeValue(double value, int decimals);

// Top, then either every grid line or, when the bands are too low for a label each (fewer than
// labelHeight pixels), only the middle, then bottom.
std::vector<ScopeValueLabel> ScopeValueLabels(const ScopeGeometry& geometry,
                                              const ScopeLabelTexts& texts, int labelHeight);

// Where a legend entry's sample line and name go; `nameWidth` 0 means the entry is not shown.
struct LegendEntry {
    int trace;
    int x; // left of the sample line; the name starts 12 pixels to the right
    int y; // top of the name
    int nameWidth;
};

// The classic room below the plot: two rows of names.
inline constexpr int kLegendClassicRows = 2;

// The rows the legend needs so every named trace keeps its whole name (at least the classic two):
// names follow each other, a name that does not fit starts the next row, and the last row ends
// left of `reservedRight` so it stays clear of the horizontal title. Only a name longer than a
// whole row is cut, to that row.
int LegendRowsNeeded(const ScopeGeometry& geometry, std::span<const int> nameWidths,
                     int reservedRight);

// Entries from left to right, row by row, in `rows` rows below the plot (row r at
// plotBottom + 3 + r * (nameHeight - 1)). With the rows LegendRowsNeeded asks for, every named
// trace has its entry. With fewer (a chart too low for them), the last row never starts over
// (which would write names over each other): a name that does not fit there gets only the room
// that is left, and none once that is gone.
std::vector<LegendEntry> LayoutLegend(const ScopeGeometry& geometry,
                                      std::span<const int> nameWidths, int nameHeight,
                                      int reservedRight, int rows = kLegendClassicRows);

} // namespace kestrova
