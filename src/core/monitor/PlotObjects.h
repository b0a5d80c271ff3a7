// What the real-time plot can show: the plottable objects, the display scales, trace names and the
// limits applied to stored graph settings.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

struct PlotObject {
    const char* name;
    int objectIndex;  // 0: the "---" row, never read
    const char* unit; // empty when the object has none
    int minChannel;
    int maxChannel;
    bool readAsFloat;
};

struct PlotScale {
    const char* name;
    double factor;
};

inline constexpr int kNeutralScaleRow = 9; // "x1"

// The row number is what the settings store and the position in the selection lists.
std::span<const PlotObject> PlotObjects();
std::span<const PlotScale> PlotScales();

// The row, or "---" (row 0) when the stored number is outside the table.
const PlotObject& PlotObjectAt(int row);
// The factor of a stored scale row; outside the table counts as "x1".
double PlotScaleFactor(int scaleRow);

int ClampObjectRow(int row);
int ClampScaleRow(int row);
int ClampChannel(int objectRow, int channel);

// A typed channel: a signed decimal number between optional blanks, 0 when the text is anything
// else.
int ParseChannelText(std::string_view text);

// "Velocity 1 [RPM]", "Battery Voltage [V] (x10)"; empty for "---" and rows outside the table.
std::string PlotTraceName(int objectRow, int channel, int scaleRow);

// The vertical half-range after one wheel step, on the ladder 1, 2, 4, 10, 20, 40, ... 400000.
int NextValueRange(double halfRange, bool forward);

} // namespace kestrova
