// Which picture a status lamp shows, and when a row of lamps needs drawing at all.
#pragma once

#include <cstdint>

namespace kestrova {

enum class LampShade : uint8_t {
    NoData, // grey: the read failed or the channel is disabled
    Off,    // dark
    On      // bright
};

// Bit n of a word, n = 0 .. 31.
bool BitIsSet(int32_t word, int bit);

// A lamp of a status or fault word: grey when the read failed, else lit when its bit is set.
LampShade WordLampShade(int32_t word, bool readOk, int bit);
// The lamp of I/O channel index (0-based): grey when the channel is disabled, else its value.
LampShade ChannelLampShade(int32_t enableWord, int32_t valueWord, int index);

// The pair of words a row of lamps was last drawn from. Drawing only when the pair changes keeps
// a 100 ms poll from repainting lamps that show the same thing.
class ShownWords {
public:
    ShownWords(int32_t first, int32_t second) : m_first(first), m_second(second) {}

    // True, and the pair remembered, when it differs from the pair last shown.
    bool TakeIfChanged(int32_t first, int32_t second);
    // The next TakeIfChanged reports a change whatever it is given.
    void Forget() { m_forgotten = true; }

private:
    int32_t m_first;
    int32_t m_second;
    bool m_forgotten = false;
};

} // namespace kestrova
