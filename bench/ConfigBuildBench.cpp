// A whole configuration Build of a two-motor controller from the in-process virtual controller over
// its pseudo-terminal, with and without the wire's time. With wire delay a Build should cost no
// more than the sum of its exchanges on the wire (26 bytes of 10 bits each at 115200 baud). A
// third run against a controller in memory shows what the configuration code itself costs.
#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "config/ConfigRead.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kestrova;

constexpr double kWireMsPerExchange = 26.0 * 10.0 * 1000.0 / 115200.0;

void BM_ConfigBuild(benchmark::State& state) {
    sim::SimConfig config;
    config.controllers = {{1, 112}};
    config.wireDelay = state.range(0) != 0;
    std::string error;
    auto device = sim::VirtualDevice::Start(config, &error);
    if (device == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialCOM port(device->SlavePath(), 115200);
    if (!port.Open()) {
        state.SkipWithError("cannot open the pseudo-terminal");
        return;
    }
    port.SetTimeouts(100, 100, 0);
    CKOVA_Serial controller(port, "pts", 1, 100);
    if (!controller.Identify()) {
        state.SkipWithError("the virtual controller did not answer");
        return;
    }
    ConfigModel model;
    ConfigReadSummary summary;
    int failed = 0;
    for (auto _ : state) {
        summary = BuildConfiguration(model, &controller, "Orbis KR-32(30V,3A)");
        failed += summary.failed;
    }
    const double wireMs = summary.reads * kWireMsPerExchange;
    state.counters["reads"] = summary.reads;
    state.counters["failed"] = failed;
    state.counters["wire_ms"] = wireMs;
    state.counters["per_read_us"] = benchmark::Counter(
        static_cast<double>(summary.reads),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConfigBuild)
    ->ArgName("wire_delay")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

// Answers every read at once from nothing: only the model's own work is measured.
class InstantController : public CKOVA_Interface {
public:
    InstantController() : CKOVA_Interface("memory", 1, 30) {
        ControllerIdentity identity;
        identity.motorType = 1;
        identity.motors = 2;
        identity.digitalInputs = 4;
        identity.digitalOutputs = 2;
        identity.analogInputs = 2;
        identity.pulseInputs = 2;
        SetIdentity(identity);
    }
    bool GetVal(int32_t& value, int, int subIndex) override {
        value = subIndex;
        return true;
    }
    bool GetVal(float& value, int, int subIndex) override {
        value = 0.5f * static_cast<float>(subIndex);
        return true;
    }

protected:
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }
};

void BM_ConfigBuildInMemory(benchmark::State& state) {
    InstantController controller;
    ConfigModel model;
    for (auto _ : state) {
        const ConfigReadSummary summary = BuildConfiguration(model, &controller, "Orbis");
        benchmark::DoNotOptimize(summary.reads);
    }
}
BENCHMARK(BM_ConfigBuildInMemory)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
