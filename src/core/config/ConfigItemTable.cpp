/*
 * Describes the configuration page's two trees as constant tables of rows built by small constexpr
 * helpers, plus three object-index orders, all handed out as spans. Each helper sets the defaults
 * for its kind of item: Number items ask to be re-read after a write, Option items carry a pointer
 * to their choice list, check boxes read one bit of a mask on sub-index 0, and calibration groups
 * carry the code to add to a channel number. Rows come in display order, with depth giving the
 * nesting; a row whose repeat is not Once stands for one item per motor, user value or channel,
 * and rows bound with kMotor or kChannel take that number as their sub-index.
 */
#include "config/ConfigItemTable.h"

#include <array>

namespace kestrova {

namespace {

using K = ConfigItemKind;
using S = SubIndexFrom;
using F = ItemField;
using W = ShownWhen;
using R = Repeat;

// Groups bind no object; the object field keeps its default of 0.
constexpr ConfigItemRow Group(int depth, std::string_view text, int icon, W shown = W::Always,
                              R repeat = R::Once) {
    ConfigItemRow row{depth, text, K::Group, icon};
    row.shownWhen = shown;
    row.repeat = repeat;
    return row;
}

// The decimals value picks "%.Nf": the versions, with 2, show as "%.2f", and the other rows as
// integers.
constexpr ConfigItemRow ReadOnly(int depth, std::string_view text, int object,
                                 int decimals = kIntegerFormat) {
    ConfigItemRow row{depth, text, K::ReadOnlyText, 2, object};
    row.decimals = decimals;
    return row;
}

// Only Number rows set refreshAfterWrite, so only they are read again after a write.
constexpr ConfigItemRow Number(int depth, std::string_view text, int object, S sub,
                               int decimals = kIntegerFormat, W shown = W::Always) {
    ConfigItemRow row{depth, text, K::Number, 2, object, sub};
    row.decimals = decimals;
    row.shownWhen = shown;
    row.refreshAfterWrite = true;
    return row;
}

// The list is kept by address, so it must outlive the tables.
constexpr ConfigItemRow Option(int depth, std::string_view text, int object, S sub,
                               const OptionList& list, F field = F::Whole, W shown = W::Always) {
    ConfigItemRow row{depth, text, K::Option, 2, object, sub, field};
    row.list = &list;
    row.shownWhen = shown;
    return row;
}

// Every channel's check box is bound to the same mask object on sub-index 0; for example, Enable
// of digital input 3 is bit 2 of object 61.
constexpr ConfigItemRow CheckBox(int depth, std::string_view text, int object) {
    return ConfigItemRow{depth, text, K::CheckBox, kNoIcon, object, S::Zero, F::MaskBit};
}

// The flag is added to the channel number: analog channel 2 gives code 2, pulse channel 2 gives
// 256 + 2 = 258.
constexpr ConfigItemRow Calibration(int depth, int flag) {
    ConfigItemRow row{depth, "Calibration", K::CalibrationGroup, 1};
    row.calibrationFlag = flag;
    return row;
}

// One row repeated per user value, bound to object 56 with the repetition number as sub-index; the
// save file lists that object on sub-indexes 1 to 32.
constexpr ConfigItemRow UserValues() {
    ConfigItemRow row{2, "User Value %d", K::Number, 2, 56, S::Repetition};
    row.repeat = R::PerUserValue;
    return row;
}

// Both names stand for the same value, so each row states whether it repeats by motor or by
// channel.
constexpr S kMotor = S::Repetition;
constexpr S kChannel = S::Repetition;

// clang-format off
const std::array kLeftRows = {
    Group(1, "Product Informations", 5),
      ReadOnly(2, "Vendor ID", 1),
      ReadOnly(2, "Product ID", 2),
      ReadOnly(2, "Software Version", 3, 2),
      ReadOnly(2, "Hardware Version", 4, 2),
    Group(1, "Serial, CAN Communication", 6),
      Number(2, "Device ID", 11, S::Zero),
      Group(2, "CAN", 1),
        Option(3, "CAN Bitrate", 12, S::Zero, CbCanBitrate),
      Group(2, "Serial", 1),
        Option(3, "Serial1(RS-232) Baudrate", 13, S::One, CbSerialBaudrate),
        Option(3, "Serial2(USB VCP) Baudrate", 13, S::Two, CbSerialBaudrate),
      Number(2, "Serial/CAN Watchdog (ms)", 14, S::Zero),
    Group(1, "Script", 15),
      Option(2, "Startup Script Run", 16, S::Zero, CbEnableDisable),
    Group(1, "Joystick/RC Control and Safety", 8),
      Option(2, "Control Mixing", 21, S::Zero, CbControlMixing, F::Whole, W::SeveralMotors),
      Option(2, "Center Safety Check", 22, S::Zero, CbEnableDisable),
      Option(2, "Min/Max Safety Check", 23, S::Zero, CbEnableDisable),
    Group(1, "Power Stage", 7),
      Option(2, "PWM Switching", 31, S::Zero, CbPwmSwitching),
      Option(2, "PWM Frequency (kHz)", 32, S::Zero, CbPwmFrequency),
    Group(1, "Mobility Properties", 9, W::SeveralMotors),
      Number(2, "Wheel Radius (m)", 86, S::Zero, 3),
      Number(2, "Axle Length (m)", 87, S::Zero, 3),
      Number(2, "Gear Ratio", 88, S::Zero, 3),
    Group(1, "Motor %d", 4, W::Always, R::PerMotor),
      Group(2, "Position Sensors", 0),
        Group(3, "Limits", 1),
          Number(4, "Min Position (pulse)", 141, kMotor),
          Number(4, "Max Position (pulse)", 142, kMotor),
          Number(4, "Home Position (pulse)", 143, kMotor),
        Group(3, "Encoder", 1),
          Number(4, "Encoder Resolution (pulse/rev.)", 144, kMotor),
        Group(3, "Hall Sensors", 1, W::BrushlessMotor),
          Number(4, "Number of Pole Pairs", 145, kMotor, kIntegerFormat, W::BrushlessMotor),
        Option(3, "Soft Limit", 146, kMotor, CbEnableDisable),
      Group(2, "Motor Characteristics", 0),
        Number(3, "Max Current (A)", 151, kMotor, 1),
        Number(3, "Max Voltage (V)", 152, kMotor, 1),
        Number(3, "Max Velocity (RPM)", 153, kMotor, 1),
        Number(3, "Acceleration (RPM/s)", 154, kMotor, 1),
        Number(3, "Deceleration (RPM/s)", 155, kMotor, 1),
      Group(2, "Fault Conditions", 0),
        Group(3, "Fault Condition Limits", 1),
          Number(4, "Overheat Limit ('C)", 161, kMotor, 1),
          Number(4, "Overcurrent Limit (A)", 162, kMotor, 1),
          Number(4, "Overcurrent Delay (ms)", 163, kMotor),
          Number(4, "Peak Current Ratio (%)", 164, kMotor, 0),
          Number(4, "Overvoltage Limit (V)", 165, kMotor, 1),
          Number(4, "Undervoltage Limit (V)", 166, kMotor, 1),
        Group(3, "Fault Condition Detection", 1),
          Option(4, "Motor Stall Detection", 167, kMotor, CStallDetection),
          Option(4, "Velocity Error Detection", 168, kMotor, CVelErrorDetection),
          Option(4, "Position Error Detection", 169, kMotor, CPosErrorDetection),
      Group(2, "Operations", 0),
        Option(3, "Motor Power ON", 173, kMotor, CMotorPowerOn),
        Option(3, "Motor Reverse Direction", 174, kMotor, CbEnableDisable),
        Group(3, "Digital Output ON Conditions", 1),
          Number(4, "Brake ON Delay (ms)", 175, kMotor),
          Number(4, "High Voltage (V)", 176, kMotor),
          Number(4, "High Temperature ('C)", 177, kMotor),
      Group(2, "Closed Loop Controller", 0),
        Option(3, "Feedback Sensor", 171, kMotor, CFeedbackSensor),
        Option(3, "Profile Mode", 172, kMotor, CbEnableDisable),
        Group(3, "Current Controller Gain", 1),
          Number(4, "Proportional Gain(Kp)", 181, kMotor, 6),
          Number(4, "Integral Gain(Ki)", 182, kMotor, 6),
          Number(4, "Feed-forward Gain(Kff)", 185, kMotor, 6),
        Group(3, "Velocity Controller Gain", 1),
          Number(4, "Proportional Gain(Kp)", 186, kMotor, 6),
          Number(4, "Integral Gain(Ki)", 187, kMotor, 6),
          Number(4, "Bypass Scale Factor(Ks)", 190, kMotor, 6),
        Group(3, "Position Controller Gain", 1),
          Number(4, "Proportional Gain(Kp)", 191, kMotor, 6),
          Number(4, "Integral Gain(Ki)", 192, kMotor, 6),
          Number(4, "Differential Gain(Kd)", 193, kMotor, 6),
};

// Each mapping object (202, 212, 224, 235) appears twice: the high byte is the target or source
// motor and the low byte is the action or status, so a value of 0x0105 means motor 1 with action
// 5.
const std::array kRightRows = {
    Group(1, "User Values", 10),
      UserValues(),
    Group(1, "Digital Inputs", 11, W::HasDigitalInputs),
      Group(2, "Digital Input Channel %d", 0, W::Always, R::PerDigitalInput),
        CheckBox(3, "Enable", 61),
        CheckBox(3, "Invert Input Signal", 62),
        Group(3, "Input Channel Mapping", 1),
          Option(4, "Target", 202, kChannel, CTargetMotor, F::MappingHigh),
          Option(4, "Action", 202, kChannel, CDiFunctions, F::MappingLow),
    Group(1, "Digital Outputs", 14, W::HasDigitalOutputs),
      Group(2, "Digital Output Channel %d", 0, W::Always, R::PerDigitalOutput),
        CheckBox(3, "Enable", 66),
        CheckBox(3, "Invert Output Signal", 67),
        Group(3, "Output Channel Mapping", 1),
          Option(4, "Source", 212, kChannel, CTargetMotor, F::MappingHigh),
          Option(4, "Status", 212, kChannel, CDoFunctions, F::MappingLow),
    Group(1, "Analog Inputs", 12, W::HasAnalogInputs),
      Group(2, "Analog Input Channel %d", 0, W::Always, R::PerAnalogInput),
        CheckBox(3, "Enable", 71),
        CheckBox(3, "Invert Polarity", 72),
        Option(3, "Linearity", 223, kChannel, CLinearity),
        Group(3, "Input Channel Mapping", 1),
          Option(4, "Target", 224, kChannel, CTargetMotor, F::MappingHigh),
          Option(4, "Action", 224, kChannel, CAiFunctions, F::MappingLow),
        Calibration(3, 0),
          Number(4, "Input Min", 225, kChannel),
          Number(4, "Input Center", 226, kChannel),
          Number(4, "Input Max", 227, kChannel),
          Number(4, "Input Deadband", 228, kChannel),
    Group(1, "Pulse Inputs", 13, W::HasPulseInputs),
      Group(2, "Pulse Input Channel %d", 0, W::Always, R::PerPulseInput),
        CheckBox(3, "Enable", 76),
        CheckBox(3, "Invert Polarity", 77),
        Option(3, "Capture Type", 233, kChannel, CCaptureType),
        Option(3, "Linearity", 234, kChannel, CLinearity),
        Group(3, "Input Channel Mapping", 1),
          Option(4, "Target", 235, kChannel, CTargetMotor, F::MappingHigh),
          Option(4, "Action", 235, kChannel, CAiFunctions, F::MappingLow),
        Calibration(3, kPulseInputCalibrationFlag),
          Number(4, "Input Min", 236, kChannel),
          Number(4, "Input Center", 237, kChannel),
          Number(4, "Input Max", 238, kChannel),
          Number(4, "Input Deadband", 239, kChannel),
};
// clang-format on

// Writes go by ascending index, unlike the display order of a motor section.
constexpr std::array kMotorWriteOrder = {
    141, 142, 143, 144, 145, 146, 151, 152, 153, 154, 155, 161, 162, 163, 164, 165, 166, 167,
    168, 169, 171, 172, 173, 174, 175, 176, 177, 181, 182, 185, 186, 187, 190, 191, 192, 193};

// These are the objects of the check boxes in the right tree, two per channel kind.
constexpr std::array kMaskWriteOrder = {61, 62, 66, 67, 71, 72, 76, 77};

// The same 36 objects as kMotorWriteOrder, except that 174 comes after 177 instead of before 175.
constexpr std::array kMotorCopyOrder = {141, 142, 143, 144, 145, 146, 151, 152, 153, 154, 155, 161,
                                        162, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 175,
                                        176, 177, 174, 181, 182, 185, 186, 187, 190, 191, 192, 193};

} // namespace

// All five accessors return views of the namespace-scope arrays, which stay valid for the whole
// run.
std::span<const ConfigItemRow> LeftTreeRows() {
    return kLeftRows;
}
std::span<const ConfigItemRow> RightTreeRows() {
    return kRightRows;
}
std::span<const int> MotorWriteOrder() {
    return kMotorWriteOrder;
}
std::span<const int> MaskWriteOrder() {
    return kMaskWriteOrder;
}
std::span<const int> MotorCopyOrder() {
    return kMotorCopyOrder;
}

} // namespace kestrova
