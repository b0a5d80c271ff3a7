// The machine's SocketCAN interfaces: which are up (from sysfs) and the bit rate the kernel
// runs each at (from netlink). Neither needs root.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

constexpr std::string_view kSysClassNet = "/sys/class/net";

struct CanInterfaceInfo {
    std::string name; // can0
    bool up = false;
};

// The CAN interfaces (type 280) under a sysfs net directory, by name, up or not.
std::vector<CanInterfaceInfo> ListCanInterfaces(std::string_view sysClassNet = kSysClassNet);

// The bit rate in the answer to RTM_GETLINK: IFLA_LINKINFO, IFLA_INFO_DATA, IFLA_CAN_BITTIMING.
// None when the message carries no CAN bit timing.
std::optional<uint32_t> CanBitrateFromLinkMessage(std::span<const uint8_t> message);

// Asks the kernel; none when it does not know the interface or has no bit timing for it.
std::optional<uint32_t> QueryCanBitrate(std::string_view interfaceName);

// "CAN interface, up, 500 kbit/s", for the port listing; the rate only when the kernel gave one.
std::string DescribeCanInterface(const CanInterfaceInfo& interface,
                                 std::optional<uint32_t> bitRate);

// "can0 runs at 500 kbit/s, not the configured 1000 kbit/s; ..." when the two differ.
std::string BitrateMismatchWarning(std::string_view interfaceName,
                                   std::optional<uint32_t> interfaceBitRate,
                                   int32_t configuredBitRate);

} // namespace kestrova
