// One tick of the real-time plot: reads every configured graph from the controller.
#pragma once

#include "monitor/ScopeHistory.h"

#include <array>

namespace kestrova {

class CKOVA_Interface;

// One graph's stored selection (row numbers as the settings keep them).
struct GraphSelection {
    int objectRow = 0;
    int channel = 1;
    int scaleRow = 9;
};

using GraphSelections = std::array<GraphSelection, kScopeTraceCount>;

// The value times the scale factor for each graph; the no-value marker for "---" and for every
// failed read, so one failing object leaves a gap in its own trace only.
ScopeColumn SampleGraphs(CKOVA_Interface& controller, const GraphSelections& graphs);

} // namespace kestrova
