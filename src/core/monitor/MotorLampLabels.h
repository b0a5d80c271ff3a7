// Labels of the status-word and fault-word lamps of a motor channel; entry n belongs to bit n.
#pragma once

#include <span>
#include <string_view>

namespace kestrova {

// Bits 0 .. 16 of _status; higher bits are not shown.
std::span<const std::string_view> StatusLampLabels();
// Bits 0 .. 7 of _fault.
std::span<const std::string_view> FaultLampLabels();

} // namespace kestrova
