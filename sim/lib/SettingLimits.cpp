/*
 * Checks a value written to a configuration object against what the controller would accept. Float
 * objects must be finite, and the five hardware maxima are limited rather than refused. Integer
 * objects are checked against a table of inclusive ranges, against two lists of allowed rates,
 * and, for channel-mapping objects, against a packed action and motor code. A value whose object
 * has no rule passes unchanged.
 */
#include "SettingLimits.h"

#include "SimObjects.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrova::sim {
namespace {

namespace o = objects;

// Bounds are inclusive. For example, {kPwmFrequency, 0, 5} accepts 0 through 5 and refuses -1 or
// 6.
struct IntegerRange {
    int index;
    int32_t lowest;
    int32_t highest;
};

// Enumerations (their option lists) and counts that make no sense outside a range: refused.
constexpr IntegerRange kRefusedOutside[] = {
    {o::kStartupScriptRun, 0, 1},     {o::kControlMixing, 0, 4},    {o::kCenterSafety, 0, 1},
    {o::kMinMaxSafety, 0, 1},         {o::kPwmSwitching, 0, 1},     {o::kPwmFrequency, 0, 5},
    {o::kUseSoftLimit, 0, 1},         {o::kStallDetection, 0, 5},   {o::kVelErrorDetection, 0, 5},
    {o::kPosErrorDetection, 0, 5},    {o::kFeedbackSensor, 0, 4},   {o::kProfileMode, 0, 1},
    {o::kStartupPowerOn, 0, 2},       {o::kDirection, 0, 1},        {o::kAiLinearity, 0, 6},
    {o::kPiCaptureType, 0, 2},        {o::kPiLinearity, 0, 6},      {o::kEncoderPpr, 1, 32767},
    {o::kNumPolePairs, 1, 100},       {o::kDeviceId, 1, 255},       {o::kSerialWatchdog, 0, 65535},
    {o::kOvercurrentDelay, 0, 10000}, {o::kBrakeOnDelay, 0, 10000},
};

// Only these exact values pass, in kbit/s, the unit the controller and the SLCAN emulator read
// kCanBitrate in. A near value such as 100 is refused, not rounded.
constexpr std::array<int32_t, 8> kCanBitrates = {1000, 800, 500, 250, 125, 50, 25, 10};
constexpr std::array<int32_t, 8> kBaudRates = {9600,   19200,  38400,  57600,
                                               115200, 230400, 460800, 921600};

// Highest action code of a channel-mapping object, by its index.
int HighestAction(int index) {
    // Returns -1 for every object that is not a channel mapping, which tells LimitSetting to skip
    // the mapping check.
    switch (index) {
    case o::kDiFunction:
        return 8;
    case o::kDoFunction:
        return 4;
    case o::kAiFunction:
    case o::kPiFunction:
        return 14;
    default:
        return -1;
    }
}

WireValue Real(float value) {
    WireValue wire;
    wire.isFloat = true;
    wire.real = value;
    return wire;
}

// Negative and NaN maxima are refused. The rest are capped. For example, a max current of 50 on a
// model rated 30 is kept as 30, and an acceleration of 0.5 becomes 1.
std::optional<WireValue> LimitMaximum(const ObjectEntry& entry, float value,
                                      const ModelSpec& model) {
    if (std::isnan(value) || value < 0.0f) {
        return std::nullopt;
    }
    switch (entry.index) {
    case o::kMaxCurrent:
        return Real(std::min(value, model.ratedCurrent));
    case o::kMaxVoltage:
        return Real(std::min(value, model.ratedVoltage));
    case o::kMaxVelocity:
        return Real(std::min(value, 30000.0f));
    case o::kAcceleration:
    case o::kDeceleration:
        return Real(std::clamp(value, 1.0f, 1000000.0f));
    default:
        return Real(value);
    }
}

bool IsOneOf(int32_t value, const std::array<int32_t, 8>& allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

} // namespace

std::optional<WireValue> LimitSetting(const ObjectEntry& entry, const WireValue& value,
                                      const ModelSpec& model) {
    // Only these five float objects have a rule. Any other finite float is kept as written.
    if (entry.IsFloat()) {
        if (!std::isfinite(value.real)) {
            return std::nullopt;
        }
        switch (entry.index) {
        case o::kMaxCurrent:
        case o::kMaxVoltage:
        case o::kMaxVelocity:
        case o::kAcceleration:
        case o::kDeceleration:
            return LimitMaximum(entry, value.real, model);
        default:
            return value;
        }
    }
    const int32_t integer = value.integer;
    for (const IntegerRange& range : kRefusedOutside) {
        if (range.index == entry.index && (integer < range.lowest || integer > range.highest)) {
            return std::nullopt;
        }
    }
    if (entry.index == o::kCanBitrate && !IsOneOf(integer, kCanBitrates)) {
        return std::nullopt;
    }
    if (entry.index == o::kSerialBps && !IsOneOf(integer, kBaudRates)) {
        return std::nullopt;
    }
    if (const int highest = HighestAction(entry.index); highest >= 0) {
        // The low byte is the action and the next byte is the 0-based motor. For example, 0x0103
        // is action 3 on the second motor: (0x0103 >> 8) & 0xFF = 1, and 1 >= motors refuses it on
        // a one-motor model.
        const int action = integer & 0xFF;
        const int motor = (integer >> 8) & 0xFF;
        if (integer < 0 || integer > 0xFFFF || action > highest || motor >= model.motors) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace kestrova::sim
