// One object exchange with the virtual controller through Debian's ser2net on loopback (its raw
// TCP and its Telnet COM port control accepter), and directly on the pseudo-terminal for
// comparison: what a serial server in between costs. Reports the median and the 99th
// percentile of single exchanges; the network ones should cost at most 1 ms more (median).
//
//   bench_NetExchangeBench --benchmark_min_time=3s
#include "KOVA/KOVA_Serial.h"
#include "Ser2netServer.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "comm/transport/ByteStream.h"
#include "objects/ObjectDictionary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace kestrova;

enum Path { kLine, kRawTcp, kRfc2217 };

double Percentile(std::vector<double>& samples, double fraction) {
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(at), samples.end());
    return samples[at];
}

void BM_Exchange(benchmark::State& state) {
    const auto path = static_cast<Path>(state.range(0));
    std::string error;
    const std::unique_ptr<sim::VirtualDevice> device =
        sim::VirtualDevice::Start(sim::SimConfig{}, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    test::TempDir directory;
    std::unique_ptr<test::Ser2netServer> server;
    std::string port = device->SlavePath();
    if (path != kLine) {
        if (!test::Ser2netServer::IsInstalled()) {
            state.SkipWithError("ser2net is not installed");
            return;
        }
        server = std::make_unique<test::Ser2netServer>(port, 115200, directory.Path());
        if (!server->Start()) {
            state.SkipWithError("ser2net did not start");
            return;
        }
        port = path == kRawTcp ? server->TcpName() : server->Rfc2217Name();
    }
    ByteStreamOpen opened = OpenByteStream(port, 115200);
    if (!opened.stream) {
        state.SkipWithError(opened.failure.c_str());
        return;
    }
    opened.stream->SetTimeouts(100, 100, 0);
    CKOVA_Serial controller(*opened.stream, port, 1, 100);
    // The first exchange also opens the server's line; it is not what is measured.
    float value = 0.0f;
    controller.GetVal(value, obj::kVelocity, 1);

    std::vector<double> microseconds;
    size_t failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = controller.GetVal(value, obj::kVelocity, 1);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        microseconds.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
        failures += ok ? 0 : 1;
        benchmark::DoNotOptimize(value);
    }
    if (microseconds.empty()) {
        return;
    }
    state.counters["median_us"] = Percentile(microseconds, 0.50);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_Exchange)
    ->ArgName("path")
    ->Arg(kLine)
    ->Arg(kRawTcp)
    ->Arg(kRfc2217)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
