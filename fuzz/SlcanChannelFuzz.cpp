// Whatever a serial-line CAN adapter's line delivers goes through the bit-rate set-up, the
// receive of frames, acknowledgements and refusals, and the checks of a CAN connection's answers.
#include "KOVA/KOVA_CAN.h"
#include "comm/can/SlcanChannel.h"
#include "support/ChunkedInputLink.h"
#include "support/ConnectionExchange.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    if (size == 0) {
        return 0;
    }
    // Low four bits go to the connection as its third argument; high four bits choose which kind
    // of round comes first.
    const uint8_t plan = data[0];
    auto owned = std::make_unique<fuzz::ChunkedInputLink>(std::span(data + 1, size - 1), 40, -1);
    // The reference is taken before ownership moves into the channel, so Exhausted can still be
    // asked.
    const fuzz::ChunkedInputLink& link = *owned;
    CSlcanChannel channel(std::move(owned));
    CKOVA_CAN connection(channel, "fuzz", plan & 0x0F, 30);

    for (int round = 0; !link.Exhausted() && round < 64; ++round) {
        // Rounds cycle through the four kinds: plan 0x70 gives (7+0)&3 = 3, a write, then a
        // receive, a bit-rate set-up, a read.
        switch (((plan >> 4) + round) & 3) {
        case 0: {
            CanMessage message;
            message.data.fill(0xA5);
            if (channel.TryReceiveCanMessage(message) == CanReceive::Received &&
                (message.length > 8 || message.identifier > kLargestStandardCanId)) {
                __builtin_trap();
            }
            break;
        }
        case 1: {
            // Even and odd rounds alternate between two bit rates.
            const CanSetUp setUp = channel.SetUpBitRate(round % 2 == 0 ? 1000000 : 125000);
            // Success and an empty failure text must go together.
            if (setUp.ok != setUp.failure.empty()) {
                __builtin_trap();
            }
            break;
        }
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
