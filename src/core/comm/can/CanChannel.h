// The one CAN channel under a controller connection and the scan: single standard CAN messages
// out and in. Backends: the maker's USB-CAN adapter, a SocketCAN interface, a serial-line CAN
// adapter; nothing above this interface knows which it has.
#pragma once

#include "comm/can_adapter/AdapterFrame.h"

#include <cstdint>
#include <string>

namespace kestrova {

// Standard frames only: the protocol has no use for extended identifiers.
constexpr uint32_t kLargestStandardCanId = 2047;

// What waiting for one CAN message came to.
enum class CanReceive {
    Received,
    NoAnswer,    // nothing within the receive time-out
    Incomplete,  // a frame began but did not end in time
    BadFrame,    // a frame the channel cannot read, or another kind of frame
    BadChecksum, // a whole frame garbled on the wire
    LinkFailed,  // the link broke, or the adapter refused to send
};

// How bringing the bus up at a bit rate went. A warning (a bus that runs at another rate than
// asked) does not stop anything; a failure does.
struct CanSetUp {
    bool ok = false;
    std::string failure;
    std::string warning;
};

class CCanChannel {
public:
    CCanChannel() = default;
    CCanChannel(const CCanChannel&) = delete;
    CCanChannel& operator=(const CCanChannel&) = delete;
    virtual ~CCanChannel() = default;

    // True when the message left whole.
    virtual bool SendCanMessage(const CanMessage& message) = 0;
    // Waits up to the channel's receive time-out for one message. Data bytes beyond the
    // received length keep what `message` held.
    virtual CanReceive TryReceiveCanMessage(CanMessage& message) = 0;
    bool ReceiveCanMessage(CanMessage& message) {
        return TryReceiveCanMessage(message) == CanReceive::Received;
    }
    // Drops the messages that have arrived so far, e.g. an answer too late for its exchange.
    virtual void DropWaitingInput() = 0;
    // Drops everything pending, after a frame the channel could not make sense of.
    virtual void PurgeLink() = 0;
    // Bit/s, from the table of the scan settings.
    virtual CanSetUp SetUpBitRate(int32_t bitRate) = 0;
    virtual bool IsLinkOpen() const = 0;
    // Why the link last failed, in a few words; empty when the channel cannot tell.
    virtual std::string LinkFault() const { return {}; }
};

} // namespace kestrova
