/*
 * Walks the usb-serial device folders, writes each latency_timer attribute and sorts every outcome
 * into set or denied, and LatencyTimerNotice turns the denied names into one message. A refused
 * write is judged again by reading the attribute back, so a timer the udev rule already set counts
 * as set.
 */
#include "platform/FtdiLatency.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace kestrova {
namespace {

enum class WriteOutcome { Written, Denied, Failed };

WriteOutcome WriteOne(const std::filesystem::path& attribute) {
    // O_TRUNC replaces the attribute's value whole, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    const int fd = ::open(attribute.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return (errno == EACCES || errno == EPERM) ? WriteOutcome::Denied : WriteOutcome::Failed;
    }
    const bool written = ::write(fd, "1\n", 2) == 2;
    // errno is taken before close, which may change it.
    const int writeError = errno;
    ::close(fd);
    if (written) {
        return WriteOutcome::Written;
    }
    return (writeError == EACCES || writeError == EPERM) ? WriteOutcome::Denied
                                                         : WriteOutcome::Failed;
}

bool ReadsOneMillisecond(const std::filesystem::path& attribute) {
    std::ifstream timer(attribute);
    int value = 0;
    // An unreadable or non-numeric attribute reads as false, so its port lands in denied.
    return static_cast<bool>(timer >> value) && value == 1;
}

} // namespace

LatencyTimerResult SetFtdiLatencyTimers(std::string_view devicesDir) {
    namespace fs = std::filesystem;
    LatencyTimerResult result;
    std::error_code error;
    fs::directory_iterator devices(fs::path(devicesDir), error);
    if (error) {
        // A missing or unreadable folder gives zero set and no denied ports, and so no notice.
        return result;
    }
    for (const fs::directory_entry& device : devices) {
        const fs::path attribute = device.path() / "latency_timer";
        if (!fs::exists(attribute, error)) {
            // exists reports false on an error as well, so a device whose attribute cannot be
            // checked is skipped too.
            continue;
        }
        switch (WriteOne(attribute)) {
        case WriteOutcome::Written:
            ++result.set;
            break;
        case WriteOutcome::Denied:
            if (ReadsOneMillisecond(attribute)) {
                ++result.set;
            } else {
                result.denied.push_back(device.path().filename().string());
            }
            break;
        case WriteOutcome::Failed:
            // Other failures are neither counted nor reported.
            break;
        }
    }
    return result;
}

std::string LatencyTimerNotice(const LatencyTimerResult& result) {
    if (result.denied.empty()) {
        return {};
    }
    std::string ports;
    for (const std::string& port : result.denied) {
        // Joins with ", ": {"a", "b"} gives "a, b".
        ports += (ports.empty() ? "" : ", ") + port;
    }
    return "no permission to set the latency timer of " + ports +
           " to 1 ms; it stays at the driver's 16 ms and answers come late (install the udev "
           "rule 60-kestrova.rules; see PERMISSIONS in kestrova-cli(1))";
}

} // namespace kestrova
