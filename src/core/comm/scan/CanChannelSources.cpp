/*
 * Builds the list of CAN channel names for the scan, and splits channel names out of a list of
 * port names.
 */
#include "comm/scan/CanChannelSources.h"

#include "comm/can/CanChannelOpen.h"
#include "comm/can/SlcanAdapters.h"

#include <algorithm>

namespace kestrova {

std::vector<std::string> CanChannelsToScan(std::span<const CanInterfaceInfo> interfaces,
                                           std::span<const SerialPortInfo> ports,
                                           std::span<const std::string> channelNames) {
    std::vector<std::string> names;
    // Keeps the first occurrence of each name, so earlier sources decide the order and later
    // duplicates are ignored.
    const auto add = [&names](std::string name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    };
    for (const CanInterfaceInfo& interface : interfaces) {
        if (interface.up) {
            add(std::string(kSocketCanPrefix) + interface.name);
        }
    }
    for (const SerialPortInfo& port : ports) {
        // A serial port counts only when its USB vendor and product ids match a known serial-line
        // CAN adapter.
        if (FindKnownSlcanAdapter(port.usbVendorId, port.usbProductId) != nullptr) {
            add(std::string(kSlcanPrefix) + port.path);
        }
    }
    for (const std::string& name : channelNames) {
        add(name);
    }
    return names;
}

std::vector<std::string> TakeCanChannelNames(std::vector<std::string>& ports) {
    std::vector<std::string> channels;
    std::vector<std::string> rest;
    for (std::string& port : ports) {
        (IsCanChannelName(port) ? channels : rest).push_back(std::move(port));
    }
    ports = std::move(rest);
    return channels;
}

} // namespace kestrova
