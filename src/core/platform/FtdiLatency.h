// Sets the latency timer of every FTDI serial port to 1 ms, so short answers are handed over at
// once instead of after the driver's default 16 ms.
#pragma once

#include <string_view>

namespace kestrova {

constexpr std::string_view kUsbSerialDevicesDir = "/sys/bus/usb-serial/devices";

// Writes "1" to <dir>/<device>/latency_timer for every device that has one. Where the attribute
// is missing or not writable (no FTDI port, no permission) nothing happens; the number of timers
// set is returned only so the effect can be seen.
int SetFtdiLatencyTimers(std::string_view devicesDir = kUsbSerialDevicesDir);

} // namespace kestrova
