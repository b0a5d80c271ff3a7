// Labels of the status-word and fault-word lamps of a motor channel; entry n belongs to bit n.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

// Bits 0 .. 16 of _status; higher bits are not shown.
std::span<const std::string_view> StatusLampLabels();
// Bits 0 .. 7 of _fault.
std::span<const std::string_view> FaultLampLabels();

// The labels of the set bits of a word, joined by ", "; a set bit without a label is named
// "bit N"; "none" when no bit is set.
std::string NameSetBits(std::span<const std::string_view> labels, int32_t word);

} // namespace kestrova
