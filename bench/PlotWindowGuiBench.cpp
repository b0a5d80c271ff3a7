// CPU share of the real-time plot window sampling eight objects of a virtual controller at its
// 33 ms period: the user-interface thread's CPU time per second of wall time, with the chart
// drawing and with drawing off (sampling only); the difference is the drawing's share.
#include "app/KestrovaDlg.h"
#include "monitor/RealTimePlotDlg.h"
#include "widgets/strip_chart/OScopeCtrl.h"

#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "settings/AppIni.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

using namespace kestrova;

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void WriteGraphSettings(const QString& directory) {
    CAppIni settings(std::filesystem::path(directory.toStdString()) / "Kestrova.ini", false);
    // Battery voltage, velocity 1 and 2, current 1 and 2, position 1, temperature 1, AI 1.
    const int rows[8] = {1, 12, 12, 11, 11, 13, 9, 19};
    const int channels[8] = {0, 1, 2, 1, 2, 1, 1, 1};
    for (int k = 0; k < 8; ++k) {
        settings.graphVariable[k] = rows[k];
        settings.graphChannel[k] = channels[k];
    }
    settings.Save();
}

void RunPlot(benchmark::State& state, bool drawing) {
    QTemporaryDir home;
    qputenv("KESTROVA_HOME", home.path().toUtf8());
    WriteGraphSettings(home.path());
    std::string error;
    auto device = sim::VirtualDevice::Start(sim::SimConfig{}, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialCOM port(device->SlavePath(), 115200);
    if (!port.Open()) {
        state.SkipWithError("cannot open the virtual controller's line");
        return;
    }
    CKOVA_Serial controller(port, "pts", 1, 30);
    auto window = std::make_unique<gui::CKestrovaDlg>();
    gui::CRealTimePlotDlg& plot = window->RealTimePlot();
    plot.show();
    plot.Chart().SetDrawingEnabled(drawing);
    window->SetCurrentController(&controller);

    double cpu = 0.0;
    double wall = 0.0;
    size_t samples = 0;
    for (auto _ : state) {
        const size_t before = plot.Chart().History().Size();
        const double cpuStart = ThreadCpuSeconds();
        // A real event loop: it sleeps between the timer's ticks as the program does.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += 1.0;
        samples += plot.Chart().History().Size() - before;
    }
    window->SetCurrentController(nullptr);
    window.reset();
    qunsetenv("KESTROVA_HOME");
    state.counters["ui_cpu_percent"] = 100.0 * cpu / wall;
    state.counters["samples_per_s"] = static_cast<double>(samples) / wall;
}

void BM_PlotWindowDrawing(benchmark::State& state) {
    RunPlot(state, true);
}
BENCHMARK(BM_PlotWindowDrawing)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlotWindowSamplingOnly(benchmark::State& state) {
    RunPlot(state, false);
}
BENCHMARK(BM_PlotWindowSamplingOnly)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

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
