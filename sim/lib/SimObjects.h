// Object indexes the virtual controller gives a meaning to, beyond the common ones in core's obj::.
#pragma once

#include "objects/ObjectDictionary.h"

namespace kestrova::sim::objects {

using namespace kestrova::obj;

// Indexes in this controller's own numbering. The using directive above lets code that aliases
// this namespace reach these names and the common obj:: ones through one prefix.
constexpr int kSerialWatchdog = 14;
constexpr int kStartupScriptRun = 16;
constexpr int kControlMixing = 21;
constexpr int kCenterSafety = 22;
constexpr int kPwmSwitching = 31;
constexpr int kUserValue = 56;
constexpr int kDiEnable = 61;
constexpr int kDiInvert = 62;
constexpr int kDoEnable = 66;
constexpr int kDoInvert = 67;
constexpr int kAiEnable = 71;
constexpr int kAiInvert = 72;
constexpr int kPiEnable = 76;
constexpr int kPiInvert = 77;
constexpr int kWheelRadius = 86;
constexpr int kAxleLength = 87;
constexpr int kGearRatio = 88;
// Written through VirtualController::Write into the motor model, then read back from the model by
// Publish.
constexpr int kHallCount = 126;
// Published as the motor position scaled to -1..1 across the min..max position span. It is not
// stored configuration.
constexpr int kAiPotentiometer = 131;
// Published as velocity over max velocity, clamped to -1..1, and 0 when the max velocity is not
// positive.
constexpr int kAiTachometer = 132;
constexpr int kMinPosition = 141;
constexpr int kMaxPosition = 142;
constexpr int kHomePosition = 143;
constexpr int kEncoderPpr = 144;
constexpr int kNumPolePairs = 145;
constexpr int kUseSoftLimit = 146;
// Along with the next four indexes, these are the hardware maxima LimitSetting caps instead of
// refusing.
constexpr int kMaxCurrent = 151;
constexpr int kMaxVoltage = 152;
constexpr int kMaxVelocity = 153;
constexpr int kAcceleration = 154;
constexpr int kDeceleration = 155;
constexpr int kOverheatLimit = 161;
constexpr int kOvercurrentLimit = 162;
constexpr int kOvercurrentDelay = 163;
constexpr int kPeakCurrentRatio = 164;
constexpr int kOvervoltageLimit = 165;
constexpr int kUndervoltageLimit = 166;
constexpr int kStallDetection = 167;
constexpr int kVelErrorDetection = 168;
constexpr int kPosErrorDetection = 169;
constexpr int kFeedbackSensor = 171;
constexpr int kProfileMode = 172;
constexpr int kStartupPowerOn = 173;
constexpr int kDirection = 174;
constexpr int kBrakeOnDelay = 175;
constexpr int kHighVoltage = 176;
constexpr int kHighTemperature = 177;
constexpr int kCcKp = 181;
constexpr int kCcKi = 182;
constexpr int kCcKff = 185;
constexpr int kVcKp = 186;
constexpr int kVcKi = 187;
constexpr int kVcKs = 190;
constexpr int kPcKp = 191;
constexpr int kPcKi = 192;
constexpr int kPcKd = 193;
constexpr int kAiLinearity = 223;
constexpr int kAiFunction = 224;
constexpr int kAiInputMin = 225;
constexpr int kAiInputCenter = 226;
constexpr int kAiInputMax = 227;
constexpr int kAiInputDeadband = 228;
constexpr int kPiCaptureType = 233;
constexpr int kPiLinearity = 234;
constexpr int kPiFunction = 235;
constexpr int kPiInputMin = 236;
constexpr int kPiInputCenter = 237;
constexpr int kPiInputMax = 238;
constexpr int kPiInputDeadband = 239;

} // namespace kestrova::sim::objects

namespace kestrova::sim {

// Bits of _status (one word per motor).
namespace status {
// Publish writes the motor model's status word plus kScriptRunning. For example, a powered, moving
// motor with a script running reads 0x10003.
constexpr int32_t kPowerOn = 1 << 0;
constexpr int32_t kMoving = 1 << 1;
constexpr int32_t kFaultDetected = 1 << 2;
constexpr int32_t kEmergencyStop = 1 << 3;
constexpr int32_t kPositionControl = 1 << 4;
constexpr int32_t kVelocityControl = 1 << 5;
constexpr int32_t kCurrentControl = 1 << 6;
// Bit 7 has no meaning here, so the safety and command-source bits start at bit 8.
constexpr int32_t kAiCenterSafety = 1 << 8;
constexpr int32_t kPiCenterSafety = 1 << 9;
constexpr int32_t kAiMinMaxSafety = 1 << 10;
constexpr int32_t kPiMinMaxSafety = 1 << 11;
constexpr int32_t kDiStopRequested = 1 << 12;
constexpr int32_t kLimitExceeded = 1 << 13;
constexpr int32_t kSerialCommand = 1 << 14;
constexpr int32_t kInputCommand = 1 << 15;
// The same bit value as kSystemScriptRunning, so one test works on either word.
constexpr int32_t kScriptRunning = 1 << 16;
} // namespace status

// Bits of _fault (one word per motor).
namespace fault {
// Raised one at a time or combined. Poke with kFault passes a non-zero mask to the motor, for
// example kStall | kOverheat = 0x28.
constexpr int32_t kOvercurrent = 1 << 0;
constexpr int32_t kOvervoltage = 1 << 1;
constexpr int32_t kUndervoltage = 1 << 2;
constexpr int32_t kOverheat = 1 << 3;
constexpr int32_t kShortCircuit = 1 << 4;
constexpr int32_t kStall = 1 << 5;
constexpr int32_t kVelocityError = 1 << 6;
constexpr int32_t kPositionError = 1 << 7;
// Covers exactly the eight fault bits 0 through 7 above.
constexpr int32_t kAll = 0xFF;
} // namespace fault

// Bits of _system_status: a script runs; the last run stopped on a fault, whose code
// (ScriptFault) stands in bits 24 to 31.
constexpr int32_t kSystemScriptRunning = 1 << 16;
// Set by SystemStatus whenever the engine reports a fault, whether or not the script still runs.
constexpr int32_t kSystemScriptFault = 1 << 17;
// The fault code sits in bits 24 to 31, so codes up to 255 fit without touching the flag bits
// below.
constexpr int kSystemScriptFaultShift = 24;

} // namespace kestrova::sim
