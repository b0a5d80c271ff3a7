// Drawing cost of the strip chart: one AddSample with eight traces on an 800 x 400 chart (scroll
// plus eight short lines on the off-screen plot layer), and one frame as the window shows it
// (background ANDed with the plot layer). Runs on the offscreen platform.
#include "widgets/strip_chart/OScopeCtrl.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using kestrova::ScopeColumn;
using kestrova::gui::COScopeCtrl;

ScopeColumn Wave(int tick) {
    ScopeColumn column;
    for (int k = 0; k < kestrova::kScopeTraceCount; ++k) {
        column[k] = 900.0 * std::sin(tick / (15.0 + 6.0 * k) + k);
    }
    return column;
}

void PrepareChart(COScopeCtrl& chart) {
    chart.resize(800, 400);
    chart.SetGridLines(7);
    chart.SetValueRange(-1000.0, 1000.0);
    chart.Rebuild(true);
}

void BM_AddSampleEightTraces(benchmark::State& state) {
    COScopeCtrl chart;
    PrepareChart(chart);
    int tick = 0;
    for (auto _ : state) {
        chart.AddSample(Wave(tick++), false, true);
    }
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddSampleEightTraces)->Unit(benchmark::kMicrosecond);

void BM_ComposeFrame(benchmark::State& state) {
    COScopeCtrl chart;
    PrepareChart(chart);
    for (int tick = 0; tick < 1000; ++tick) {
        chart.AddSample(Wave(tick), false, true);
    }
    for (auto _ : state) {
        QImage frame = chart.ComposedImage();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

// A resize or a change of range: background and the whole visible history again.
void BM_RebuildFullHistory(benchmark::State& state) {
    COScopeCtrl chart;
    PrepareChart(chart);
    for (int tick = 0; tick < 1000; ++tick) {
        chart.AddSample(Wave(tick), false, true);
    }
    for (auto _ : state) {
        chart.Rebuild(true);
    }
}
BENCHMARK(BM_RebuildFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
