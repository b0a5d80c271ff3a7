// Plays the USB-CAN adapter's side of the 18-byte frame protocol on a ScriptedLink, with a
// scripted CAN bus behind it.
#pragma once

#include "ScriptedLink.h"
#include "comm/can_adapter/AdapterFrame.h"

#include <functional>
#include <utility>
#include <vector>

namespace kestrova::test {

class AdapterPeer {
public:
    // The answers the bus gives to one message the program sent.
    using Bus = std::function<std::vector<CanMessage>(const CanMessage& request)>;

    // Answers every frame the link carries from now on; the peer must outlive the link's use.
    void AttachTo(ScriptedLink& link);
    // The frames the adapter sends back for one block the program wrote.
    std::vector<Bytes> Respond(const Bytes& written);

    bool acknowledgeCommands = true;
    uint32_t statusValue = 0;
    Bus bus;

    // What the program asked, in order.
    std::vector<std::pair<uint8_t, uint32_t>> commands; // (code, argument)
    int queries = 0;
    std::vector<CanMessage> sentMessages;
};

Bytes ToBytes(const AdapterFrameBytes& frame);

} // namespace kestrova::test
