// One GetVal over a pseudo-terminal against a peer that answers at once: the cost of an object
// exchange without wire time. Reports the median and the 99th percentile of single exchanges.
#include "KOVA/KOVA_Serial.h"
#include "PtyPeer.h"
#include "SerialResponder.h"
#include "comm/transport/SerialCOM.h"
#include "objects/ObjectDictionary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace kestrova;

// The index is fraction * (n - 1) truncated: 200 samples at 0.99 give 197.01, so index 197.
// nth_element reorders samples in place, and an empty vector would make n - 1 wrap around.
double Percentile(std::vector<double>& samples, double fraction) {
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(at), samples.end());
    return samples[at];
}

void BM_GetValOverPty(benchmark::State& state) {
    // Every request is answered at once with the float 12.5, whatever object it asks for.
    test::PtyPeer peer(test::SerialRequests([](uint8_t id, const ObjectMessage& request) {
        return test::AtOnce(
            test::ValueAnswer(id, request, kProtoFloat, EncodeValue(kProtoFloat, 12.5f)));
    }));
    CSerialCOM port(peer.SlavePath(), 115200);
    if (!peer.IsReady() || !port.Open()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    port.SetTimeouts(100, 100, 0);
    CKOVA_Serial controller(port, "pts", 1, 30);
    std::vector<double> microseconds;
    // Reserving up front keeps reallocation out of the timed loop.
    microseconds.reserve(static_cast<size_t>(state.max_iterations));
    size_t failures = 0;
    for (auto _ : state) {
        float value = 0.0f;
        // Each exchange is timed on its own because the library reports only averages, not
        // percentiles.
        const auto start = std::chrono::steady_clock::now();
        const bool ok = controller.GetVal(value, obj::kVelocity, 1);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        microseconds.push_back(std::chrono::duration<double, std::micro>(elapsed).count());
        failures += ok ? 0 : 1;
        benchmark::DoNotOptimize(value);
    }
    // With no samples Percentile would index past the end.
    if (microseconds.empty()) {
        return;
    }
    state.counters["median_us"] = Percentile(microseconds, 0.50);
    // The vector was already reordered by the median call; nth_element still places the right
    // element whatever the order.
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_GetValOverPty)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
