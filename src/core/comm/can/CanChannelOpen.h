// Opening the CAN channel that a port name names: "socketcan:NAME", "slcan:PATH",
// "ftdi:SERIAL", or a plain path for the maker's USB-CAN adapter on a serial port.
#pragma once

#include "comm/can/CanChannel.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kSlcanPrefix = "slcan:";
inline constexpr std::string_view kSocketCanPrefix = "socketcan:";

// True for the names that only a CAN channel can take (slcan:, socketcan:).
bool IsCanChannelName(std::string_view portName);

// "USB-CAN adapter", "serial-line CAN adapter" or "CAN interface", for messages.
std::string_view CanChannelKindText(std::string_view portName);

// The byte stream, interface or FTDI serial number after the prefix.
std::string_view CanChannelTarget(std::string_view portName);

struct CanChannelOpen {
    std::unique_ptr<CCanChannel> channel; // none when it did not open
    std::string failure;                  // why, in a few words
};

// Opens the link (and, for the maker's adapter, starts it up); the bit rate is set up apart.
CanChannelOpen OpenCanChannel(std::string_view portName);

} // namespace kestrova
