/*
 * Gives transports a default input wait that is a short sleep, and a helper that drains only the
 * input already waiting.
 */
#include "KOVA/CommInterface.h"

#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrova {

void CCommInterface::WaitForInput(int maxMs) {
    SleepMs(std::clamp(maxMs, 0, 1));
}

void DropWaitingInput(CCommInterface& link) {
    std::array<uint8_t, 256> sink{};
    // The waiting count is read once, so bytes that arrive during the loop are left for later; a
    // failed or empty read ends the drain.
    for (int waiting = link.BytesAvailable(); waiting > 0;) {
        const size_t wanted = std::min(sink.size(), static_cast<size_t>(waiting));
        const int got = link.Read(std::span(sink.data(), wanted));
        if (got <= 0) {
            return;
        }
        waiting -= got;
    }
}

} // namespace kestrova
