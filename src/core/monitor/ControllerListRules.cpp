/*
 * Turns polled channel values into what the Controller List page shows: the state icon from status
 * bits, row names with a channel suffix, and fixed-width hex or unit-suffixed cell texts. The
 * command table is the single source of the page's buttons. Each entry pairs an object with either
 * a fixed value or an editable column to read.
 */
#include "monitor/ControllerListRules.h"

#include "monitor/ValueFormat.h"
#include "objects/ObjectDictionary.h"

#include <array>
#include <cstdio>

namespace kestrova {
namespace {

constexpr int32_t kPowerOnBit = 0x1;
constexpr int32_t kMovingBit = 0x2;
// 0x3F80 covers bits 7 to 13, and 0xC covers bits 2 and 3.
constexpr int32_t kWarningBits = 0x3F80;
constexpr int32_t kFaultBits = 0xC;

std::string Hex(int32_t value, int digits) {
    std::array<char, 16> buffer{};
    // The value goes out unsigned, so a negative word prints its two's-complement bits. The width
    // is only a minimum: -1 with 4 digits gives "FFFFFFFF".
    std::snprintf(buffer.data(), buffer.size(), "%0*X", digits, static_cast<uint32_t>(value));
    return buffer.data();
}

// ORDER: the buttons as laid out on the page.
constexpr std::array<ChannelCommand, 9> kCommands = {{
    {"Power ON", obj::kCommand, false, motorcmd::kPowerOn, -1},
    {"Power OFF", obj::kCommand, false, motorcmd::kPowerOff, -1},
    {"Clear Fault", obj::kCommand, false, motorcmd::kClearFault, -1},
    {"Quick Stop", obj::kCommand, false, motorcmd::kQuickStop, -1},
    {"Slowdown Stop", obj::kCommand, false, motorcmd::kSlowdownStop, -1},
    {"Voltage Out", obj::kVoltageCommand, true, 0, kVoltageSetColumn},
    {"Go Current", obj::kCurrentCommand, true, 0, kCurrentSetColumn},
    {"Go Velocity", obj::kVelocityCommand, true, 0, kVelocitySetColumn},
    {"Go Position", obj::kPositionCommand, false, 0, kPositionSetColumn},
}};

} // namespace

ChannelState ChannelStateOf(int32_t status, bool voltageReadOk) {
    if (!voltageReadOk) {
        return ChannelState::NoAnswer;
    }
    // The order of the tests decides ties: a status of 0x6 has both the moving bit and fault bit
    // 2, and it shows Fault.
    if ((status & kFaultBits) != 0) {
        return ChannelState::Fault;
    }
    if ((status & kWarningBits) != 0) {
        return ChannelState::Warning;
    }
    if ((status & kMovingBit) != 0) {
        return ChannelState::Moving;
    }
    if ((status & kPowerOnBit) != 0) {
        return ChannelState::PowerOn;
    }
    return ChannelState::Idle;
}

std::string ChannelRowName(std::string_view displayName, int channel, int motors) {
    std::string name(displayName);
    // Example: "X" on channel 2 of 2 motors gives "X [2/2]"; an entry with one motor keeps its
    // bare name.
    if (motors > 1) {
        name += " [" + FormatInteger(channel) + "/" + FormatInteger(motors) + "]";
    }
    return name;
}

ChannelNameParts SplitChannelRowName(std::string_view rowName) {
    // The last one: a link path may hold " #" itself, a model name does not.
    const size_t at = rowName.rfind(" #");
    if (at == std::string_view::npos) {
        return {{}, rowName};
    }
    // The second part keeps its leading " #", so the two parts joined give back the whole name.
    // Both views point into rowName, which must outlive them.
    return {rowName.substr(0, at), rowName.substr(at)};
}

std::string StatusCellText(int32_t status) {
    return Hex(status, 6);
}

std::string FaultCellText(int32_t fault) {
    return Hex(fault, 4);
}

std::string CurrentCellText(double amperes) {
    return FormatFixed(amperes, 1) + " A";
}

std::string VelocityCellText(double rpm) {
    return FormatFixed(rpm, 0) + " RPM";
}

std::string PositionCellText(int32_t pulses) {
    return FormatInteger(pulses);
}

std::string VoltageCellText(double volts) {
    return FormatFixed(volts, 1) + " V";
}

std::span<const ChannelCommand> ChannelCommands() {
    return kCommands;
}

} // namespace kestrova
