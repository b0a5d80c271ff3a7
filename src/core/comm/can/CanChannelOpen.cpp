/*
 * Chooses a CAN channel backend from the prefix of a port name and opens it, returning either the
 * channel or a short reason. Names with the socketcan or slcan prefix go to their own backends.
 * Every other name, whether it has the ftdi prefix or is a plain path, goes to the maker's
 * adapter.
 */
#include "comm/can/CanChannelOpen.h"

#include "comm/can/SlcanChannel.h"
#include "comm/can/SocketCanChannel.h"
#include "comm/can_adapter/Can2Usb.h"
#include "comm/scan/ConnectionRegistry.h"
#include "comm/transport/ByteStream.h"
#include "comm/transport/SerialCOM.h"
#include "platform/FtdiAccess.h"

namespace kestrova {
namespace {

CanChannelOpen OpenMakersAdapter(std::string_view portName) {
    // A name with the ftdi prefix is opened through the system FTDI access, using the serial
    // number after the prefix. A plain path is opened as a serial port.
    if (portName.starts_with(kFtdiRoutePrefix)) {
        auto adapter = std::make_unique<CCan2Usb>(MakeSystemFtdiAccess(),
                                                  portName.substr(kFtdiRoutePrefix.size()));
        if (!adapter->IsLinkOpen()) {
            return {nullptr, "no such FTDI device, or no permission to use it"};
        }
        return {std::move(adapter), {}};
    }
    auto adapter = std::make_unique<CCan2Usb>(portName);
    if (!adapter->IsLinkOpen()) {
        // Only a serial-port link can explain why it failed to open; any other link falls back to
        // a generic text.
        const auto* port = dynamic_cast<CSerialCOM*>(&adapter->Link());
        return {nullptr, port != nullptr ? SerialOpenFailure(*port) : "cannot open"};
    }
    return {std::move(adapter), {}};
}

} // namespace

bool IsCanChannelName(std::string_view portName) {
    return portName.starts_with(kSlcanPrefix) || portName.starts_with(kSocketCanPrefix);
}

std::string_view CanChannelKindText(std::string_view portName) {
    if (portName.starts_with(kSlcanPrefix)) {
        return "serial-line CAN adapter";
    }
    if (portName.starts_with(kSocketCanPrefix)) {
        return "CAN interface";
    }
    return "USB-CAN adapter";
}

std::string_view CanChannelTarget(std::string_view portName) {
    for (const std::string_view prefix : {kSlcanPrefix, kSocketCanPrefix, kFtdiRoutePrefix}) {
        if (portName.starts_with(prefix)) {
            return portName.substr(prefix.size());
        }
    }
    // A plain path carries no prefix and is returned whole.
    return portName;
}

CanChannelOpen OpenCanChannel(std::string_view portName) {
    const std::string_view target = CanChannelTarget(portName);
    if (portName.starts_with(kSocketCanPrefix)) {
        auto channel = std::make_unique<CSocketCanChannel>(target);
        if (!channel->IsLinkOpen()) {
            return {nullptr, channel->OpenFailure()};
        }
        return {std::move(channel), {}};
    }
    if (portName.starts_with(kSlcanPrefix)) {
        // An slcan name opens a byte stream at the fixed slcan baud rate and wraps it in a
        // channel; the bus bit rate is set up later.
        ByteStreamOpen opened = OpenByteStream(target, kSlcanStreamBaud);
        if (!opened.stream) {
            return {nullptr, opened.failure};
        }
        return {std::make_unique<CSlcanChannel>(std::move(opened.stream)), {}};
    }
    // The full name is passed on, because the adapter opener checks the ftdi prefix itself.
    return OpenMakersAdapter(portName);
}

} // namespace kestrova
