/*
 * Takes one sample of each of the eight traces. It checks the selected object row, reads the
 * object from the controller as a float or an integer as the row says, and multiplies the value by
 * the selected scale factor. A row outside the table, row 0 and any failed read all give the
 * no-value marker.
 */
#include "monitor/PlotSampler.h"

#include "KOVA/KOVA_Interface.h"
#include "monitor/PlotObjects.h"

#include <cstdint>

namespace kestrova {
namespace {

double ReadGraph(CKOVA_Interface& controller, const GraphSelection& graph) {
    // The row is checked here, not through PlotObjectAt, which would quietly map a bad row to
    // "---".
    if (graph.objectRow < 1 || graph.objectRow >= static_cast<int>(PlotObjects().size())) {
        return kNoValue;
    }
    const PlotObject& object = PlotObjects()[graph.objectRow];
    const double factor = PlotScaleFactor(graph.scaleRow);
    if (object.readAsFloat) {
        float value = 0.0f;
        if (!controller.GetVal(value, object.objectIndex, graph.channel)) {
            return kNoValue;
        }
        return static_cast<double>(value) * factor;
    }
    int32_t value = 0;
    if (!controller.GetVal(value, object.objectIndex, graph.channel)) {
        return kNoValue;
    }
    return static_cast<double>(value) * factor;
}

} // namespace

ScopeColumn SampleGraphs(CKOVA_Interface& controller, const GraphSelections& graphs) {
    ScopeColumn column;
    for (int k = 0; k < kScopeTraceCount; ++k) {
        column[k] = ReadGraph(controller, graphs[k]);
    }
    return column;
}

} // namespace kestrova
