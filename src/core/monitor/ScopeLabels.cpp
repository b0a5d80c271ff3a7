#include "monitor/ScopeLabels.h"

#include "monitor/ValueFormat.h"

#include <algorithm>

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

std::vector<LegendEntry> LayoutLegend(const ScopeGeometry& geometry,
                                      std::span<const int> nameWidths, int nameHeight,
                                      int reservedRight) {
    const int start = geometry.plotLeft + 2;
    int x = start;
    int y = geometry.plotBottom + 3;
    bool secondRow = false;
    std::vector<LegendEntry> entries;
    for (size_t trace = 0; trace < nameWidths.size(); ++trace) {
        const int width = nameWidths[trace];
        if (width <= 0) {
            continue;
        }
        int shown = width;
        if (!secondRow && geometry.plotRight < x + width + kLegendEntryRoom) {
            secondRow = true;
            x = start;
            y = geometry.plotBottom + nameHeight + 2;
        }
        if (secondRow) {
            const int room = reservedRight - (x + kLegendNameOffset);
            if (room < std::min(width, kLegendMinimumRoom)) {
                break;
            }
            shown = std::min(width, room);
        }
        entries.push_back({static_cast<int>(trace), x, y, shown});
        x += width + kLegendEntryRoom;
    }
    return entries;
}

} // namespace kestrova
