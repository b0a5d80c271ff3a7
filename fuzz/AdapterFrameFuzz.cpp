// Whatever a USB-CAN adapter's line delivers goes through the frame receive, the answers to
// commands and queries, and the checks of a CAN connection's answers.
#include "KOVA/KOVA_CAN.h"
#include "comm/can_adapter/Can2Usb.h"
#include "support/ChunkedInputLink.h"
#include "support/ConnectionExchange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

using namespace kestrova;

// The adapter takes its start-up command and answers the status query, so each input reaches the
// receive paths at once instead of waiting out ten refused start-ups.
void GreetAsAnAdapter(fuzz::ChunkedInputLink& link) {
    const AdapterFrameBytes started = EncodeAdapterFrame(kAdapterAnswer, 0, 5, 0);
    const AdapterFrameBytes status = EncodeAdapterFrame(kAdapterAnswer, 0, kStatusQueryCode, 0);
    link.Prepend(started);
    link.Prepend(status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t plan = data[0];
    auto owned = std::make_unique<fuzz::ChunkedInputLink>(std::span(data + 1, size - 1), 40, -1);
    fuzz::ChunkedInputLink& link = *owned;
    GreetAsAnAdapter(link);
    CCan2Usb adapter(std::move(owned), AdapterLinkKind::Ftdi);
    CKOVA_CAN connection(adapter, "fuzz", plan & 0x0F, 30);

    for (int round = 0; !link.Exhausted() && round < 64; ++round) {
        switch (((plan >> 4) + round) & 3) {
        case 0: {
            CanMessage message;
            message.data.fill(0xA5);
            if (adapter.TryReceiveCanMessage(message) == CanReceive::Received &&
                message.length > 8) {
                __builtin_trap();
            }
            break;
        }
        case 1:
            adapter.SendCommand(static_cast<uint8_t>(round), 0);
            adapter.QueryStatus();
            break;
        case 2:
            fuzz::ExchangeAndCheck(connection, false);
            break;
        default:
            fuzz::ExchangeAndCheck(connection, true);
            break;
        }
    }
    return 0;
}
