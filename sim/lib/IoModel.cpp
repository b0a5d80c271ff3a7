/*
 * Simulates the controller's inputs and outputs from elapsed time and the configuration objects.
 * Advance moves the clock that drives the self-changing inputs, and PublishInputs and
 * PublishOutputs write the results into the store. EvaluateFunctions turns the configured input
 * functions into stop, limit, script and home-load requests, and into analog or pulse command
 * inputs. Edges come from comparing each input's activity with the previous EvaluateFunctions
 * call, using one slot per input counted digital, then analog, then pulse.
 */
#include "IoModel.h"

#include "SimObjects.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace kestrova::sim {
namespace {

namespace o = objects;

// Periods of the self-changing inputs: the last digital input flips every 2 s, analog 1 swings
// over 10 s, and pulse 1 ramps over 20 s.
constexpr double kToggleSeconds = 2.0;
constexpr double kSwingSeconds = 10.0;
constexpr double kCountSeconds = 20.0;

// Digital input functions (low byte of _di_function).
enum DigitalFunction {
    kDiNone = 0,
    kDiEmergencyStop = 1,
    kDiQuickStop = 2,
    kDiSlowdownStop = 3,
    kDiRunScript = 4,
    kDiForwardLimit = 5,
    kDiReverseLimit = 6,
    kDiInvertDirection = 7,
    kDiLoadHome = 8,
};
// ORDER: the "Command:" choices of the analog and pulse input actions, from 1.
constexpr CommandMode kCommandActions[] = {CommandMode::Voltage, CommandMode::Current,
                                           CommandMode::Velocity, CommandMode::Position};
// Analog and pulse input functions 7 .. 14 act like digital functions 1 .. 8.
constexpr int kAnalogAsDigitalOffset = 6;
// When an analog or pulse input acts as a digital function, a converted value above this counts as
// active.
constexpr float kAnalogActiveThreshold = 0.5f;

bool Bit(int32_t mask, int channel) {
    return ((mask >> (channel - 1)) & 1) != 0;
}

} // namespace

// One activity slot per input, in the order EvaluateFunctions counts them; all channels start
// unpinned.
IoModel::IoModel(const ModelSpec& model)
    : m_model(model), m_digitalPinned(model.digitalInputs), m_analogPinned(model.analogInputs),
      m_pulsePinned(model.pulseInputs),
      m_wasActive(model.digitalInputs + model.analogInputs + model.pulseInputs, false) {}

void IoModel::Advance(double seconds) {
    m_time += seconds;
}

void IoModel::PinDigitalInput(int channel, bool level) {
    // Channels outside 1 .. count are ignored, here and in the other Pin methods.
    if (channel >= 1 && channel <= m_model.digitalInputs) {
        m_digitalPinned[channel - 1] = level;
    }
}

void IoModel::PinAnalogInput(int channel, int32_t millivolts) {
    if (channel >= 1 && channel <= m_model.analogInputs) {
        m_analogPinned[channel - 1] = millivolts;
    }
}

void IoModel::PinPulseInput(int channel, int32_t microseconds) {
    if (channel >= 1 && channel <= m_model.pulseInputs) {
        m_pulsePinned[channel - 1] = microseconds;
    }
}

bool IoModel::DigitalLevel(int channel) const {
    // The channel must be 1 .. digitalInputs; a pinned level wins over the automatic one.
    if (const auto& pinned = m_digitalPinned[channel - 1]) {
        return *pinned;
    }
    if (channel == m_model.digitalInputs) {
        // Off for 0 .. 2 s, on for 2 .. 4 s, and so on.
        return static_cast<long long>(m_time / kToggleSeconds) % 2 == 1;
    }
    return false;
}

int32_t IoModel::AnalogRaw(int channel) const {
    if (const auto& pinned = m_analogPinned[channel - 1]) {
        return *pinned;
    }
    if (channel == 1) {
        // 2500 mV plus 2000 mV times a sine of period 10 s. It gives 2500 at the start, 4500 at
        // 2.5 s and 500 at 7.5 s.
        return static_cast<int32_t>(std::lround(
            2500.0 + 2000.0 * std::sin(2.0 * std::numbers::pi * m_time / kSwingSeconds)));
    }
    return 2500;
}

int32_t IoModel::PulseRaw(int channel) const {
    if (const auto& pinned = m_pulsePinned[channel - 1]) {
        return *pinned;
    }
    if (channel == 1) {
        // Ramps from 1000 to 1999 µs every 20 s and then wraps, giving 1250 at 5 s.
        return 1000 +
               static_cast<int32_t>(std::fmod(m_time, kCountSeconds) / kCountSeconds * 1000.0);
    }
    return 1500;
}

