/*
 * Sends a fixed list of five object writes that stops a controller, and counts the ones the
 * controller acknowledged.
 */
#include "KOVA/EmergencyStop.h"

#include "KOVA/KOVA_Interface.h"
#include "objects/ObjectDictionary.h"

#include <array>

namespace kestrova {
namespace {

// One write of the stop sequence: the object's index and sub-index and the value sent.
struct StopWrite {
    int index;
    int subIndex;
    int32_t value;
};

// ORDER: script first, so it cannot restart a motor that was just stopped.
constexpr std::array<StopWrite, 5> kStopSequence = {{
    {obj::kSystemCommand, 0, syscmd::kStopScript},
    {obj::kCommand, 1, motorcmd::kQuickStop},
    {obj::kCommand, 2, motorcmd::kQuickStop},
    {obj::kCommand, 1, motorcmd::kPowerOff},
    {obj::kCommand, 2, motorcmd::kPowerOff},
}};

} // namespace

int EmergencyStop(CKOVA_Interface& controller) {
    int acknowledged = 0;
    for (const StopWrite& write : kStopSequence) {
        // SetVal takes a reference and overwrites it with the acknowledged value, so a local copy
        // keeps the constexpr table untouched.
        int32_t value = write.value;
        if (controller.SetVal(value, write.index, write.subIndex)) {
            ++acknowledged;
        }
    }
    return acknowledged;
}

} // namespace kestrova
