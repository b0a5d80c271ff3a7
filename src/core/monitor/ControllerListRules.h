// What the Controller List page shows of a motor channel, and what its command buttons send. Pure,
// so the page only reads, writes and shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

// The state icon of a row, from the strip in this order.
enum class ChannelState : uint8_t {
    NoAnswer, // the voltage read failed
    Idle,     // none of the below
    PowerOn,  // status bit 0
    Moving,   // status bit 1
    Warning,  // any of status bits 7 to 13: safety checks, stop requests, limits
    Fault     // status bit 2 or 3: fault detected, emergency stop
};

// Tested from Fault down to PowerOn; the first that holds wins. A failed status read counts as 0.
ChannelState ChannelStateOf(int32_t status, bool voltageReadOk);

// The display name of the controller entry, with " [channel/motors]" when it has several motors.
std::string ChannelRowName(std::string_view displayName, int channel, int motors);

// A row name in two: the link ("/dev/ttyUSB0", "/tmp/demo/link") and what names the controller
// and channel (" #1 - Orbis KT-32(30V,3A) [1/2]"). A name without the " #" of a display name is
// all second part.
struct ChannelNameParts {
    std::string_view link;
    std::string_view controller;
};
ChannelNameParts SplitChannelRowName(std::string_view rowName);

// Cell texts of the polled columns.
std::string StatusCellText(int32_t status);   // "%06X"
std::string FaultCellText(int32_t fault);     // "%04X"
std::string CurrentCellText(double amperes);  // "%.1f A"
std::string VelocityCellText(double rpm);     // "%.0f RPM"
std::string PositionCellText(int32_t pulses); // "%ld"
std::string VoltageCellText(double volts);    // "%.1f V"

// Columns of the list, in order.
enum ChannelColumn : int {
    kNameColumn = 0,
    kStatusColumn,
    kFaultColumn,
    kCurrentColumn,
    kVelocityColumn,
    kPositionColumn,
    kVoltageColumn,
    kSeparatorColumn,
    kVoltageSetColumn,
    kCurrentSetColumn,
    kVelocitySetColumn,
    kPositionSetColumn,
    kChannelColumnCount
};

// One command button: the object it writes to each ticked row's channel, and the value, which is
// either fixed or read from one of the row's editable cells.
struct ChannelCommand {
    std::string_view label;
    int object;
    bool isFloat;
    int32_t fixedValue;
    int valueColumn; // -1: the fixed value is sent
};

// The nine buttons, in the order they are laid out.
std::span<const ChannelCommand> ChannelCommands();

} // namespace kestrova
