// Sets the latency timer of every FTDI serial port to 1 ms, so short answers are handed over at
// once instead of after the driver's default 16 ms.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

constexpr std::string_view kUsbSerialDevicesDir = "/sys/bus/usb-serial/devices";

struct LatencyTimerResult {
    int set = 0; // timers written, or already at 1 ms
    // Ports whose timer is above 1 ms and that this user may not change (no udev rule installed).
    std::vector<std::string> denied;
};

// Writes "1" to <dir>/<device>/latency_timer for every device that has one. Where the attribute
// is missing nothing happens; where the write is refused, a timer that already reads 1 (set by
// the udev rule) counts as set, any other lands in `denied`.
LatencyTimerResult SetFtdiLatencyTimers(std::string_view devicesDir = kUsbSerialDevicesDir);

// One line for the user about the denied ports, or empty when there are none.
std::string LatencyTimerNotice(const LatencyTimerResult& result);

} // namespace kestrova
