#include "monitor/ScopeLabels.h"

#include "monitor/ValueFormat.h"

#include <algorithm>
#include <span>

namespace kestrova {
namespace {

constexpr int kLabelGap = 4;
constexpr int kLegendEntryRoom = 24; // sample line, gap and spacing around a name
constexpr int kLegendNameOffset = 12;
// Less room than this would show a sample line with hardly any name.
constexpr int kLegendMinimumRoom = 30;

std::string LabelText(std::string_view replacement, double value, int decimals) {
    return replacement.empty() ? FormatScopeValue(value, decimals) : std::string(replacement);
}

} // namespace

std::string FormatScopeValue(double value, int decimals) {
    return FormatFixed(value, std::clamp(decimals, 0, 20));
}

std::vector<ScopeValueLabel> ScopeValueLabels(const ScopeGeometry& geometry,
                                              const ScopeLabelTexts& texts, int labelHeight) {
    const int x = geometry.plotLeft - kLabelGap;
    const int lines = std::max(texts.gridLines, 0);
    const double span = texts.upper - texts.lower;
    std::vector<ScopeValueLabel> labels;
    labels.push_back(
        {x, geometry.plotTop, LabelText(texts.maximumText, texts.upper, texts.decimals)});
    if (geometry.PlotHeight() / (lines + 1) < labelHeight) {
        labels.push_back({geometry.plotLeft - 2, geometry.plotBottom - geometry.PlotHeight() / 2,
                          FormatScopeValue(texts.lower + span * 0.5, texts.decimals)});
    } else {
        for (int i = 1; i <= lines; ++i) {
            const double value = texts.lower + span * (lines - i + 1) / (lines + 1);
            labels.push_back(
                {x, GridLineY(geometry, i, lines), FormatScopeValue(value, texts.decimals)});
        }
    }
    labels.push_back(
        {x, geometry.plotBottom, LabelText(texts.minimumText, texts.lower, texts.decimals)});
    return labels;
}

namespace {

// The row-by-row layout of the names into a given number of rows.
struct LegendFlow {
    const ScopeGeometry& geometry;
    int reservedRight;
    int rows;

    int Start() const { return geometry.plotLeft + 2; }
    bool IsLast(int row) const { return row >= rows - 1; }
    // Where names of a row must end: the last row stops short of the horizontal title.
    int NameEnd(int row) const {
        return IsLast(row) ? reservedRight
                           : geometry.plotRight - (kLegendEntryRoom - kLegendNameOffset);
    }
    int Room(int row, int x) const { return NameEnd(row) - (x + kLegendNameOffset); }

    // Calls place(trace, x, row, shownWidth) for every entry that gets a place; false when some
    // name found no row of its own left.
    template <typename Place>
    bool Run(std::span<const int> nameWidths, Place&& place) const {
        int row = 0;
        int x = Start();
        bool everyNameHasARow = true;
        for (size_t index = 0; index < nameWidths.size(); ++index) {
            const int width = nameWidths[index];
            const auto trace = static_cast<int>(index);
            if (width <= 0) {
                continue;
            }
            if (Room(row, x) < width && x != Start() && !IsLast(row)) {
                ++row;
                x = Start();
            }
            const int room = Room(row, x);
            if (room >= width) {
                place(trace, x, row, width);
            } else if (x == Start()) {
                // Longer than a whole row: cut to it, and the row is full.
                if (room > 0) {
                    place(trace, x, row, room);
                }
                if (!IsLast(row)) {
                    ++row;
                    x = Start();
                    continue;
                }
            } else {
                everyNameHasARow = false;
                if (room >= std::min(width, kLegendMinimumRoom)) {
                    place(trace, x, row, room);
                }
            }
            x += width + kLegendEntryRoom;
        }
        return everyNameHasARow;
    }
};

} // namespace

int LegendRowsNeeded(const ScopeGeometry& geometry, std::span<const int> nameWidths,
                     int reservedRight) {
    const auto named = static_cast<int>(
        std::count_if(nameWidths.begin(), nameWidths.end(), [](int width) { return width > 0; }));
    for (int rows = kLegendClassicRows; rows < named; ++rows) {
        const LegendFlow flow{geometry, reservedRight, rows};
        if (flow.Run(nameWidths, [](int, int, int, int) {})) {
            return rows;
        }
    }
    // One name a row always does.
    return std::max(named, kLegendClassicRows);
}

std::vector<LegendEntry> LayoutLegend(const ScopeGeometry& geometry,
                                      std::span<const int> nameWidths, int nameHeight,
                                      int reservedRight, int rows) {
    std::vector<LegendEntry> entries;
    const LegendFlow flow{geometry, reservedRight, std::max(rows, 1)};
    flow.Run(nameWidths, [&](int trace, int x, int row, int shown) {
        entries.push_back({trace, x, geometry.plotBottom + 3 + row * (nameHeight - 1), shown});
    });
    return entries;
}

} // namespace kestrova
