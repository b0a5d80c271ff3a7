// Which CAN channels the scan tries besides the maker's adapters.
#pragma once

#include "comm/can/SocketCanInterfaces.h"
#include "comm/scan/SerialPortList.h"

#include <span>
#include <string>
#include <vector>

namespace kestrova {

// Up SocketCAN interfaces, then USB ports that are known serial-line CAN adapters, then the
// `socketcan:` and `slcan:` names given; each once, as the port names that open them.
std::vector<std::string> CanChannelsToScan(std::span<const CanInterfaceInfo> interfaces,
                                           std::span<const SerialPortInfo> ports,
                                           std::span<const std::string> channelNames);

// Moves the `slcan:` and `socketcan:` names out of `ports` into the result, keeping the order.
std::vector<std::string> TakeCanChannelNames(std::vector<std::string>& ports);

} // namespace kestrova
