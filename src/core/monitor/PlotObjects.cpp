/*
 * Defines the fixed tables of plottable controller objects and display scales. The plot's
 * selection lists and the stored settings both index these tables by row. Lookups fall back to the
 * "---" row or to the neutral x1 scale when a stored number is out of range, while the Clamp
 * functions pull a number to the nearest valid row or channel. The file also parses typed channel
 * numbers, builds trace names and moves the vertical half-range along a fixed ladder on each wheel
 * step.
 */
#include "monitor/PlotObjects.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace kestrova {
namespace {

// Settings store the row number, so inserting a row changes the meaning of every saved selection
// after it. Row 0 allows only channel 0.
constexpr PlotObject kObjects[] = {
    {"---", 0, "", 0, 0, false},
    {"Battery Voltage", 8, "V", 0, 0, true},
    {"Battery Current", 9, "A", 0, 0, true},
    {"User Value", 56, "", 1, 32, false},
    {"Temp Value", 57, "", 1, 32, false},
    {"Position Command", 111, "pulse", 1, 2, false},
    {"Velocity Command", 112, "RPM", 1, 2, true},
    {"Current Command", 113, "A", 1, 2, true},
    {"Voltage Command", 114, "V", 1, 2, true},
    {"Temperature", 121, "'C", 1, 2, true},
    {"Voltage", 122, "V", 1, 2, true},
    {"Current", 123, "A", 1, 2, true},
    {"Velocity", 124, "RPM", 1, 2, true},
    {"Position", 125, "pulse", 1, 2, false},
    {"Hall Count", 126, "pulse", 1, 2, false},
    {"AI Potentiometer", 131, "", 1, 2, true},
    {"AI Tachometer", 132, "", 1, 2, true},
    {"DI Value", 201, "", 1, 12, false},
    {"DO Value", 211, "", 1, 12, false},
    {"AI Raw Value", 221, "", 1, 6, false},
    {"AI Converted Value", 222, "", 1, 6, true},
    {"PI Raw Value", 231, "", 1, 6, false},
    {"PI Converted Value", 232, "", 1, 6, true},
};

// Row 9 is "x1", which kNeutralScaleRow names. The rows run in 1-2-5 steps from /1000 to x1000.
constexpr PlotScale kScales[] = {
    {"/1000", 0.001}, {"/500", 0.002}, {"/200", 0.005}, {"/100", 0.01},    {"/50", 0.02},
    {"/20", 0.05},    {"/10", 0.1},    {"/5", 0.2},     {"/2", 0.5},       {"x1", 1.0},
    {"x2", 2.0},      {"x5", 5.0},     {"x10", 10.0},   {"x20", 20.0},     {"x50", 50.0},
    {"x100", 100.0},  {"x200", 200.0}, {"x500", 500.0}, {"x1000", 1000.0},
};

constexpr int kObjectRows = static_cast<int>(std::size(kObjects));
constexpr int kScaleRows = static_cast<int>(std::size(kScales));

// Rungs that a doubling or halving lands on besides the ladder itself, and where they snap.
constexpr std::array<std::pair<int64_t, int64_t>, 10> kRangeSnaps = {{
    {5, 4},
    {8, 10},
    {50, 40},
    {80, 100},
    {500, 400},
    {800, 1000},
    {5000, 4000},
    {8000, 10000},
    {50000, 40000},
    {80000, 100000},
}};
// The top rung of the ladder; NextValueRange never returns more than this.
constexpr int64_t kHighestRange = 400000;

} // namespace

std::span<const PlotObject> PlotObjects() {
    return kObjects;
}

std::span<const PlotScale> PlotScales() {
    return kScales;
}

const PlotObject& PlotObjectAt(int row) {
    // A negative row or a row past the end reads as row 0 rather than indexing outside the array.
    return kObjects[row >= 0 && row < kObjectRows ? row : 0];
}

double PlotScaleFactor(int scaleRow) {
    return kScales[scaleRow >= 0 && scaleRow < kScaleRows ? scaleRow : kNeutralScaleRow].factor;
}

int ClampObjectRow(int row) {
    // Unlike PlotObjectAt, this pulls a number to the nearest end, so 99 becomes the last row, 22.
    return std::clamp(row, 0, kObjectRows - 1);
}

int ClampScaleRow(int row) {
    return std::clamp(row, 0, kScaleRows - 1);
}

int ClampChannel(int objectRow, int channel) {
    const PlotObject& object = PlotObjectAt(objectRow);
    // The range comes from the object's row, so for Velocity a channel of 5 becomes 2. For "---",
    // and for rows outside the table, every channel becomes 0.
    return std::clamp(channel, object.minChannel, object.maxChannel);
}

int ParseChannelText(std::string_view text) {
    // Leading blanks and one plus sign are stripped here because from_chars accepts neither.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too long for 64 bits saturates by its sign, so a 20-digit negative gives INT32_MIN.
    if (error == std::errc::result_out_of_range) {
        return !text.empty() && text.front() == '-' ? INT32_MIN : INT32_MAX;
    }
    // Empty text, or text that does not start with a digit or '-', such as "abc", gives 0.
    if (error != std::errc() || end == text.data()) {
        return 0;
    }
    // Only blanks may follow the digits, so "12x" gives 0.
    for (const char* rest = end; rest != text.data() + text.size(); ++rest) {
        if (*rest != ' ' && *rest != '\t') {
            return 0;
        }
    }
    // A value that fits in 64 bits but not in 32 is clamped, so 5000000000 gives INT32_MAX.
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string PlotTraceName(int objectRow, int channel, int scaleRow) {
    if (objectRow < 1 || objectRow >= kObjectRows) {
        return {};
    }
    const PlotObject& object = kObjects[objectRow];
    std::string name = object.name;
    // A channel of 0 or less is left out of the name, as with the battery rows.
    if (channel > 0) {
        name += ' ' + std::to_string(channel);
    }
    if (object.unit[0] != '\0') {
        name += std::string(" [") + object.unit + ']';
    }
    // A stored scale outside the table counts as x1 and, like x1 itself, adds no suffix.
    const int scale = scaleRow >= 0 && scaleRow < kScaleRows ? scaleRow : kNeutralScaleRow;
    if (scale != kNeutralScaleRow) {
        name += std::string(" (") + kScales[scale].name + ')';
    }
    return name;
}

int NextValueRange(double halfRange, bool forward) {
    // 64 bits and a clamped start, so a huge stored range cannot overflow the doubling.
    const double start = std::clamp(std::trunc(halfRange), -1e12, 1e12);
    int64_t range = static_cast<int64_t>(start);
    // Doubling 4 gives 8, which snaps to 10. Halving 10 gives 5, which snaps to 4. Either
    // direction therefore stays on 1, 2, 4, 10, 20, 40 and so on.
    range = forward ? range * 2 : range / 2;
    for (const auto& [from, to] : kRangeSnaps) {
        if (range == from) {
            range = to;
            break;
        }
    }
    // Halving 1 gives 0, and a negative start gives a negative range; both become 1. Doubling
    // 400000 stays at 400000.
    return static_cast<int>(std::clamp<int64_t>(range, 1, kHighestRange));
}

} // namespace kestrova
