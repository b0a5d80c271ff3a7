/*
 * Decides each lamp's shade from one bit of a polled word. It also keeps the last pair of words
 * shown, so the page repaints only when they change.
 */
#include "monitor/LampRule.h"

namespace kestrova {

bool BitIsSet(int32_t word, int bit) {
    // Bits outside 0 to 31 read as clear, which also keeps the shift within the word's width.
    if (bit < 0 || bit > 31) {
        return false;
    }
    return ((static_cast<uint32_t>(word) >> bit) & 1u) != 0;
}

LampShade WordLampShade(int32_t word, bool readOk, int bit) {
    if (!readOk) {
        return LampShade::NoData;
    }
    return BitIsSet(word, bit) ? LampShade::On : LampShade::Off;
}

LampShade ChannelLampShade(int32_t enableWord, int32_t valueWord, int index) {
    // A channel whose enable bit is clear shows no data, whatever its value bit holds.
    if (!BitIsSet(enableWord, index)) {
        return LampShade::NoData;
    }
    return BitIsSet(valueWord, index) ? LampShade::On : LampShade::Off;
}

bool ShownWords::TakeIfChanged(int32_t first, int32_t second) {
    // While m_forgotten is set, any pair counts as changed, so the first call after forgetting
    // always takes the words.
    if (!m_forgotten && first == m_first && second == m_second) {
        return false;
    }
    m_forgotten = false;
    m_first = first;
    m_second = second;
    return true;
}

} // namespace kestrova
