// Ten "\r\n" pairs, written before the first frame on a freshly opened serial line: they end
// whatever half-line the device at the other end may still be holding.
#pragma once

#include <array>
#include <cstdint>

namespace kestrova {

constexpr std::array<uint8_t, 20> kWakeUpLine = {'\r', '\n', '\r', '\n', '\r', '\n', '\r',
                                                 '\n', '\r', '\n', '\r', '\n', '\r', '\n',
                                                 '\r', '\n', '\r', '\n', '\r', '\n'};

} // namespace kestrova
