/*
 * Computes the strip chart's plot rectangle and the value-to-pixel mapping without any window. The
 * geometry from ComputeScopeGeometry feeds GridLineY, ScopeScale and NextTraceSegment.
 * NextTraceSegment carries per-trace state between calls, so for each trace it is called once per
 * new column, in time order.
 */
#include "monitor/ScopeGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace kestrova {

ScopeGeometry ComputeScopeGeometry(int clientWidth, int clientHeight, int fontHeight,
                                   int leftMargin, int legendRows) {
    ScopeGeometry geometry;
    geometry.clientWidth = clientWidth;
    geometry.clientHeight = clientHeight;
    geometry.plotLeft = leftMargin;
    geometry.plotTop = kScopeTopMargin;
    geometry.plotRight = clientWidth - kScopeRightMargin;
    // The legend rows plus 10 pixels are kept below the plot. A 400-pixel client with 2 rows of a
    // 16-pixel font gives a bottom of 400 - 42 = 358.
    geometry.plotBottom = clientHeight - (legendRows * fontHeight + 10);
    return geometry;
}

int GridLineY(const ScopeGeometry& geometry, int line, int gridLines) {
    return geometry.PlotHeight() * line / (gridLines + 1) + geometry.plotTop;
}

double ScopeScale(const ScopeGeometry& geometry, double span) {
    // A zero span gives a scale of 0, which puts every value on plotBottom instead of dividing by
    // zero.
    return span != 0.0 ? geometry.PlotHeight() / span : 0.0;
}

int ValueToPixel(double value, double lower, double scale, int plotBottom) {
    // Far enough that a clipped line keeps its slope on any screen, small enough for an int.
    constexpr double kLimit = 1'000'000.0;
    const double offset = std::clamp(std::trunc((value - lower) * scale), -kLimit, kLimit);
    // Pixel rows grow downward, so larger values are drawn higher.
    return plotBottom - static_cast<int>(offset);
}

std::optional<TraceSegment> NextTraceSegment(TraceDrawState& state, double current, double lower,
                                             double scale, const ScopeGeometry& geometry, int shift,
                                             int columnsBack) {
    const double previous = state.previous;
    state.previous = current;
    if (!IsDrawable(previous) || !IsDrawable(current)) {
        state.rememberedY = -1;
        return std::nullopt;
    }
    // Replay moves the segment shift pixels to the left for each column back.
    const int right = geometry.plotRight - columnsBack * shift;
    TraceSegment segment;
    segment.x0 = right - shift;
    // Reusing the last drawn end makes consecutive segments join exactly. A remembered y of 0 or
    // -1 is recomputed from the previous value.
    segment.y0 = state.rememberedY > 0 ? state.rememberedY
                                       : ValueToPixel(previous, lower, scale, geometry.plotBottom);
    segment.x1 = right;
    segment.y1 = ValueToPixel(current, lower, scale, geometry.plotBottom);
    state.rememberedY = segment.y1;
    return segment;
}

} // namespace kestrova
