// One motor channel: power stage, command modes, velocity profile, position counting, current,
// voltage, temperature, stops and fault detection. Advanced in fixed time steps by its controller.
#pragma once

#include "ModelTable.h"

#include <cstdint>

namespace kestrova::sim {

enum class CommandMode { None, Position, Velocity, Current, Voltage };

// The channel's configuration objects, read once per advance.
struct MotorSettings {
    float maxCurrent = 3.0f;
    float maxVoltage = 24.0f;
    float maxVelocity = 3000.0f;   // RPM
    float acceleration = 1000.0f;  // RPM per second
    float deceleration = 1000.0f;  // RPM per second
    int32_t minPosition = -100000; // counts
    int32_t maxPosition = 100000;
    bool useSoftLimit = false;
    int encoderPpr = 1000;
    int polePairs = 4;
    float overheatLimit = 80.0f;   // degrees C
    float overcurrentLimit = 4.5f; // A
    int overcurrentDelayMs = 100;
    float peakCurrentRatio = 2.0f;
    float overvoltageLimit = 30.0f;
    float undervoltageLimit = 9.6f;
};

// What the inputs and the supply do to the channel at this step.
struct MotorInputs {
    bool emergencyStop = false;
    bool quickStop = false;
    bool slowdownStop = false;
    bool forwardLimit = false;
    bool reverseLimit = false;
    float batteryVoltage = 24.0f;
};

class MotorModel {
public:
    explicit MotorModel(const ModelSpec& model) : m_model(model) {}

    // False when a fault or a latched emergency stop keeps the power stage off.
    bool PowerOn();
    void PowerOff();
    // Clears the fault word and a released emergency stop; conditions still present come back.
    void ClearFault();
    void QuickStop();
    void SlowdownStop();
    // Set-points are limited by the settings; each returns the value it kept.
    int32_t CommandPosition(int32_t counts, const MotorSettings& settings);
    float CommandVelocity(float rpm, const MotorSettings& settings);
    float CommandCurrent(float amps, const MotorSettings& settings);
    float CommandVoltage(float volts, const MotorSettings& settings);
    void SetPosition(int32_t counts) { m_position = counts; }
    void SetHallCount(int32_t counts) { m_hallCount = counts; }
    void SetTemperature(float celsius) { m_temperature = celsius; }
    // Faults from outside the model (a test, a short circuit): the power stage trips.
    void RaiseFault(int32_t bits);

    void Step(double seconds, const MotorSettings& settings, const MotorInputs& inputs);

    int32_t Status() const;
    int32_t Fault() const { return m_fault; }
    bool IsPowered() const { return m_powered; }
    CommandMode Mode() const { return m_mode; }
    float Velocity() const { return static_cast<float>(m_velocity); }
    int32_t Position() const;
    int32_t HallCount() const;
    float Current() const { return static_cast<float>(m_current); }
    float Voltage() const { return static_cast<float>(m_voltage); }
    float Temperature() const { return static_cast<float>(m_temperature); }
    int32_t PositionTarget() const { return m_positionTarget; }
    float VelocityTarget() const { return m_velocityTarget; }
    float CurrentTarget() const { return m_currentTarget; }
    float VoltageTarget() const { return m_voltageTarget; }

private:
    enum class Stopping { No, Quick, Slowdown };

    void DetectFaults(double seconds, const MotorSettings& settings, const MotorInputs& inputs);
    double TargetVelocity(const MotorSettings& settings) const;
    double RampRate(double target, const MotorSettings& settings) const;
    void MoveShaft(double seconds, const MotorSettings& settings, const MotorInputs& inputs);
    void UpdateElectrical(double acceleration, const MotorSettings& settings);
    void ClearStops();

    ModelSpec m_model;
    bool m_powered = false;
    bool m_emergencyLatched = false;
    bool m_inputStop = false;
    bool m_inputQuickStop = false;
    bool m_limitHit = false;
    Stopping m_stopping = Stopping::No;
    CommandMode m_mode = CommandMode::None;
    int32_t m_fault = 0;
    double m_overcurrentMs = 0.0;

    int32_t m_positionTarget = 0;
    float m_velocityTarget = 0.0f;
    float m_currentTarget = 0.0f;
    float m_voltageTarget = 0.0f;

    double m_velocity = 0.0; // RPM
    double m_position = 0.0; // encoder counts
    double m_hallCount = 0.0;
    double m_current = 0.0;
    double m_voltage = 0.0;
    double m_temperature = 25.0;
};

} // namespace kestrova::sim
