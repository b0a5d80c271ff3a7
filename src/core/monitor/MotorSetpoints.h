// The set-points of one motor channel as the manual-control page keeps them, and the unit maths of
// its four sliders: position in pulses, velocity in whole RPM, current and voltage in thousandths.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

enum class SetpointAxis { Position, Velocity, Current, Voltage };

inline constexpr std::array<SetpointAxis, 4> kSetpointAxes = {
    SetpointAxis::Position, SetpointAxis::Velocity, SetpointAxis::Current, SetpointAxis::Voltage};

// The defaults are what the page works with when no controller tells it otherwise.
struct MotorLimits {
    int32_t minPosition = -10000;
    int32_t maxPosition = 10000;
    float maxVelocity = 3000.0f; // RPM, the slider spans minus to plus this
    float maxCurrent = 3.0f;     // A
    float maxVoltage = 24.0f;    // V
};

struct MotorCommands {
    int32_t position = 0; // pulses
    float velocity = 0.0f;
    float current = 0.0f;
    float voltage = 0.0f;
};

struct SliderSetup {
    int32_t minimum;
    int32_t maximum;
    int32_t pageStep;
    int32_t position;
};

// x * 1000 rounded half away from zero, saturating at the 32-bit range.
int32_t ThousandthsOf(double value);

// Brings every command inside its slider's range. A controller that reports its lower limit above
// its upper one gets the upper one.
void ClampCommands(const MotorLimits& limits, MotorCommands& commands);

SliderSetup SetupSlider(SetpointAxis axis, const MotorLimits& limits,
                        const MotorCommands& commands);

// The slider position that shows the axis's command.
int32_t SliderPositionOf(SetpointAxis axis, const MotorCommands& commands);
// Takes a slider position as the axis's new command.
void StoreSliderPosition(SetpointAxis axis, int32_t position, MotorCommands& commands);
// Takes the text typed into the axis's box as its new command.
void StoreTypedCommand(SetpointAxis axis, std::string_view text, MotorCommands& commands);

// The command as its box shows it: "%d" for position and (truncated) velocity, "%.3f" otherwise.
std::string CommandText(SetpointAxis axis, const MotorCommands& commands);
// An actual value read from the controller, in the same format as the axis's command.
std::string ActualValueText(SetpointAxis axis, double value);

} // namespace kestrova
