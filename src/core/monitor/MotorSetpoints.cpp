/*
 * Converts the set-points of one motor channel between controller units and the integer sliders
 * and text boxes of the manual-control page. For each axis, SetupSlider, SliderPositionOf and
 * StoreSliderPosition must use the same scaling. Position moves one pulse per slider step,
 * velocity moves one slider step per whole RPM, and current and voltage move in thousandths.
 * ClampCommands keeps each command inside the range its slider gets. Typed text is parsed as it is
 * and is not clamped here.
 */
#include "monitor/MotorSetpoints.h"

#include "monitor/TypedNumber.h"
#include "monitor/ValueFormat.h"

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

// The lower bound is checked first and the upper bound second, so when lowest is above highest the
// result is highest. ClampCommands depends on this for inverted controller limits.
template <typename T>
T LimitedTo(T value, T lowest, T highest) {
    if (value < lowest) {
        value = lowest;
    }
    if (value > highest) {
        value = highest;
    }
    return value;
}

// Clips a 64-bit value into the int32 range instead of wrapping, so 3000000000 becomes 2147483647.
int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(LimitedTo<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// A page step of 0 or less would make page clicks do nothing or move the wrong way.
int32_t UsablePageStep(int64_t step) {
    return step < 1 ? 1 : Saturated(step);
}

// The minimum and maximum mirror each other around zero. The page step is a tenth of pageSpan,
// raised to 1 when it comes out lower, so 3000 RPM gives a page step of 300.
SliderSetup SymmetricSlider(double span, double pageSpan, int32_t position) {
    const int32_t maximum = TruncateToInt(span);
    const int32_t minimum = TruncateToInt(-span);
    return {minimum, maximum, UsablePageStep(TruncateToInt(pageSpan / 10)), position};
}

} // namespace

int32_t ThousandthsOf(double value) {
    // std::round rounds half away from zero.
    return TruncateToInt(std::round(value * 1000.0));
}

void ClampCommands(const MotorLimits& limits, MotorCommands& commands) {
    commands.position = LimitedTo(commands.position, limits.minPosition, limits.maxPosition);
    commands.velocity = LimitedTo(commands.velocity, -limits.maxVelocity, limits.maxVelocity);
    commands.current = LimitedTo(commands.current, -limits.maxCurrent, limits.maxCurrent);
    commands.voltage = LimitedTo(commands.voltage, -limits.maxVoltage, limits.maxVoltage);
}

SliderSetup SetupSlider(SetpointAxis axis, const MotorLimits& limits,
                        const MotorCommands& commands) {
    const int32_t position = SliderPositionOf(axis, commands);
    switch (axis) {
    case SetpointAxis::Position: {
        // The difference is taken in 64 bits because max minus min of two int32 values can exceed
        // int32. The defaults -10000 .. 10000 give 20000, so the page step is 1000.
        const int64_t span = int64_t{limits.maxPosition} - limits.minPosition;
        return {limits.minPosition, limits.maxPosition, UsablePageStep(span / 20), position};
    }
    case SetpointAxis::Velocity:
        return SymmetricSlider(limits.maxVelocity, limits.maxVelocity, position);
    case SetpointAxis::Current:
        // This slider counts thousandths, so 3 A spans -3000 .. 3000 with a page step of 300.
        return SymmetricSlider(double{limits.maxCurrent} * 1000.0,
                               double{limits.maxCurrent} * 1000.0, position);
    case SetpointAxis::Voltage:
        return SymmetricSlider(double{limits.maxVoltage} * 1000.0,
                               double{limits.maxVoltage} * 1000.0, position);
    }
    // Reached only for a value outside the named axes, and gives an empty one-point slider.
    return {0, 0, 1, 0};
}

int32_t SliderPositionOf(SetpointAxis axis, const MotorCommands& commands) {
    switch (axis) {
    case SetpointAxis::Position:
        return commands.position;
    case SetpointAxis::Velocity:
        return TruncateToInt(commands.velocity);
    case SetpointAxis::Current:
        // Rounding instead of truncating means a float stored as 2.9999998 still lands on 3000,
        // not 2999.
        return ThousandthsOf(commands.current);
    case SetpointAxis::Voltage:
        return ThousandthsOf(commands.voltage);
    }
    return 0;
}

void StoreSliderPosition(SetpointAxis axis, int32_t position, MotorCommands& commands) {
    switch (axis) {
    case SetpointAxis::Position:
        commands.position = position;
        break;
    case SetpointAxis::Velocity:
        commands.velocity = static_cast<float>(position);
        break;
    case SetpointAxis::Current:
        // The division by 1000.0 happens in double before narrowing to float, so 1500 becomes 1.5.
        commands.current = static_cast<float>(position / 1000.0);
        break;
    case SetpointAxis::Voltage:
        commands.voltage = static_cast<float>(position / 1000.0);
        break;
    }
}

void StoreTypedCommand(SetpointAxis axis, std::string_view text, MotorCommands& commands) {
    switch (axis) {
    case SetpointAxis::Position:
        commands.position = ParseTypedInteger(text);
        break;
    case SetpointAxis::Velocity:
        commands.velocity = ParseTypedReal(text);
        break;
    case SetpointAxis::Current:
        commands.current = ParseTypedReal(text);
        break;
    case SetpointAxis::Voltage:
        commands.voltage = ParseTypedReal(text);
        break;
    }
}

std::string CommandText(SetpointAxis axis, const MotorCommands& commands) {
    switch (axis) {
    case SetpointAxis::Position:
        return FormatInteger(commands.position);
    case SetpointAxis::Velocity:
        // Velocity goes through ActualValueText so that the command box and the actual-value box
        // share one format.
        return ActualValueText(axis, commands.velocity);
    case SetpointAxis::Current:
        return ActualValueText(axis, commands.current);
    case SetpointAxis::Voltage:
        return ActualValueText(axis, commands.voltage);
    }
    return {};
}

std::string ActualValueText(SetpointAxis axis, double value) {
    switch (axis) {
    case SetpointAxis::Position:
    case SetpointAxis::Velocity:
        return FormatInteger(TruncateToInt(value));
    case SetpointAxis::Current:
    case SetpointAxis::Voltage:
        return FormatFixed(value, 3);
    }
    return {};
}

} // namespace kestrova
