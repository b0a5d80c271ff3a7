// The controller's inputs and outputs. Inputs change by themselves so a monitor shows life (the
// last digital input toggles every two seconds, analog input 1 swings, pulse input 1 counts up),
// unless a test pins a value. Input functions turn into stops, limits and script starts.
#pragma once

#include "ModelTable.h"
#include "MotorModel.h"
#include "ObjectStore.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova::sim {

// An enabled analog or pulse input whose action is a "Command:", as it stands at this step.
struct CommandInput {
    bool pulse = false; // a pulse input, else an analog one
    int channel = 0;
    int motor = 0; // 1 = first motor
    CommandMode mode = CommandMode::None;
    float converted = 0.0f;  // -1 .. 1
    bool outOfRange = false; // the raw value lies outside the calibrated min .. max
};

// What the input functions ask of the controller at this moment.
struct InputActions {
    std::vector<MotorInputs> motors;    // index 0 = motor 1
    bool runScript = false;             // a "Run Script" input became active
    std::vector<int> loadHomeMotors;    // motors whose "Load Home Counter" input became active
    std::vector<CommandInput> commands; // analog inputs by channel, then pulse inputs
};

class IoModel {
public:
    explicit IoModel(const ModelSpec& model);

    void Advance(double seconds);

    // Raw input levels; pinning stops the channel from changing by itself.
    void PinDigitalInput(int channel, bool level);
    void PinAnalogInput(int channel, int32_t millivolts);
    void PinPulseInput(int channel, int32_t microseconds);

    // Input values as the configuration (enable, invert, range, dead band) turns them into the
    // objects _di_value, _di_all_values, _ai_value, _ai_converted_value, _pi_value, ...
    void PublishInputs(ObjectStore& store) const;
    // Digital outputs: function-driven channels follow their motor, the others keep what was
    // written; the result goes into _do_value and _do_all_values.
    void PublishOutputs(ObjectStore& store, const std::vector<MotorModel>& motors) const;
    // Edge-triggered actions fire once per activation.
    InputActions EvaluateFunctions(const ObjectStore& store, float batteryVoltage);

    // Converted value in -1 .. 1 of an analog or pulse input, 0 when disabled.
    static float Convert(int32_t raw, int32_t minimum, int32_t center, int32_t maximum,
                         int32_t deadband, bool invert);

private:
    bool DigitalActive(const ObjectStore& store, int channel) const;
    float AnalogConverted(const ObjectStore& store, int channel) const;
    float PulseConverted(const ObjectStore& store, int channel) const;
    void ApplyAnalogFunction(const ObjectStore& store, bool pulse, int channel,
                             InputActions& actions, std::vector<bool>& nowActive, size_t slot);
    void ApplyFunction(int function, bool active, InputActions& actions,
                       std::vector<bool>& nowActive, size_t slot);

    ModelSpec m_model;
    double m_time = 0.0;
    std::vector<std::optional<bool>> m_digitalPinned;
    std::vector<std::optional<int32_t>> m_analogPinned;
    std::vector<std::optional<int32_t>> m_pulsePinned;
    std::vector<bool> m_wasActive; // per function source, for edges

    bool DigitalLevel(int channel) const;
    int32_t AnalogRaw(int channel) const;
    int32_t PulseRaw(int channel) const;
};

} // namespace kestrova::sim
