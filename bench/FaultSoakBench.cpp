// A soak of the serial connection against a virtual controller that spoils 5 % of its answers, one
// fault kind at a time: 10 000 exchanges each, counting the failed ones, every wrong value taken
// as good (there should be none), and how often the exchange right after a failure failed too.
//
//   bench_FaultSoakBench --benchmark_counters_tabular=true
#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "objects/ObjectDictionary.h"

#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <string>

namespace {

using namespace kestrova;

constexpr int kExchanges = 10000;
constexpr int kFaultPercent = 5;
constexpr int kResponseTimeoutMs = 30;

// Objects whose values stand still and differ from each other, so an answer meant for another
// request, or one that came late, shows as a wrong value.
constexpr std::array<int, 4> kReadObjects = {obj::kProductId, obj::kNumDigitalInputs,
                                             obj::kNumDigitalOutputs, obj::kDeviceId};

struct SoakCounts {
    int failed = 0;
    int wrongAccepted = 0;
    int failedAfterFailure = 0; // the exchange after a failed one failed as well
};

class Soak {
public:
    Soak(CKOVA_Serial& connection, const std::array<int32_t, kReadObjects.size()>& truth)
        : m_connection(connection), m_truth(truth) {}

    // Four reads, then a write of the digital outputs whose acknowledgement must carry the value.
    bool Exchange(int n, bool& wrong) {
        const size_t slot = static_cast<size_t>(n) % (kReadObjects.size() + 1);
        if (slot == kReadObjects.size()) {
            const int32_t wanted = (n / 5) % 4;
            int32_t value = wanted;
            const bool ok = m_connection.SetVal(value, obj::kDoAllValues, 0);
            wrong = ok && value != wanted;
            return ok;
        }
        int32_t value = -1;
        const bool ok = m_connection.GetVal(value, kReadObjects[slot], 0);
        wrong = ok && value != m_truth[slot];
        return ok;
    }

private:
    CKOVA_Serial& m_connection;
    std::array<int32_t, kReadObjects.size()> m_truth;
};

void BM_FaultSoak(benchmark::State& state) {
    const auto kind = static_cast<sim::FaultKind>(state.range(0));
    sim::SimConfig config;
    config.faultSeed = 17;
    std::string error;
    auto device = sim::VirtualDevice::Start(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    CSerialCOM port(device->SlavePath(), 115200);
    if (!port.Open()) {
        state.SkipWithError("cannot open the virtual controller's line");
        return;
    }
    port.SetTimeouts(100, 100, 0);
    CKOVA_Serial connection(port, "soak", 1, kResponseTimeoutMs);
    std::array<int32_t, kReadObjects.size()> truth{};
    for (size_t i = 0; i < kReadObjects.size(); ++i) {
        if (!connection.GetVal(truth[i], kReadObjects[i], 0)) {
            state.SkipWithError("no answer on a clean line");
            return;
        }
    }
    device->SetFaults({{kind, kFaultPercent}});
    Soak soak(connection, truth);

    SoakCounts counts;
    for (auto _ : state) {
        bool previousFailed = false;
        for (int n = 0; n < kExchanges; ++n) {
            bool wrong = false;
            const bool ok = soak.Exchange(n, wrong);
            counts.wrongAccepted += wrong ? 1 : 0;
            counts.failed += ok ? 0 : 1;
            counts.failedAfterFailure += previousFailed && !ok ? 1 : 0;
            previousFailed = !ok;
        }
    }
    state.SetLabel(std::string(sim::FaultKindName(kind)));
    state.counters["exchanges"] = kExchanges;
    state.counters["failed"] = counts.failed;
    state.counters["wrong_accepted"] = counts.wrongAccepted;
    state.counters["failed_after_failure"] = counts.failedAfterFailure;
}

BENCHMARK(BM_FaultSoak)
    ->ArgName("fault")
    ->DenseRange(static_cast<int>(sim::FaultKind::Drop), static_cast<int>(sim::FaultKind::Delay))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
