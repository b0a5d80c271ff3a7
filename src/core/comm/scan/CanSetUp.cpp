/*
 * Sends the adapter's CAN set-up command sequence at a given bit rate.
 */
#include "comm/scan/CanSetUp.h"

#include "comm/can_adapter/Can2Usb.h"
#include "platform/Clock.h"

namespace kestrova {
namespace {

constexpr int kSetUpPauseMs = 100;

// ORDER: the adapter's own set-up codes, sent in this order.
constexpr uint8_t kBitrateCode = 3;
constexpr uint8_t kSetUpCode1 = 1;
constexpr uint8_t kSetUpCode2 = 2;
constexpr uint8_t kSetUpCode9 = 9;
constexpr uint8_t kSetUpCode10 = 10;
constexpr uint8_t kRunCode = 5;

} // namespace

bool ConfigureCanSide(CCan2Usb& adapter, int32_t bitRate) {
    // Integer division truncates: 500000 gives 500 and 125500 gives 125.
    const uint32_t kbit = static_cast<uint32_t>(bitRate / 1000);
    // The && chain stops at the first refusal, so later set-up codes are not sent.
    const bool configured = adapter.SendCommand(kBitrateCode, kbit) &&
                            adapter.SendCommand(kSetUpCode1, 0) &&
                            adapter.SendCommand(kSetUpCode2, 0);
    if (configured) {
        // Answers to codes 9 and 10 are ignored and do not affect the result.
        adapter.SendCommand(kSetUpCode9, 0);
        SleepMs(kSetUpPauseMs);
        adapter.SendCommand(kSetUpCode10, 0);
        SleepMs(kSetUpPauseMs);
    }
    adapter.SendCommand(kRunCode, 1);
    return configured;
}

} // namespace kestrova
