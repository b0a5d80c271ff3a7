// Raw request/answer exchanges with an in-process kestrova-sim over its pseudo-terminal: what
// the virtual controller itself costs a client, without any of the program's connection code.
#include "KOVA/ProtocolFrame.h"
#include "VirtualDevice.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace kestrova;

int OpenRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    ::tcgetattr(fd, &settings);
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B115200);
    ::cfsetospeed(&settings, B115200);
    ::tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// One read of _velocity; false when no whole answer came within a second.
bool Exchange(int fd, const SerialFrame& request) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    size_t received = 0;
    uint8_t answer[kSerialFrameSize];
    while (received < kSerialFrameSize) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 1000) <= 0) {
            return false;
        }
        const ssize_t got = ::read(fd, answer + received, kSerialFrameSize - received);
        if (got > 0) {
            received += static_cast<size_t>(got);
        }
    }
    return true;
}

void RunExchanges(benchmark::State& state, bool wireDelay) {
    sim::SimConfig config;
    config.wireDelay = wireDelay;
    std::string error;
    auto device = sim::VirtualDevice::Start(config, &error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    const int fd = OpenRaw(device->SlavePath());
    ObjectMessage read;
    read.command = kClassRead | kProtoFloat;
    read.index = obj::kVelocity;
    read.subIndex = 1;
    const SerialFrame request = EncodeSerialFrame(1, read);
    for (auto _ : state) {
        if (!Exchange(fd, request)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ::close(fd);
}

void BM_SimExchange(benchmark::State& state) {
    RunExchanges(state, false);
}
// At 115200 baud a 13-byte request and a 13-byte answer take 2.26 ms on a wire: at most ~443/s.
void BM_SimExchangeWireDelay(benchmark::State& state) {
    RunExchanges(state, true);
}

BENCHMARK(BM_SimExchange)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SimExchangeWireDelay)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
