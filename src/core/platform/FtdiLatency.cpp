#include "platform/FtdiLatency.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace kestrova {

int SetFtdiLatencyTimers(std::string_view devicesDir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator devices(fs::path(devicesDir), error);
    if (error) {
        return 0;
    }
    int changed = 0;
    for (const fs::directory_entry& device : devices) {
        const fs::path attribute = device.path() / "latency_timer";
        if (!fs::exists(attribute, error)) {
            continue;
        }
        std::ofstream timer(attribute);
        timer << "1\n";
        timer.flush();
        if (timer) {
            ++changed;
        }
    }
    return changed;
}

} // namespace kestrova