float IoModel::Convert(int32_t raw, int32_t minimum, int32_t center, int32_t maximum,
                       int32_t deadband, bool invert) {
    const double offset = static_cast<double>(raw) - center;
    double converted = 0.0;
    // A negative dead band acts as zero. Example: with min 1000, center 1500, max 2000 and dead
    // band 20, raw 1510 gives 0, raw 1750 gives 250 / 500 = 0.5, and raw 1000 gives -1.
    if (std::fabs(offset) > std::max(0, deadband)) {
        const double span = offset > 0 ? static_cast<double>(maximum) - center
                                       : static_cast<double>(center) - minimum;
        // Each side scales by its own span, so an off-center calibration still reaches -1 and 1. A
        // span of zero or less yields 0.
        converted = span > 0.0 ? offset / span : 0.0;
    }
    converted = std::clamp(converted, -1.0, 1.0);
    return static_cast<float>(invert ? -converted : converted);
}

bool IoModel::DigitalActive(const ObjectStore& store, int channel) const {
    if (!Bit(store.GetInt(o::kDiEnable, 0), channel)) {
        return false;
    }
    // The invert bit flips the level, so an inverted input that reads low is active.
    return DigitalLevel(channel) != Bit(store.GetInt(o::kDiInvert, 0), channel);
}

float IoModel::AnalogConverted(const ObjectStore& store, int channel) const {
    if (!Bit(store.GetInt(o::kAiEnable, 0), channel)) {
        return 0.0f;
    }
    // Range settings are per channel, while enable and invert are bit masks in sub-index 0 with
    // channel 1 as bit 0.
    return Convert(AnalogRaw(channel), store.GetInt(o::kAiInputMin, channel),
                   store.GetInt(o::kAiInputCenter, channel), store.GetInt(o::kAiInputMax, channel),
                   store.GetInt(o::kAiInputDeadband, channel),
                   Bit(store.GetInt(o::kAiInvert, 0), channel));
}

float IoModel::PulseConverted(const ObjectStore& store, int channel) const {
    if (!Bit(store.GetInt(o::kPiEnable, 0), channel)) {
        return 0.0f;
    }
    return Convert(PulseRaw(channel), store.GetInt(o::kPiInputMin, channel),
                   store.GetInt(o::kPiInputCenter, channel), store.GetInt(o::kPiInputMax, channel),
                   store.GetInt(o::kPiInputDeadband, channel),
                   Bit(store.GetInt(o::kPiInvert, 0), channel));
}

void IoModel::PublishInputs(ObjectStore& store) const {
    int32_t allDigital = 0;
    for (int channel = 1; channel <= m_model.digitalInputs; ++channel) {
        const bool active = DigitalActive(store, channel);
        store.SetInt(o::kDiValue, channel, active ? 1 : 0);
        allDigital |= active ? (1 << (channel - 1)) : 0;
    }
    store.SetInt(o::kDiAllValues, 0, allDigital);
    for (int channel = 1; channel <= m_model.analogInputs; ++channel) {
        // The raw value is published even for a disabled channel; only the converted value drops
        // to 0.
        store.SetInt(o::kAiValue, channel, AnalogRaw(channel));
        store.SetFloat(o::kAiConvertedValue, channel, AnalogConverted(store, channel));
    }
    for (int channel = 1; channel <= m_model.pulseInputs; ++channel) {
        store.SetInt(o::kPiValue, channel, PulseRaw(channel));
        store.SetFloat(o::kPiConvertedValue, channel, PulseConverted(store, channel));
    }
}

void IoModel::PublishOutputs(ObjectStore& store, const std::vector<MotorModel>& motors) const {
    const int32_t enabled = store.GetInt(o::kDoEnable, 0);
    const int32_t inverted = store.GetInt(o::kDoInvert, 0);
    int32_t all = 0;
    for (int channel = 1; channel <= m_model.digitalOutputs; ++channel) {
        const int32_t function = store.GetInt(o::kDoFunction, channel);
        // The low byte of the function is the kind and the high byte the motor, 0 being the first.
        // A motor byte past the last motor leaves the channel as written.
        const size_t motor = static_cast<size_t>((function >> 8) & 0xFF);
        bool level = store.GetInt(o::kDoValue, channel) != 0;
        if ((function & 0xFF) != 0 && motor < motors.size()) {
            const MotorModel& source = motors[motor];
            switch (function & 0xFF) {
            case 1:
                level = source.IsPowered();
                break;
            case 2:
                level = source.Velocity() < -1.0f;
                break;
            case 3:
                // Regeneration lifts the supply: the brake resistor output follows it.
                level = store.GetFloat(o::kBatteryVoltage, 0) >
                        store.GetInt(o::kHighVoltage, static_cast<int>(motor) + 1);
                break;
            case 4:
                level = source.Temperature() >
                        store.GetInt(o::kHighTemperature, static_cast<int>(motor) + 1);
                break;
            default:
                break;
            }
            // Function-driven levels are written back to _do_value, so _do_value shows the level
            // before the invert mask.
            store.SetInt(o::kDoValue, channel, level ? 1 : 0);
        }
        // The output is driven when it is enabled and its level differs from its invert bit.
        const bool driven = Bit(enabled, channel) && (level != Bit(inverted, channel));
        all |= driven ? (1 << (channel - 1)) : 0;
    }
    store.SetInt(o::kDoAllValues, 0, all);
}

