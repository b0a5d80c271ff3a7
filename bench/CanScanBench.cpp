// Wall time of a scan of one CAN channel with one virtual controller (id 1, ids 1 to 2 asked) at
// one bit rate (1000 kbit/s): a serial-line CAN adapter next to the maker's USB-CAN adapter, both
// served by the simulator on a pseudo-terminal. Either way id 2 costs its receive time-out
// (33 ms); the maker's adapter adds its start-up and the pauses of its set-up commands.
#include "VirtualDevice.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/scan/ScanDevices.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace kestrova;

void ScanOneChannel(benchmark::State& state, bool slcan) {
    sim::SimConfig config;
    config.controllers = {{1, 102}};
    config.slcan = slcan;
    config.adapter = !slcan;
    std::string error;
    auto device = sim::VirtualDevice::Start(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    ScanSettings settings; // ids 1 to 2, 1000 kbit/s
    const ScanSources sources =
        slcan ? NamedScanSources({std::string(kSlcanPrefix) + device->SlavePath()})
              : NamedScanSources({device->SlavePath()});
    CConnectionRegistry registry;
    int found = 0;
    for (auto _ : state) {
        found = ScanDevices(registry, settings, sources);
    }
    registry.CloseAllConnections();
    state.counters["found"] = found;
    if (found != 1) {
        state.SkipWithError("the controller was not found");
    }
}

void BM_ScanSlcanAdapter(benchmark::State& state) {
    ScanOneChannel(state, true);
}
void BM_ScanMakersAdapter(benchmark::State& state) {
    ScanOneChannel(state, false);
}

BENCHMARK(BM_ScanSlcanAdapter)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ScanMakersAdapter)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
