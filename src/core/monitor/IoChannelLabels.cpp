/*
 * Builds the I/O page's row labels from a channel's function object. The low byte picks a function
 * name from the kind's list, and the bits above it pick the target motor. The row counts per kind
 * cap the channel counts a controller reports.
 */
#include "monitor/IoChannelLabels.h"

#include "config/OptionLists.h"
#include "monitor/ValueFormat.h"

#include <array>

namespace kestrova {
namespace {

// The configuration's output list adds what each function is used for in brackets ("Motor Power
// ON (Brake Release)"); the labels here keep to the short names.
constexpr std::array<std::string_view, 5> kDigitalOutputNames = {
    "(None)", "Motor Power ON", "Motor is Reversed", "High Voltage", "High Temperature",
};

std::string_view KindPrefix(IoKind kind) {
    switch (kind) {
    case IoKind::DigitalInput:
        return "DI";
    case IoKind::DigitalOutput:
        return "DO";
    case IoKind::AnalogInput:
        return "AI";
    case IoKind::PulseInput:
        return "PI";
    }
    return "";
}

} // namespace

int MaxChannels(IoKind kind) {
    switch (kind) {
    case IoKind::DigitalInput:
    case IoKind::DigitalOutput:
        return kMaxDigitalChannels;
    case IoKind::AnalogInput:
    case IoKind::PulseInput:
        return kMaxAnalogChannels;
    }
    return 0;
}

// Negative counts become 0, and larger ones are capped: a digital count of 20 becomes 12.
int32_t LimitChannelCount(IoKind kind, int32_t count) {
    if (count < 0) {
        return 0;
    }
    return count > MaxChannels(kind) ? MaxChannels(kind) : count;
}

std::span<const std::string_view> IoFunctionNames(IoKind kind) {
    switch (kind) {
    case IoKind::DigitalInput:
        return CDiFunctions.choices;
    case IoKind::DigitalOutput:
        return kDigitalOutputNames;
    case IoKind::AnalogInput:
    case IoKind::PulseInput:
        return CAiFunctions.choices;
    }
    return {};
}

std::string_view IoFunctionName(IoKind kind, int32_t code) {
    const auto names = IoFunctionNames(kind);
    // Codes out of range fall back to the list's first entry; front() needs the list to be
    // non-empty.
    if (code < 0 || code >= static_cast<int32_t>(names.size())) {
        return names.front();
    }
    return names[static_cast<std::size_t>(code)];
}

std::string_view TargetMotorName(int32_t functionValue) {
    // Any value of 256 or more, such as 0x0103, gives "Motor2"; negative values shift to a
    // negative part and give "Motor1".
    return (functionValue >> 8) <= 0 ? "Motor1" : "Motor2";
}

std::string IoChannelLabel(IoKind kind, int channel, int32_t functionValue) {
    std::string label(KindPrefix(kind));
    label += FormatInteger(channel);
    label += ": ";
    label += TargetMotorName(functionValue);
    label += " - ";
    // Example: DigitalInput, channel 3, value 0x0105 gives "DI3: Motor2 - " followed by the name
    // of code 5.
    label += IoFunctionName(kind, functionValue & 0xFF);
    return label;
}

} // namespace kestrova
