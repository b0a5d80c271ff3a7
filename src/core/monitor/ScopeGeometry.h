// Where the strip chart draws: plot area from the control's size, value-to-pixel mapping, grid rows
// and the segment each new sample adds. Pure, so the picture's rules are tested without a window.
#pragma once

#include <cmath>
#include <limits>
#include <optional>

namespace kestrova {

// The no-value marker of a sample: kept in the history, never drawn.
inline constexpr double kNoValue = std::numeric_limits<double>::infinity();

// A sample that can be drawn; NaN from a controller counts as no value as well.
inline bool IsDrawable(double value) {
    return value != kNoValue && !std::isnan(value);
}

inline constexpr int kScopePlotLeftMargin = 60;
inline constexpr int kScopeRightMargin = 10;
inline constexpr int kScopeTopMargin = 10;

// Client and plot rectangles in client pixels; right and bottom are inclusive frame lines.
struct ScopeGeometry {
    int clientWidth = 0;
    int clientHeight = 0;
    int plotLeft = kScopePlotLeftMargin;
    int plotTop = kScopeTopMargin;
    int plotRight = 0;
    int plotBottom = 0;

    int PlotWidth() const { return plotRight - plotLeft; }
    int PlotHeight() const { return plotBottom - plotTop; }
};

// The room below the plot holds legend rows of the label font (fontHeight pixels each): the
// classic two, more when the trace names need them. leftMargin is widened by the control when its
// value labels need more than the usual 60 pixels.
ScopeGeometry ComputeScopeGeometry(int clientWidth, int clientHeight, int fontHeight,
                                   int leftMargin = kScopePlotLeftMargin, int legendRows = 2);

// y of grid line i (1 .. gridLines), in integer arithmetic so grid and labels agree.
int GridLineY(const ScopeGeometry& geometry, int line, int gridLines);

// Pixels per value unit for a trace spanning `span` over the plot height.
double ScopeScale(const ScopeGeometry& geometry, double span);

// The pixel row of a value. Values far outside the plot are held a safe distance beyond it so a
// huge sample cannot overflow the integer conversion.
int ValueToPixel(double value, double lower, double scale, int plotBottom);

// One line a new sample column adds to a trace; both end points are drawn.
struct TraceSegment {
    int x0;
    int y0;
    int x1;
    int y1;
};

// What a trace remembers between columns.
struct TraceDrawState {
    double previous = kNoValue;
    int rememberedY = -1; // -1: none
};

// The segment for `current` entering at the right edge, `columnsBack` columns left of the newest
// (replay draws older columns where scrolling would have moved them). Updates the state: the
// previous value always, the remembered y when a segment is drawn, and a gap forgets it so the
// line after a gap starts from the sample before it, not from the one before the gap.
std::optional<TraceSegment> NextTraceSegment(TraceDrawState& state, double current, double lower,
                                             double scale, const ScopeGeometry& geometry, int shift,
                                             int columnsBack = 0);

} // namespace kestrova
