// Channel kinds of the I/O page, their row counts, and the row labels built from a channel's
// function object ("DI3: Motor2 - Emergency Stop").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

enum class IoKind { DigitalInput, DigitalOutput, AnalogInput, PulseInput };

inline constexpr int kMaxDigitalChannels = 12;
inline constexpr int kMaxAnalogChannels = 6;

// The rows the page has for a kind: 12 digital, 6 analog or pulse.
int MaxChannels(IoKind kind);
// A reported channel count limited to the rows the page has.
int32_t LimitChannelCount(IoKind kind, int32_t count);

// The function names by code (the low byte of the function object). These are the page's short
// forms: the output names lack the hints in brackets that the configuration lists carry.
std::span<const std::string_view> IoFunctionNames(IoKind kind);
// The name of a function code; codes beyond the list show as "(None)".
std::string_view IoFunctionName(IoKind kind, int32_t code);
// "Motor1" when the function value's motor part (bits 8 and up) is 0 or less, else "Motor2".
std::string_view TargetMotorName(int32_t functionValue);
// "DI%d: %s - %s" with the channel number, the target motor and the function name; "DO", "AI"
// and "PI" for the other kinds.
std::string IoChannelLabel(IoKind kind, int channel, int32_t functionValue);

} // namespace kestrova
