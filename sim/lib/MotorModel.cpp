/*
 * Simulates one motor channel. Command and input methods set a mode and a clamped target, and Step
 * advances the model by a time slice. Step latches an emergency stop and checks supply,
 * temperature and current. MoveProfile then ramps a planned velocity and position toward the
 * target, honouring limits and stops, and MoveShaft makes the shaft follow that plan unless a load
 * holds it. DetectMotionFaults compares shaft with plan, UpdateElectrical derives current and
 * voltage, and a first-order model moves the temperature. Any fault bit or an emergency latch cuts
 * power, and PowerOn refuses until ClearFault. Status packs the state into one word.
 */
#include "MotorModel.h"

#include "SimObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace kestrova::sim {
namespace {

constexpr double kAmbient = 25.0;
constexpr double kThermalTimeConstant = 30.0; // seconds
// Steady-state rise above ambient grows with the square of current over rated current. At rated
// current the temperature settles at 25 + 35 = 60; at half rated it settles at 25 + 8.75.
constexpr double kTemperatureRiseAtRated = 35.0;
// In voltage mode the speed closes about 63% of the gap to its target in 0.3 s.
constexpr double kVoltageTimeConstant = 0.3; // seconds, open-loop speed response
constexpr double kCoastRate = 2000.0;        // RPM per second lost to friction without power
// A quick stop brakes at ten times the configured deceleration, but never at less than this.
constexpr double kQuickStopMinimumRate = 20000.0;
// Below this speed the shaft counts as still: Status drops the moving bit, a powered stall can
// build and a position move may settle.
constexpr double kMovingThreshold = 1.0; // RPM
// Example: 0.1 rev of error asks for 20 * 0.1 = 2 rev/s, which is 120 RPM.
constexpr double kPositionGain = 20.0;   // per second, near the target
// Counts per revolution are 4 times the encoder lines. For example, 500 lines give 2000 counts.
constexpr double kQuadrature = 4.0;      // counts per encoder line
constexpr double kHallEdgesPerPolePair = 6.0;
constexpr double kBlockedDeceleration = 20000.0; // RPM per second: a load beyond the drive brakes

// One choice of a detection option list: how long the condition must last, and its threshold.
struct Detection {
    // How long the condition must last. The threshold's unit depends on the table: drive fraction,
    // RPM or pulses.
    int milliseconds;
    double threshold;
};
// ORDER: the choices of _stall_detection (PWM duty), _vel_error_detection (RPM) and
// _pos_error_detection (pulses) in the configuration's option lists; choice 0 is "Disable".
constexpr Detection kStallDetection[] = {{0, 0.0},    {100, 0.10}, {200, 0.20},
                                         {400, 0.30}, {700, 0.40}, {1000, 0.50}};
constexpr Detection kVelocityErrorDetection[] = {{0, 0.0},     {100, 100.0},  {200, 200.0},
                                                 {400, 500.0}, {700, 1500.0}, {1000, 3000.0}};
constexpr Detection kPositionErrorDetection[] = {{0, 0.0},      {100, 100.0},  {200, 500.0},
                                                 {400, 2000.0}, {700, 5000.0}, {1000, 20000.0}};

// The chosen detection, or nullptr when it is off or the choice is unknown.
const Detection* FindDetection(std::span<const Detection> choices, int choice) {
    // A choice of 0, below 0, or past the table's end (6 or more here) finds nothing, so detection
    // stays off.
    if (choice <= 0 || static_cast<size_t>(choice) >= choices.size()) {
        return nullptr;
    }
    return &choices[static_cast<size_t>(choice)];
}

double Sign(double value) {
    return value > 0.0 ? 1.0 : (value < 0.0 ? -1.0 : 0.0);
}

// Rounds to the nearest count and saturates, so 3e9 becomes the int32 maximum instead of wrapping.
int32_t ToInt32(double value) {
    return static_cast<int32_t>(std::clamp(std::round(value),
                                           double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

// NaN becomes 0, and the sign of limit is ignored: a limit of -100 still allows -100 to 100.
float Limit(float value, float limit) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    const float bound = std::fabs(limit);
    return std::clamp(value, -bound, bound);
}

} // namespace

bool MotorModel::PowerOn() {
    // Power stays off until ClearFault has cleared every fault bit and the emergency latch.
    if (m_fault != 0 || m_emergencyLatched) {
        return false;
    }
    m_powered = true;
    return true;
}

void MotorModel::PowerOff() {
    m_powered = false;
    // Powering off also cancels a pending stop, so the next power-on is not held at zero speed.
    ClearStops();
}

void MotorModel::ClearFault() {
    m_fault = 0;
    // The persistence timers restart too, so a condition that returns must last its full time
    // again. This does not power the motor on.
    m_overcurrentMs = m_stallMs = m_velocityErrorMs = m_positionErrorMs = 0.0;
    m_emergencyLatched = false;
}

void MotorModel::QuickStop() {
    m_stopping = Stopping::Quick;
    // The position target is kept. TargetVelocity returns 0 while stopping, so a position move
    // halts short of its target.
    m_velocityTarget = m_currentTarget = m_voltageTarget = 0.0f;
}

void MotorModel::SlowdownStop() {
    m_stopping = Stopping::Slowdown;
    m_velocityTarget = m_currentTarget = m_voltageTarget = 0.0f;
}

void MotorModel::ClearStops() {
    m_stopping = Stopping::No;
}

// Mode None returns before m_mode changes, so it leaves the current mode and targets as they were.
// Position limits are sorted first, so a swapped min and max still bound the target.
void MotorModel::SetTarget(CommandMode mode, double value, const MotorSettings& settings) {
    switch (mode) {
    case CommandMode::Position: {
        const int32_t low = std::min(settings.minPosition, settings.maxPosition);
        const int32_t high = std::max(settings.minPosition, settings.maxPosition);
        m_positionTarget = std::clamp(ToInt32(value), low, high);
        break;
    }
    case CommandMode::Velocity:
        m_velocityTarget = Limit(static_cast<float>(value), settings.maxVelocity);
        break;
    case CommandMode::Current:
        m_currentTarget = Limit(static_cast<float>(value), settings.maxCurrent);
        break;
    case CommandMode::Voltage:
        m_voltageTarget = Limit(static_cast<float>(value), settings.maxVoltage);
        break;
    case CommandMode::None:
        return;
    }
    m_mode = mode;
}

int32_t MotorModel::CommandPosition(int32_t counts, const MotorSettings& settings) {
    // Each command stores its clamped target, cancels any stop and returns the value actually
    // accepted.
    SetTarget(CommandMode::Position, counts, settings);
    ClearStops();
    return m_positionTarget;
}

float MotorModel::CommandVelocity(float rpm, const MotorSettings& settings) {
    SetTarget(CommandMode::Velocity, rpm, settings);
    ClearStops();
    return m_velocityTarget;
}

float MotorModel::CommandCurrent(float amps, const MotorSettings& settings) {
    SetTarget(CommandMode::Current, amps, settings);
    ClearStops();
    return m_currentTarget;
}

float MotorModel::CommandVoltage(float volts, const MotorSettings& settings) {
    SetTarget(CommandMode::Voltage, volts, settings);
    ClearStops();
    return m_voltageTarget;
}

void MotorModel::FollowInput(const InputCommand& command, const MotorSettings& settings) {
    m_inputCommand = true;
    m_safetyBits = command.safetyBits;
    if (m_stopping != Stopping::No) {
        // An input that still asks for motion must not undo a stop the moment it was given.
        if (!command.centred) {
            // Only the mode changes, so Status shows what the input asks for while the targets
            // stay zeroed by the stop.
            m_mode = command.mode;
            return;
        }
        ClearStops();
    }
    if (command.hold) {
        // Hold keeps position mode at the shaft's present position and sets every other mode's
        // target to zero.
        SetTarget(command.mode, command.mode == CommandMode::Position ? m_position : 0.0, settings);
        return;
    }
    const double fraction = std::clamp(static_cast<double>(command.fraction), -1.0, 1.0);
    switch (command.mode) {
    case CommandMode::Position: {
        const double low = std::min(settings.minPosition, settings.maxPosition);
        const double high = std::max(settings.minPosition, settings.maxPosition);
        // The fraction maps -1..1 across the whole range. Example: with min -1000, max 1000 and
        // fraction 0.5, the target is -1000 + 0.75 * 2000 = 500.
        SetTarget(command.mode, low + (fraction + 1.0) / 2.0 * (high - low), settings);
        break;
    }
    case CommandMode::Velocity:
        SetTarget(command.mode, fraction * settings.maxVelocity, settings);
        break;
    case CommandMode::Current:
        SetTarget(command.mode, fraction * settings.maxCurrent, settings);
        break;
    case CommandMode::Voltage:
        SetTarget(command.mode, fraction * settings.maxVoltage, settings);
        break;
    case CommandMode::None:
        break;
    }
}

void MotorModel::ReleaseInput() {
    // A motor driven by serial commands keeps its targets; only one the input was driving is
    // released.
    if (!m_inputCommand) {
        return;
    }
    m_inputCommand = false;
    m_safetyBits = 0;
    m_velocityTarget = m_currentTarget = m_voltageTarget = 0.0f;
    // The position target moves to where the shaft is, so a position loop does not pull on after
    // the input lets go.
    m_positionTarget = Position();
}

void MotorModel::RaiseFault(int32_t bits) {
    // Bits outside fault::kAll are dropped. Any remaining bit cuts power.
    m_fault |= bits & fault::kAll;
    if (m_fault != 0) {
        m_powered = false;
    }
}

int32_t MotorModel::Position() const {
    return ToInt32(m_position);
}

int32_t MotorModel::HallCount() const {
    return ToInt32(m_hallCount);
}

int32_t MotorModel::Status() const {
    int32_t word = m_safetyBits;
    if (m_powered) {
        word |= status::kPowerOn;
    }
    if (std::fabs(m_velocity) >= kMovingThreshold) {
        word |= status::kMoving;
    }
    if (m_fault != 0) {
        word |= status::kFaultDetected;
    }
    if (m_emergencyLatched) {
        word |= status::kEmergencyStop;
    }
    switch (m_mode) {
    case CommandMode::Position:
        word |= status::kPositionControl;
        break;
    case CommandMode::Velocity:
        word |= status::kVelocityControl;
        break;
    case CommandMode::Current:
        word |= status::kCurrentControl;
        break;
    case CommandMode::Voltage:
    case CommandMode::None:
        break;
    }
    // The source bit is input when an input drives the motor, and serial when any mode is set
    // otherwise.
    if (m_inputCommand) {
        word |= status::kInputCommand;
    } else if (m_mode != CommandMode::None) {
        word |= status::kSerialCommand;
    }
    if (m_inputStop) {
        word |= status::kDiStopRequested;
    }
    if (m_limitHit) {
        word |= status::kLimitExceeded;
    }
    return word;
}

void MotorModel::Step(double seconds, const MotorSettings& settings, const MotorInputs& inputs) {
    // The emergency stop latches on the step it first appears and stays latched until ClearFault,
    // even after the input clears.
    if (inputs.emergencyStop && !m_emergencyLatched) {
        m_emergencyLatched = true;
        m_powered = false;
    }
    m_inputStop = inputs.quickStop || inputs.slowdownStop;
    m_inputQuickStop = inputs.quickStop;
    DetectFaults(seconds, settings, inputs);
    if (m_fault != 0) {
        m_powered = false;
    }
    // The speed before the step gives the acceleration that UpdateElectrical turns into rotor
    // current.
    const double before = m_velocity;
    MoveProfile(seconds, settings, inputs);
    MoveShaft(seconds, settings);
    DetectMotionFaults(seconds, settings);
    if (m_fault != 0) {
        m_powered = false;
    }
    UpdateElectrical(seconds > 0.0 ? (m_velocity - before) / seconds : 0.0, settings);

    // The floor of 0.1 A keeps a zero rating from dividing by zero.
    const double rated = std::max(m_model.ratedCurrent, 0.1f);
    const double heating = kTemperatureRiseAtRated * (m_current / rated) * (m_current / rated);
    // Example: at 25 degrees, heating 35 and a 0.02 s step, the temperature rises by 0.02 * 35 /
    // 30, about 0.023 degrees.
    m_temperature += seconds * (heating - (m_temperature - kAmbient)) / kThermalTimeConstant;
}

void MotorModel::DetectFaults(double seconds, const MotorSettings& settings,
                              const MotorInputs& inputs) {
    // Supply and temperature faults are checked whether or not the motor is powered.
    if (inputs.batteryVoltage > settings.overvoltageLimit) {
        m_fault |= fault::kOvervoltage;
    }
    if (inputs.batteryVoltage < settings.undervoltageLimit) {
        m_fault |= fault::kUndervoltage;
    }
    if (m_temperature > settings.overheatLimit) {
        m_fault |= fault::kOverheat;
    }
    // Shorted leads: the bridge's protection trips on its first switching, long before a step.
    if (m_powered && m_load.shortCircuit) {
        m_fault |= fault::kShortCircuit;
    }
    // The timer grows only while the motor is powered and above the limit, and restarts at zero
    // otherwise. With a 100 ms delay and 20 ms steps, the fault comes on the fifth step.
    if (m_powered && std::fabs(m_current) > settings.overcurrentLimit) {
        m_overcurrentMs += seconds * 1000.0;
        if (m_overcurrentMs >= settings.overcurrentDelayMs) {
            m_fault |= fault::kOvercurrent;
        }
    } else {
        m_overcurrentMs = 0.0;
    }
}

bool MotorModel::Persists(bool condition, double& elapsedMs, double seconds, int limitMs) {
    if (!condition) {
        elapsedMs = 0.0;
        return false;
    }
    elapsedMs += seconds * 1000.0;
    // Half a step of slack: a sum of 1 ms steps may fall a hair short of a whole number.
    return elapsedMs + seconds * 500.0 >= limitMs;
}

void MotorModel::DetectMotionFaults(double seconds, const MotorSettings& settings) {
    // Example: choice 2 faults once the drive stays at 20% or more for 200 ms while the shaft is
    // below 1 RPM.
    const Detection* stall = FindDetection(kStallDetection, settings.stallDetection);
    const bool stalled = m_powered && stall != nullptr && m_drive >= stall->threshold &&
                         std::fabs(m_velocity) < kMovingThreshold;
    if (Persists(stalled, m_stallMs, seconds, stall ? stall->milliseconds : 0)) {
        m_fault |= fault::kStall;
    }
    const Detection* velocity =
        FindDetection(kVelocityErrorDetection, settings.velocityErrorDetection);
    // Velocity error is judged only in velocity mode, as the gap between the planned speed and the
    // shaft's speed.
    const bool velocityLost = m_powered && velocity != nullptr && m_mode == CommandMode::Velocity &&
                              std::fabs(m_profileVelocity - m_velocity) > velocity->threshold;
    if (Persists(velocityLost, m_velocityErrorMs, seconds, velocity ? velocity->milliseconds : 0)) {
        m_fault |= fault::kVelocityError;
    }
    const Detection* position =
        FindDetection(kPositionErrorDetection, settings.positionErrorDetection);
    // Position error is judged only in position mode, as the gap between the planned position and
    // the shaft's position.
    const bool positionLost = m_powered && position != nullptr && m_mode == CommandMode::Position &&
                              std::fabs(m_profilePosition - m_position) > position->threshold;
    if (Persists(positionLost, m_positionErrorMs, seconds, position ? position->milliseconds : 0)) {
        m_fault |= fault::kPositionError;
    }
}

// Of the open-loop target speed, what a load leaves: the motor's torque falls with its speed, so
// a load slows it in proportion, and one beyond the torque at this drive holds it.
double MotorModel::OpenLoopLoadShare(const MotorSettings& settings) const {
    // Load torque is compared in amps against the available drive current. Example, voltage mode:
    // max current 10 with a peak ratio of 2 gives 20; a target of 12 V of 24 V gives 10; a load of
    // 4 leaves a share of 0.6. In current mode, a target of 5 against a load of 2 also leaves 0.6.
    const double load = std::max(0.0f, m_load.torque);
    if (load <= 0.0) {
        return 1.0;
    }
    const double maxCurrent = std::max(0.001f, std::fabs(settings.maxCurrent));
    double torque = 0.0;
    if (m_mode == CommandMode::Current) {
        torque = std::fabs(m_currentTarget);
        return torque > load ? (torque - load) / torque : 0.0;
    }
    const double peak = maxCurrent * std::max(1.0f, settings.peakCurrentRatio);
    torque = peak * std::fabs(m_voltageTarget) / std::max(0.001f, std::fabs(settings.maxVoltage));
    return torque > load ? 1.0 - load / torque : 0.0;
}

// Example, position mode: 500 lines give 2000 counts per rev, so an error of 2000 counts is 1 rev.
// With a deceleration of 6000 RPM/s (100 rev/s per second), stopping gives sqrt(200) * 60, about
// 849 RPM, and near gives 1200, so below a 3000 maximum the target is about 849 RPM.
double MotorModel::TargetVelocity(const MotorSettings& settings) const {
    const double maxVelocity = std::max(1.0f, std::fabs(settings.maxVelocity));
    if (IsStopping()) {
        return 0.0;
    }
    switch (m_mode) {
    case CommandMode::Velocity:
        return m_velocityTarget;
    case CommandMode::Position: {
        // Trapezoid: never faster than what still stops at the target with the deceleration.
        const double countsPerRev = kQuadrature * std::max(1, settings.encoderPpr);
        const double errorRev = (m_positionTarget - m_profilePosition) / countsPerRev;
        const double decel = std::max(1.0f, std::fabs(settings.deceleration)) / 60.0;
        const double stopping = std::sqrt(2.0 * decel * std::fabs(errorRev)) * 60.0;
        const double near = kPositionGain * std::fabs(errorRev) * 60.0;
        return Sign(errorRev) * std::min({maxVelocity, stopping, near});
    }
    case CommandMode::Current:
        // Current and voltage modes are open loop: speed is proportional to the target's share of
        // its maximum, reduced by the load.
        return m_currentTarget / std::max(0.001f, std::fabs(settings.maxCurrent)) * maxVelocity *
               OpenLoopLoadShare(settings);
    case CommandMode::Voltage:
        return m_voltageTarget / std::max(0.001f, std::fabs(settings.maxVoltage)) * maxVelocity *
               OpenLoopLoadShare(settings);
    case CommandMode::None:
        return 0.0;
    }
    return 0.0;
}

double MotorModel::RampRate(double target, const MotorSettings& settings) const {
    const double decel = std::max(1.0f, std::fabs(settings.deceleration));
    // Example: with a deceleration of 1500, a quick stop ramps at 20000. With 3000 it ramps at
    // 30000.
    if (m_stopping == Stopping::Quick || m_inputQuickStop) {
        return std::max(decel * 10.0, kQuickStopMinimumRate);
    }
    // Speeding up means the speed grows without changing sign. Going from 100 to -100 RPM has
    // opposite signs, so it ramps at the deceleration.
    const bool speedingUp = std::fabs(target) > std::fabs(m_profileVelocity) &&
                            Sign(target) * Sign(m_profileVelocity) >= 0.0;
    return speedingUp ? std::max(1.0f, std::fabs(settings.acceleration)) : decel;
}

void MotorModel::MoveProfile(double seconds, const MotorSettings& settings,
                             const MotorInputs& inputs) {
    // An unpowered motor plans for a standstill.
    double target = m_powered ? TargetVelocity(settings) : 0.0;

    const bool softForward = settings.useSoftLimit && m_position >= settings.maxPosition;
    const bool softReverse = settings.useSoftLimit && m_position <= settings.minPosition;
    const bool forwardBlocked = inputs.forwardLimit || softForward;
    const bool reverseBlocked = inputs.reverseLimit || softReverse;
    // A pressed switch counts as a hit even at rest. A soft limit counts only while the motor
    // moves or asks to move toward it.
    m_limitHit = (forwardBlocked && target >= 0.0 && m_profileVelocity >= 0.0 &&
                  (inputs.forwardLimit || target > 0.0 || m_profileVelocity > 0.0)) ||
                 (reverseBlocked && target <= 0.0 && m_profileVelocity <= 0.0 &&
                  (inputs.reverseLimit || target < 0.0 || m_profileVelocity < 0.0));
    // Only motion toward a blocked side is removed, so the motor can still back away from a limit.
    if (forwardBlocked) {
        target = std::min(target, 0.0);
    }
    if (reverseBlocked) {
        target = std::max(target, 0.0);
    }

    if (!m_powered) {
        // Nothing drives: the shaft coasts and the profile starts from it at the next power-on.
        const double change = kCoastRate * seconds;
        m_velocity = std::fabs(m_velocity) <= change ? 0.0 : m_velocity - Sign(m_velocity) * change;
        m_profileVelocity = m_velocity;
    } else if (m_mode == CommandMode::Voltage && !IsStopping()) {
        // Example: a 0.02 s step closes 0.02 / 0.3, about 6.7%, of the gap to the target.
        m_profileVelocity +=
            (target - m_profileVelocity) * std::min(1.0, seconds / kVoltageTimeConstant);
    } else {
        const double change = RampRate(target, settings) * seconds;
        const double difference = target - m_profileVelocity;
        // When the remaining gap is smaller than one step's change, the speed lands exactly on the
        // target rather than overshooting it.
        m_profileVelocity = std::fabs(difference) <= change
                                ? target
                                : m_profileVelocity + Sign(difference) * change;
    }
    // The brakes of a limit hold: no creeping through a limit switch.
    if ((forwardBlocked && m_profileVelocity > 0.0 && inputs.forwardLimit) ||
        (reverseBlocked && m_profileVelocity < 0.0 && inputs.reverseLimit)) {
        // Only switches stop the motor outright. A soft limit ramps the speed down through the
        // target clamp above.
        m_profileVelocity = 0.0;
        m_velocity = 0.0;
    }

    const double countsPerRev = kQuadrature * std::max(1, settings.encoderPpr);
    // Example: 600 RPM for 0.02 s at 2000 counts/rev moves the plan 0.2 rev, which is 400 counts.
    m_profilePosition += m_profileVelocity / 60.0 * seconds * countsPerRev;
    // A slow plan within half a count snaps onto the target, so rounding noise cannot leave it
    // hunting.
    if (m_mode == CommandMode::Position && m_powered && m_stopping == Stopping::No &&
        std::fabs(m_positionTarget - m_profilePosition) < 0.5 &&
        std::fabs(m_profileVelocity) < kMovingThreshold) {
        m_profilePosition = m_positionTarget;
        m_profileVelocity = 0.0;
    }
}

void MotorModel::MoveShaft(double seconds, const MotorSettings& settings) {
    const double countsPerRev = kQuadrature * std::max(1, settings.encoderPpr);
    const double maxVelocity = std::max(1.0f, std::fabs(settings.maxVelocity));
    const double start = m_position;
    double demand = m_profileVelocity;
    if (m_powered && m_mode == CommandMode::Position) {
        // A shaft behind the profile keeps the loop asking for motion after the profile arrived.
        const double lagRev = (m_profilePosition - m_position) / countsPerRev;
        // Example: a shaft 0.1 rev behind adds 120 RPM to the demand, clamped to the maximum
        // speed.
        demand = std::clamp(demand + kPositionGain * lagRev * 60.0, -maxVelocity, maxVelocity);
    }
    const double capacity = std::max(0.001f, std::fabs(settings.maxCurrent));
    // A loop held at full current cannot move a load of at least maxCurrent, but only while it
    // asks for motion.
    m_blocked = m_powered && ClosedLoop() && m_load.torque >= capacity &&
                std::fabs(demand) >= kMovingThreshold;
    m_demand = demand;
    m_drive = DriveLevel(demand, settings);

    if (m_blocked) {
        m_tracking = false;
        const double change = kBlockedDeceleration * seconds;
        // A held shaft loses speed at kBlockedDeceleration and stops moving the plan. m_tracking
        // then makes it re-plan from the shaft's position once it is freed.
        m_velocity = std::fabs(m_velocity) <= change ? 0.0 : m_velocity - Sign(m_velocity) * change;
        m_position += m_velocity / 60.0 * seconds * countsPerRev;
    } else if (m_tracking) {
        // While tracking, the shaft follows the plan exactly.
        m_velocity = m_profileVelocity;
        m_position = m_profilePosition;
    } else {
        // Freed from a jam: the loop plans again from where the shaft is, as after a power-on.
        m_profileVelocity = m_velocity;
        m_profilePosition = m_position;
        m_tracking = true;
    }
    if (m_mode != CommandMode::Position || !m_powered) {
        // Only a position loop remembers where the shaft should be.
        m_profilePosition = m_position;
    }
    if (m_model.brushless) {
        // Example: one revolution (2000 counts) with 4 pole pairs adds 6 * 4 = 24 Hall edges.
        m_hallCount += (m_position - start) / countsPerRev * kHallEdgesPerPolePair *
                       std::max(1, settings.polePairs);
    }
}

// Returns the drive as a fraction from 0 to 1. Example: a velocity demand of 1500 with a maximum
// of 3000 gives 0.5.
double MotorModel::DriveLevel(double demand, const MotorSettings& settings) const {
    if (!m_powered || IsStopping()) {
        return 0.0;
    }
    switch (m_mode) {
    case CommandMode::Voltage:
        return std::fabs(m_voltageTarget) / std::max(0.001f, std::fabs(settings.maxVoltage));
    case CommandMode::Current:
        return std::fabs(m_currentTarget) / std::max(0.001f, std::fabs(settings.maxCurrent));
    case CommandMode::Velocity:
    case CommandMode::Position:
        // A held shaft winds the loop up to full output.
        return m_blocked ? 1.0
                         : std::min(1.0, std::fabs(demand) /
                                             std::max(1.0f, std::fabs(settings.maxVelocity)));
    case CommandMode::None:
        return 0.0;
    }
    return 0.0;
}

void MotorModel::UpdateElectrical(double acceleration, const MotorSettings& settings) {
    if (!m_powered) {
        m_current = 0.0;
        m_voltage = 0.0;
        return;
    }
    const double rated = m_model.ratedCurrent;
    const double maxVelocity = std::max(1.0f, std::fabs(settings.maxVelocity));
    const double peak = std::fabs(settings.maxCurrent) * std::max(1.0f, settings.peakCurrentRatio);
    if (m_mode == CommandMode::Current && !IsStopping()) {
        m_current = m_currentTarget;
    } else if (m_blocked) {
        // The current limit holds the loop's output against the load.
        m_current = Sign(m_demand) * std::fabs(settings.maxCurrent);
    } else {
        // Friction, a load that grows with speed, the external load, and the torque that
        // accelerates the rotor.
        const double load = rated * (0.05 * Sign(m_velocity) + 0.25 * m_velocity / maxVelocity);
        const double external = std::max(0.0f, m_load.torque) * Sign(m_demand);
        const double inertia = rated * 0.2 * acceleration / 1000.0;
        m_current = std::clamp(load + external + inertia, -peak, peak);
    }
    if (m_mode == CommandMode::Voltage && !IsStopping()) {
        m_voltage = m_voltageTarget;
    } else {
        // The voltage is back-EMF proportional to speed plus 0.2 V per amp. Example: at half
        // speed, with a 24 V maximum and 1.75 A, it is 12 + 0.35 = 12.35 V.
        m_voltage = settings.maxVoltage * m_velocity / maxVelocity + 0.2 * m_current;
    }
}

} // namespace kestrova::sim
