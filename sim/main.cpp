// kestrova-sim: virtual ZARVO controllers on a pseudo-terminal, until SIGTERM or SIGINT.
#include "KestrovaVersion.h"
#include "SimConfig.h"
#include "VirtualDevice.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace kestrova::sim;
    const ParsedArguments parsed =
        ParseSimArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(SimUsage().data(), stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("kestrova-sim %s\n", kestrova::kVersion);
        return 0;
    }
    if (!parsed.config) {
        std::fprintf(stderr, "kestrova-sim: %s\n%s", parsed.error.c_str(), SimUsage().data());
        return 2;
    }

    // Blocked before the serving thread starts, so only the wait below takes these signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::string error;
    std::unique_ptr<VirtualDevice> device = VirtualDevice::Start(*parsed.config, &error);
    if (!device) {
        std::fprintf(stderr, "kestrova-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("ready %s\n", device->SlavePath().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    device.reset(); // stops serving and removes the link
    return 0;
}
