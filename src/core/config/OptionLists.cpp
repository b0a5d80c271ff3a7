/*
 * Holds the choice texts of each drop-down list, the value tables of the two bit-rate lists, and
 * the OptionList objects that bind texts, width, table and default together. The OptionList
 * methods translate between a shown text, a position in the list and the value sent to or read
 * from the controller. For lists without a value table the position itself is the value, so the
 * order of their texts is what the controller receives. For the two lists with a table, the table
 * maps positions to values, and the default position stands in for any value or position the table
 * does not hold. AllOptionLists gathers all 17 lists in one span.
 */
#include "config/OptionLists.h"

#include <array>

namespace kestrova {

namespace {

using namespace std::string_view_literals;

// Positions index both this array and kCanBitrateValues, so an entry added or moved here needs the
// same change there; position 2, for example, shows "500K" and sends 500.
constexpr std::array kCanBitrateChoices = {"1M"sv,   "800K"sv, "500K"sv, "250K"sv,
                                           "125K"sv, "50K"sv,  "25K"sv,  "10K"sv};
// ORDER kCanBitrateChoices: kbit/s of each choice.
constexpr std::array<int32_t, 8> kCanBitrateValues = {1000, 800, 500, 250, 125, 50, 25, 10};

// Same pairing as the CAN lists: position 4 shows "115200" and sends 115200.
constexpr std::array kBaudrateChoices = {"9600"sv,   "19200"sv,  "38400"sv,  "57600"sv,
                                         "115200"sv, "230400"sv, "460800"sv, "921600"sv};
// ORDER kBaudrateChoices
constexpr std::array<int32_t, 8> kBaudrateValues = {9600,   19200,  38400,  57600,
                                                    115200, 230400, 460800, 921600};

// From here on the lists have no value table, so a choice's position is its value: "Bipolar" is
// sent as 1, and reordering any of these arrays changes what gets written.
constexpr std::array kPwmSwitchingChoices = {"Unipolar"sv, "Bipolar"sv};
constexpr std::array kPwmFrequencyChoices = {"18kHz"sv, "20kHz"sv, "24kHz"sv,
                                             "30kHz"sv, "36kHz"sv, "40kHz"sv};
constexpr std::array kControlMixingChoices = {"Separate"sv, "Mixing Mode 1"sv, "Mixing Mode 2"sv,
                                              "Mixing Mode 3"sv, "Mixing Mode 4"sv};
constexpr std::array kEnableDisableChoices = {"Disable"sv, "Enable"sv};
constexpr std::array kDiFunctionChoices = {
    "(None)"sv,           "Emergency Stop"sv,       "Quick Stop"sv,           "Slowdown Stop"sv,
    "Run Script"sv,       "Forward Limit Switch"sv, "Reverse Limit Switch"sv, "Invert Direction"sv,
    "Load Home Counter"sv};
constexpr std::array kDoFunctionChoices = {
    "(None)"sv, "Motor Power ON (Brake Release)"sv, "Motor is Reversed (Warning Buzzer ON)"sv,
    "High Voltage (Brake Resistor ON)"sv, "High Temperature (Cooling Fan ON)"sv};
// Each entry keeps its own position in this list, so "DI: Emergency Stop" is value 7 here while
// "Emergency Stop" is value 1 in kDiFunctionChoices.
constexpr std::array kAiFunctionChoices = {"(None)"sv,
                                           "Command: Voltage"sv,
                                           "Command: Current"sv,
                                           "Command: Velocity"sv,
                                           "Command: Position"sv,
                                           "Feedback: Position"sv,
                                           "Feedback: Velocity"sv,
                                           "DI: Emergency Stop"sv,
                                           "DI: Quick Stop"sv,
                                           "DI: Slowdown Stop"sv,
                                           "DI: Run Script"sv,
                                           "DI: Forward Limit Switch"sv,
                                           "DI: Reverse Limit Switch"sv,
                                           "DI: Invert Direction"sv,
                                           "DI: Load Home Counter"sv};
constexpr std::array kLinearityChoices = {"Linear (No Change)"sv, "Exp Weak"sv, "Exp Medium"sv,
                                          "Exp Strong"sv,         "Log Weak"sv, "Log Medium"sv,
                                          "Log Strong"sv};
constexpr std::array kCaptureTypeChoices = {"Pulse Width"sv, "Frequency"sv, "Duty Cycle"sv};
constexpr std::array kTargetMotorChoices = {"Motor Channel 1"sv, "Motor Channel 2"sv};
constexpr std::array kFeedbackSensorChoices = {"(None)"sv, "Encoder"sv, "Hall Sensors"sv,
                                               "Potentiometer"sv, "Tachometer"sv};
constexpr std::array kMotorPowerOnChoices = {"Disable"sv, "at Start-up Controller"sv,
                                             "when Motor Power OFFed"sv};
// The last choice of each detection list keeps four blanks after "1s" so the columns line up.
constexpr std::array kStallDetectionChoices = {"Disable"sv,
                                               "100ms at 10% PWM duty"sv,
                                               "200ms at 20% PWM duty"sv,
                                               "400ms at 30% PWM duty"sv,
                                               "700ms at 40% PWM duty"sv,
                                               "1s    at 50% PWM duty"sv};
constexpr std::array kVelErrorDetectionChoices = {"Disable"sv,
                                                  "100ms and error > 100 RPM"sv,
                                                  "200ms and error > 200 RPM"sv,
                                                  "400ms and error > 500 RPM"sv,
                                                  "700ms and error > 1500 RPM"sv,
                                                  "1s    and error > 3000 RPM"sv};
constexpr std::array kPosErrorDetectionChoices = {"Disable"sv,
                                                  "100ms and error > 100 pulse"sv,
                                                  "200ms and error > 500 pulse"sv,
                                                  "400ms and error > 2000 pulse"sv,
                                                  "700ms and error > 5000 pulse"sv,
                                                  "1s    and error > 20000 pulse"sv};

constexpr int kCanBitrateDefault = 0; // "1M"
constexpr int kBaudrateDefault = 4;   // "115200"

} // namespace

// A CAN bit rate read from the controller that is not in the table shows "1M", and saving that
// choice writes 1000.
const OptionList CbCanBitrate{"CbCanBitrate", 50, kCanBitrateChoices, kCanBitrateValues,
                              kCanBitrateDefault};
const OptionList CbSerialBaudrate{"CbSerialBaudrate", 70, kBaudrateChoices, kBaudrateValues,
                                  kBaudrateDefault};
// With an empty value span the default position of 0 is never consulted.
const OptionList CbPwmSwitching{"CbPwmSwitching", 80, kPwmSwitchingChoices, {}, 0};
const OptionList CbPwmFrequency{"CbPwmFrequency", 60, kPwmFrequencyChoices, {}, 0};
const OptionList CbControlMixing{"CbControlMixing", 100, kControlMixingChoices, {}, 0};
const OptionList CbEnableDisable{"CbEnableDisable", 70, kEnableDisableChoices, {}, 0};
const OptionList CDiFunctions{"CDiFunctions", 150, kDiFunctionChoices, {}, 0};
const OptionList CDoFunctions{"CDoFunctions", 240, kDoFunctionChoices, {}, 0};
const OptionList CAiFunctions{"CAiFunctions", 170, kAiFunctionChoices, {}, 0};
const OptionList CLinearity{"CLinearity", 120, kLinearityChoices, {}, 0};
const OptionList CCaptureType{"CCaptureType", 90, kCaptureTypeChoices, {}, 0};
const OptionList CTargetMotor{"CTargetMotor", 120, kTargetMotorChoices, {}, 0};
const OptionList CFeedbackSensor{"CFeedbackSensor", 100, kFeedbackSensorChoices, {}, 0};
const OptionList CMotorPowerOn{"CMotorPowerOn", 150, kMotorPowerOnChoices, {}, 0};
const OptionList CStallDetection{"CStallDetection", 170, kStallDetectionChoices, {}, 0};
const OptionList CVelErrorDetection{"CVelErrorDetection", 170, kVelErrorDetectionChoices, {}, 0};
const OptionList CPosErrorDetection{"CPosErrorDetection", 170, kPosErrorDetectionChoices, {}, 0};

// The array is built once on the first call, and the returned span refers to it for the rest of
// the program; the order follows the extern declarations in the header.
std::span<const OptionList* const> AllOptionLists() {
    static const std::array<const OptionList*, 17> lists = {
        &CbCanBitrate,      &CbSerialBaudrate, &CbPwmSwitching,  &CbPwmFrequency,
        &CbControlMixing,   &CbEnableDisable,  &CDiFunctions,    &CDoFunctions,
        &CAiFunctions,      &CLinearity,       &CCaptureType,    &CTargetMotor,
        &CFeedbackSensor,   &CMotorPowerOn,    &CStallDetection, &CVelErrorDetection,
        &CPosErrorDetection};
    return lists;
}

// A linear scan that returns the first match. The text must match character for character,
// including the padding blanks, so "1s at 50% PWM duty" with a single blank gives -1.
int OptionList::PositionOfText(std::string_view text) const {
    for (int position = 0; position < Count(); ++position) {
        if (choices[static_cast<size_t>(position)] == text) {
            return position;
        }
    }
    return -1;
}

// The range check comes before indexing, so a value read as 9 for a six-choice list yields nothing
// rather than a read past the array.
std::optional<std::string_view> OptionList::TextOfPosition(int position) const {
    if (position < 0 || position >= Count()) {
        return std::nullopt;
    }
    return choices[static_cast<size_t>(position)];
}

// Without a table the read value passes through unchanged and unchecked, so callers pair this with
// TextOfPosition to find out whether it names a choice.
int OptionList::PositionOfValue(int32_t value) const {
    if (!HasValueTable()) {
        return value;
    }
    // The value table is compared directly rather than scaled to bit/s first, which could
    // overflow for a wild value and then alias a real choice.
    for (size_t position = 0; position < values.size(); ++position) {
        if (values[position] == value) {
            return static_cast<int>(position);
        }
    }
    // An unknown value lands on the default; a baud rate of 300, for example, shows position 4,
    // "115200".
    return defaultPosition;
}

// Without a table the position is returned as the value, unchecked against Count().
int32_t OptionList::ValueOfPosition(int position) const {
    if (!HasValueTable()) {
        return position;
    }
    if (position < 0 || position >= static_cast<int>(values.size())) {
        // An out-of-range position such as -1, which is what PositionOfText gives for unknown
        // text, sends the default's value: 1000 for CAN, 115200 for serial.
        return values[static_cast<size_t>(defaultPosition)];
    }
    return values[static_cast<size_t>(position)];
}

} // namespace kestrova
