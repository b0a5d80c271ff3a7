#include "MotorModel.h"

#include "SimObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova::sim {
namespace {

constexpr double kAmbient = 25.0;
constexpr double kThermalTimeConstant = 30.0; // seconds
constexpr double kTemperatureRiseAtRated = 35.0;
constexpr double kVoltageTimeConstant = 0.3; // seconds, open-loop speed response
constexpr double kCoastRate = 2000.0;        // RPM per second lost to friction without power
constexpr double kQuickStopMinimumRate = 20000.0;
constexpr double kMovingThreshold = 1.0; // RPM
constexpr double kPositionGain = 20.0;   // per second, near the target
constexpr double kQuadrature = 4.0;      // counts per encoder line
constexpr double kHallEdgesPerPolePair = 6.0;

double Sign(double value) {
    return value > 0.0 ? 1.0 : (value < 0.0 ? -1.0 : 0.0);
}

int32_t ToInt32(double value) {
    return static_cast<int32_t>(std::clamp(std::round(value),
                                           double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

float Limit(float value, float limit) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    const float bound = std::fabs(limit);
    return std::clamp(value, -bound, bound);
}

} // namespace

bool MotorModel::PowerOn() {
    if (m_fault != 0 || m_emergencyLatched) {
        return false;
    }
    m_powered = true;
    return true;
}

void MotorModel::PowerOff() {
    m_powered = false;
    ClearStops();
}

void MotorModel::ClearFault() {
    m_fault = 0;
    m_overcurrentMs = 0.0;
    m_emergencyLatched = false;
}

void MotorModel::QuickStop() {
    m_stopping = Stopping::Quick;
    m_velocityTarget = m_currentTarget = m_voltageTarget = 0.0f;
}

void MotorModel::SlowdownStop() {
    m_stopping = Stopping::Slowdown;
    m_velocityTarget = m_currentTarget = m_voltageTarget = 0.0f;
}

void MotorModel::ClearStops() {
    m_stopping = Stopping::No;
}

int32_t MotorModel::CommandPosition(int32_t counts, const MotorSettings& settings) {
    const int32_t low = std::min(settings.minPosition, settings.maxPosition);
    const int32_t high = std::max(settings.minPosition, settings.maxPosition);
    m_positionTarget = std::clamp(counts, low, high);
    m_mode = CommandMode::Position;
    ClearStops();
    return m_positionTarget;
}

float MotorModel::CommandVelocity(float rpm, const MotorSettings& settings) {
    m_velocityTarget = Limit(rpm, settings.maxVelocity);
    m_mode = CommandMode::Velocity;
    ClearStops();
    return m_velocityTarget;
}

float MotorModel::CommandCurrent(float amps, const MotorSettings& settings) {
    m_currentTarget = Limit(amps, settings.maxCurrent);
    m_mode = CommandMode::Current;
    ClearStops();
    return m_currentTarget;
}

float MotorModel::CommandVoltage(float volts, const MotorSettings& settings) {
    m_voltageTarget = Limit(volts, settings.maxVoltage);
    m_mode = CommandMode::Voltage;
    ClearStops();
    return m_voltageTarget;
}

void MotorModel::RaiseFault(int32_t bits) {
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
    int32_t word = 0;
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
        word |= status::kPositionControl | status::kSerialCommand;
        break;
    case CommandMode::Velocity:
        word |= status::kVelocityControl | status::kSerialCommand;
        break;
    case CommandMode::Current:
        word |= status::kCurrentControl | status::kSerialCommand;
        break;
    case CommandMode::Voltage:
        word |= status::kSerialCommand;
        break;
    case CommandMode::None:
        break;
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
    const double before = m_velocity;
    MoveShaft(seconds, settings, inputs);
    UpdateElectrical(seconds > 0.0 ? (m_velocity - before) / seconds : 0.0, settings);

    const double rated = std::max(m_model.ratedCurrent, 0.1f);
    const double heating = kTemperatureRiseAtRated * (m_current / rated) * (m_current / rated);
    m_temperature += seconds * (heating - (m_temperature - kAmbient)) / kThermalTimeConstant;
}

void MotorModel::DetectFaults(double seconds, const MotorSettings& settings,
                              const MotorInputs& inputs) {
    if (inputs.batteryVoltage > settings.overvoltageLimit) {
        m_fault |= fault::kOvervoltage;
    }
    if (inputs.batteryVoltage < settings.undervoltageLimit) {
        m_fault |= fault::kUndervoltage;
    }
    if (m_temperature > settings.overheatLimit) {
        m_fault |= fault::kOverheat;
    }
    if (m_powered && std::fabs(m_current) > settings.overcurrentLimit) {
        m_overcurrentMs += seconds * 1000.0;
        if (m_overcurrentMs >= settings.overcurrentDelayMs) {
            m_fault |= fault::kOvercurrent;
        }
    } else {
        m_overcurrentMs = 0.0;
    }
}

double MotorModel::TargetVelocity(const MotorSettings& settings) const {
    const double maxVelocity = std::max(1.0f, std::fabs(settings.maxVelocity));
    if (m_stopping != Stopping::No || m_inputStop) {
        return 0.0;
    }
    switch (m_mode) {
    case CommandMode::Velocity:
        return m_velocityTarget;
    case CommandMode::Position: {
        // Trapezoid: never faster than what still stops at the target with the deceleration.
        const double countsPerRev = kQuadrature * std::max(1, settings.encoderPpr);
        const double errorRev = (m_positionTarget - m_position) / countsPerRev;
        const double decel = std::max(1.0f, std::fabs(settings.deceleration)) / 60.0;
        const double stopping = std::sqrt(2.0 * decel * std::fabs(errorRev)) * 60.0;
        const double near = kPositionGain * std::fabs(errorRev) * 60.0;
        return Sign(errorRev) * std::min({maxVelocity, stopping, near});
    }
    case CommandMode::Current:
        return m_currentTarget / std::max(0.001f, std::fabs(settings.maxCurrent)) * maxVelocity;
    case CommandMode::Voltage:
        return m_voltageTarget / std::max(0.001f, std::fabs(settings.maxVoltage)) * maxVelocity;
    case CommandMode::None:
        return 0.0;
    }
    return 0.0;
}

double MotorModel::RampRate(double target, const MotorSettings& settings) const {
    const double decel = std::max(1.0f, std::fabs(settings.deceleration));
    if (m_stopping == Stopping::Quick || m_inputQuickStop) {
        return std::max(decel * 10.0, kQuickStopMinimumRate);
    }
    const bool speedingUp =
        std::fabs(target) > std::fabs(m_velocity) && Sign(target) * Sign(m_velocity) >= 0.0;
    return speedingUp ? std::max(1.0f, std::fabs(settings.acceleration)) : decel;
}

void MotorModel::MoveShaft(double seconds, const MotorSettings& settings,
                           const MotorInputs& inputs) {
    double target = m_powered ? TargetVelocity(settings) : 0.0;

    const bool softForward = settings.useSoftLimit && m_position >= settings.maxPosition;
    const bool softReverse = settings.useSoftLimit && m_position <= settings.minPosition;
    const bool forwardBlocked = inputs.forwardLimit || softForward;
    const bool reverseBlocked = inputs.reverseLimit || softReverse;
    m_limitHit = (forwardBlocked && target >= 0.0 && m_velocity >= 0.0 &&
                  (inputs.forwardLimit || target > 0.0 || m_velocity > 0.0)) ||
                 (reverseBlocked && target <= 0.0 && m_velocity <= 0.0 &&
                  (inputs.reverseLimit || target < 0.0 || m_velocity < 0.0));
    if (forwardBlocked) {
        target = std::min(target, 0.0);
    }
    if (reverseBlocked) {
        target = std::max(target, 0.0);
    }

    if (!m_powered) {
        const double change = kCoastRate * seconds;
        m_velocity = std::fabs(m_velocity) <= change ? 0.0 : m_velocity - Sign(m_velocity) * change;
    } else if (m_mode == CommandMode::Voltage && m_stopping == Stopping::No && !m_inputStop) {
        m_velocity += (target - m_velocity) * std::min(1.0, seconds / kVoltageTimeConstant);
    } else {
        const double change = RampRate(target, settings) * seconds;
        const double difference = target - m_velocity;
        m_velocity =
            std::fabs(difference) <= change ? target : m_velocity + Sign(difference) * change;
    }
    // The brakes of a limit hold: no creeping through a limit switch.
    if ((forwardBlocked && m_velocity > 0.0 && inputs.forwardLimit) ||
        (reverseBlocked && m_velocity < 0.0 && inputs.reverseLimit)) {
        m_velocity = 0.0;
    }

    const double revolutions = m_velocity / 60.0 * seconds;
    m_position += revolutions * kQuadrature * std::max(1, settings.encoderPpr);
    if (m_model.brushless) {
        m_hallCount += revolutions * kHallEdgesPerPolePair * std::max(1, settings.polePairs);
    }
    if (m_mode == CommandMode::Position && m_powered && m_stopping == Stopping::No &&
        std::fabs(m_positionTarget - m_position) < 0.5 &&
        std::fabs(m_velocity) < kMovingThreshold) {
        m_position = m_positionTarget;
        m_velocity = 0.0;
    }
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
    if (m_mode == CommandMode::Current && m_stopping == Stopping::No && !m_inputStop) {
        m_current = m_currentTarget;
    } else {
        // Friction, a load that grows with speed, and the torque that accelerates the rotor.
        const double load = rated * (0.05 * Sign(m_velocity) + 0.25 * m_velocity / maxVelocity);
        const double inertia = rated * 0.2 * acceleration / 1000.0;
        m_current = std::clamp(load + inertia, -peak, peak);
    }
    if (m_mode == CommandMode::Voltage && m_stopping == Stopping::No && !m_inputStop) {
        m_voltage = m_voltageTarget;
    } else {
        m_voltage = settings.maxVoltage * m_velocity / maxVelocity + 0.2 * m_current;
    }
}

} // namespace kestrova::sim
