// What each controller model is made of: motor channels, I/O channel counts and power ratings.
// The one place that decides these numbers; the object store, the motion model and the tests read
// them from here.
#pragma once

#include <cstdint>
#include <span>

namespace kestrova::sim {

struct ModelSpec {
    int32_t productId;
    int motors;     // last digit of the product id
    bool brushless; // tens digit 1: Hall sensors and pole pairs
    int digitalInputs;
    int digitalOutputs;
    int analogInputs;
    int pulseInputs;
    float supplyVoltage; // nominal battery voltage, V
    float ratedVoltage;  // highest voltage the power stage takes, V
    float ratedCurrent;  // continuous current per channel, A
};

// Every product id of the model-name table, in its order.
std::span<const ModelSpec> ModelTable();
// nullptr for an id that is not in the table.
const ModelSpec* FindModel(int32_t productId);

} // namespace kestrova::sim
