// The serial devices the scan walks, in a fixed order: hardware ports by family, then the extra
// paths of the settings (pseudo-terminals of a virtual controller, socat links).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

constexpr std::string_view kSerialByIdDir = "/dev/serial/by-id";

struct SerialPortInfo {
    std::string path;     // what is opened: /dev/ttyUSB0
    std::string linkName; // what display names show: ttyUSB0
    // The udev name that stays with the device across replugging, when there is one.
    std::string stableName;
    std::string description; // USB product or driver, as the system reports it
    std::string usbSerial;
    bool fromSettings = false;
    int usbVendorId = -1; // USB devices only
    int usbProductId = -1;
};

// The path without "/dev/"; a path outside /dev is kept whole.
std::string LinkNameOf(std::string_view path);

// ttyUSB, ttyACM, ttyS, ttyAMA, rfcomm, each in numeric order, then any other family by name.
std::vector<std::string> OrderPortPaths(std::vector<std::string> paths);

// Device path -> its /dev/serial/by-id link, for the links in `byIdDir`.
std::map<std::string, std::string> StableNamesIn(std::string_view byIdDir);

// Ports with hardware behind them (a ttyS without a UART is left out), in scan order, followed
// by the extra paths (the `scanPorts` setting) that are not already listed.
std::vector<SerialPortInfo> ListSerialPorts(std::span<const std::string> extraPorts);

// The paths of ListSerialPorts, which is what the scan needs.
std::vector<std::string> SerialPortPaths(const std::vector<SerialPortInfo>& ports);

} // namespace kestrova
