// One motor channel: power stage, command modes, velocity profile, position counting, current,
// voltage, temperature, stops and fault detection. Advanced in fixed time steps by its controller.
//
// The profile (the ramped set-point the loop follows) and the shaft are kept apart: without a load
// the shaft follows the profile exactly; a load the drive cannot overcome holds the shaft while the
// profile runs on, which is what stall, velocity-error and position-error detection watch.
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
    // Positions in the option lists of _stall_detection, _vel_error_detection and
    // _pos_error_detection; 0 = off.
    int stallDetection = 0;
    int velocityErrorDetection = 0;
    int positionErrorDetection = 0;
};

// What the mechanics do to the channel, set from outside (a test, a demo).
struct MotorLoad {
    float torque = 0.0f;       // load torque, in amps of motor current needed to hold it
    bool shortCircuit = false; // the motor leads are shorted: the bridge trips when it switches
};

// A set-point that an analog or pulse input gives, applied at every step while it commands.
struct InputCommand {
    CommandMode mode = CommandMode::None;
    float fraction = 0.0f;  // -1 .. 1 of the motor's range in that mode
    bool hold = false;      // a safety check keeps the motor where it is
    bool centred = false;   // the input stands at its centre
    int32_t safetyBits = 0; // status bits of the failed safety checks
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
    void SetPosition(int32_t counts) { m_position = m_profilePosition = counts; }
    void SetHallCount(int32_t counts) { m_hallCount = counts; }
    void SetTemperature(float celsius) { m_temperature = celsius; }
    // Faults from outside the model (a test): the power stage trips.
    void RaiseFault(int32_t bits);
    void SetLoad(const MotorLoad& load) { m_load = load; }
    const MotorLoad& Load() const { return m_load; }
    // An input takes over the set-points; serial set-points are the controller's to refuse. A stop
    // given meanwhile holds until the input comes back to its centre.
    void FollowInput(const InputCommand& command, const MotorSettings& settings);
    // The input gave up command: the motor stops where it is and serial set-points count again.
    void ReleaseInput();
    bool InputCommanded() const { return m_inputCommand; }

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
    void DetectMotionFaults(double seconds, const MotorSettings& settings);
    bool Persists(bool condition, double& elapsedMs, double seconds, int limitMs);
    double TargetVelocity(const MotorSettings& settings) const;
    double OpenLoopLoadShare(const MotorSettings& settings) const;
    double RampRate(double target, const MotorSettings& settings) const;
    void MoveProfile(double seconds, const MotorSettings& settings, const MotorInputs& inputs);
    void MoveShaft(double seconds, const MotorSettings& settings);
    double DriveLevel(double demand, const MotorSettings& settings) const;
    void UpdateElectrical(double acceleration, const MotorSettings& settings);
    void SetTarget(CommandMode mode, double value, const MotorSettings& settings);
    bool IsStopping() const { return m_stopping != Stopping::No || m_inputStop; }
    bool ClosedLoop() const {
        return m_mode == CommandMode::Velocity || m_mode == CommandMode::Position;
    }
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
    double m_stallMs = 0.0;
    double m_velocityErrorMs = 0.0;
    double m_positionErrorMs = 0.0;
    MotorLoad m_load;
    bool m_inputCommand = false;
    int32_t m_safetyBits = 0;
    bool m_blocked = false; // the load holds the shaft against the loop
    bool m_tracking = true; // the shaft is on the profile
    double m_demand = 0.0;  // RPM the loop asks of the shaft
    double m_drive = 0.0;   // share of full drive the power stage is asked for, 0 .. 1

    int32_t m_positionTarget = 0;
    float m_velocityTarget = 0.0f;
    float m_currentTarget = 0.0f;
    float m_voltageTarget = 0.0f;

    double m_profileVelocity = 0.0; // RPM
    double m_profilePosition = 0.0; // encoder counts
    double m_velocity = 0.0;        // RPM, of the shaft
    double m_position = 0.0;        // encoder counts, of the shaft
    double m_hallCount = 0.0;
    double m_current = 0.0;
    double m_voltage = 0.0;
    double m_temperature = 25.0;
};

} // namespace kestrova::sim
