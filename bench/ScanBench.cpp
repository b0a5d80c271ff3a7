// Wall time of a scan of one pseudo-terminal with one virtual controller (id 1) at 115200 baud,
// next to the cost the scan's own waits add up to:
//   the port tried as a USB-CAN adapter first: 50 ms after the wake-up line, ten start tries of
//   33 ms with 10 ms between them, one status query (33 ms), the refused bit-rate command and
//   the run command (2 x 33 ms), one read per id over CAN (ids x 33 ms);
//   then per baud rate tried before the controller's: ids x trTimeout; at its rate, trTimeout
//   for each id that is absent (the found id costs its ten reads, well under a millisecond).
#include "VirtualDevice.h"
#include "comm/scan/ScanDevices.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kestrova;

constexpr double kAdapterWaitMs = 33.0;

double ModelMs(const ScanSettings& settings, int ratesBeforeController) {
    const double ids = settings.scanEnd - settings.scanBegin + 1;
    const double adapterAttempt = 50.0 + 10 * kAdapterWaitMs + 9 * 10.0 + kAdapterWaitMs +
                                  2 * kAdapterWaitMs + ids * kAdapterWaitMs;
    const double directSearch =
        ratesBeforeController * ids * settings.trTimeout + (ids - 1) * settings.trTimeout;
    return adapterAttempt + directSearch;
}

void BM_ScanOnePortOneController(benchmark::State& state) {
    ScanSettings settings; // ids 1 to 2, trTimeout 30, every rate from 921600 down
    settings.comBaudrate = static_cast<int>(state.range(0));
    const int ratesBeforeController = settings.comBaudrate >= 8 ? 3 : 0;

    sim::SimConfig config;
    config.controllers = {{1, 102}};
    std::string error;
    auto device = sim::VirtualDevice::Start(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    CConnectionRegistry registry;
    int found = 0;
    for (auto _ : state) {
        found = ScanDevices(registry, settings, {nullptr, {device->SlavePath()}});
    }
    state.counters["found"] = found;
    state.counters["model_ms"] = ModelMs(settings, ratesBeforeController);
}
// 4: 115200 only; 8: the default, every rate.
BENCHMARK(BM_ScanOnePortOneController)
    ->ArgName("comBaudrate")
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