void IoModel::ApplyFunction(int function, bool active, InputActions& actions,
                            std::vector<bool>& nowActive, size_t slot) {
    const int action = function & 0xFF;
    const size_t motor = static_cast<size_t>((function >> 8) & 0xFF);
    // Edges compare with the previous EvaluateFunctions call. Run Script and Load Home therefore
    // fire once per activation, while stops and limits last as long as the input stays active.
    const bool rising = active && !m_wasActive[slot];
    // Recorded before the motor check, so an input whose motor is out of range still tracks its
    // edges.
    nowActive[slot] = active;
    if (!active || motor >= actions.motors.size()) {
        return;
    }
    MotorInputs& inputs = actions.motors[motor];
    switch (action) {
    case kDiEmergencyStop:
        inputs.emergencyStop = true;
        break;
    case kDiQuickStop:
        inputs.quickStop = true;
        break;
    case kDiSlowdownStop:
        inputs.slowdownStop = true;
        break;
    case kDiRunScript:
        // Run Script is a single flag for the whole controller; the motor byte only has to name an
        // existing motor.
        actions.runScript = actions.runScript || rising;
        break;
    case kDiForwardLimit:
        inputs.forwardLimit = true;
        break;
    case kDiReverseLimit:
        inputs.reverseLimit = true;
        break;
    case kDiLoadHome:
        if (rising) {
            actions.loadHomeMotors.push_back(static_cast<int>(motor) + 1);
        }
        break;
    default:
        break;
    }
}

void IoModel::ApplyAnalogFunction(const ObjectStore& store, bool pulse, int channel,
                                  InputActions& actions, std::vector<bool>& nowActive,
                                  size_t slot) {
    const int function = store.GetInt(pulse ? o::kPiFunction : o::kAiFunction, channel);
    const float converted =
        pulse ? PulseConverted(store, channel) : AnalogConverted(store, channel);
    const int action = function & 0xFF;
    const bool isDigital = action > kAnalogAsDigitalOffset;
    // Example: function 0x010A has action 10, which becomes digital function 4 (Run Script) for
    // the second motor. Actions up to 6 give function 0, which records the slot as inactive.
    const int asDigital = isDigital ? (function & 0xFF00) | (action - kAnalogAsDigitalOffset) : 0;
    ApplyFunction(asDigital, isDigital && converted > kAnalogActiveThreshold, actions, nowActive,
                  slot);

    const bool enabled = Bit(store.GetInt(pulse ? o::kPiEnable : o::kAiEnable, 0), channel);
    // Motor number counted from 1, unlike the index from 0 in the function's high byte.
    const int motor = ((function >> 8) & 0xFF) + 1;
    if (!enabled || action < 1 || action > static_cast<int>(std::size(kCommandActions)) ||
        motor > m_model.motors) {
        return;
    }
    const int32_t raw = pulse ? PulseRaw(channel) : AnalogRaw(channel);
    const int32_t first = store.GetInt(pulse ? o::kPiInputMin : o::kAiInputMin, channel);
    const int32_t last = store.GetInt(pulse ? o::kPiInputMax : o::kAiInputMax, channel);
    CommandInput command;
    command.pulse = pulse;
    command.channel = channel;
    command.motor = motor;
    command.mode = kCommandActions[action - 1];
    command.converted = converted;
    // Min and max may be given either way round; a raw value outside that span counts as out of
    // range.
    command.outOfRange = raw < std::min(first, last) || raw > std::max(first, last);
    actions.commands.push_back(command);
}

InputActions IoModel::EvaluateFunctions(const ObjectStore& store, float batteryVoltage) {
    InputActions actions;
    MotorInputs idle;
    idle.batteryVoltage = batteryVoltage;
    // Every motor starts with no requests but carries the battery voltage.
    actions.motors.assign(static_cast<size_t>(m_model.motors), idle);
    std::vector<bool> nowActive(m_wasActive.size(), false);
    size_t slot = 0;
    for (int channel = 1; channel <= m_model.digitalInputs; ++channel, ++slot) {
        ApplyFunction(store.GetInt(o::kDiFunction, channel), DigitalActive(store, channel), actions,
                      nowActive, slot);
    }
    for (int channel = 1; channel <= m_model.analogInputs; ++channel, ++slot) {
        ApplyAnalogFunction(store, false, channel, actions, nowActive, slot);
    }
    for (int channel = 1; channel <= m_model.pulseInputs; ++channel, ++slot) {
        ApplyAnalogFunction(store, true, channel, actions, nowActive, slot);
    }
    m_wasActive = nowActive;
    return actions;
}

} // namespace kestrova::sim
