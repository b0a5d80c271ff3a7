/*
 * Stands in for a controller connection. Each of the four typed reads and writes first appends an
 * Exchange, with the value for a write and 0 for a read. A call whose (index, sub-index) is in
 * `failing` then returns false. Otherwise a write stores the value in `values`, and a read answers
 * from it, with 0 for a missing entry. Writes() gives the write exchanges in the order they were
 * made.
 */
#include "support/RecordingController.h"

#include <algorithm>

namespace kestrova::test {

RecordingController::RecordingController(int motors, std::string port, int id)
    : CKOVA_Interface(port, id, 30) {
    // The identity is built from the motor count; the default of 2 motors gives product id 102.
    ControllerIdentity identity;
    identity.productId = 100 + motors;
    identity.motors = motors;
    SetIdentity(identity);
}

bool RecordingController::Fails(int index, int subIndex) const {
    return std::find(failing.begin(), failing.end(), std::make_pair(index, subIndex)) !=
           failing.end();
}

bool RecordingController::SetVal(int32_t& value, int index, int subIndex) {
    // The exchange is recorded before the failure check, so failed calls are also listed.
    exchanges.push_back({true, index, subIndex, static_cast<double>(value)});
    if (Fails(index, subIndex)) {
        return false;
    }
    values[{index, subIndex}] = value;
    return true;
}

bool RecordingController::SetVal(float& value, int index, int subIndex) {
    exchanges.push_back({true, index, subIndex, static_cast<double>(value)});
    if (Fails(index, subIndex)) {
        return false;
    }
    values[{index, subIndex}] = value;
    return true;
}

bool RecordingController::GetVal(int32_t& value, int index, int subIndex) {
    exchanges.push_back({false, index, subIndex, 0.0});
    if (Fails(index, subIndex)) {
        return false;
    }
    const auto found = values.find({index, subIndex});
    // A stored double is truncated toward zero for an integer read, so 250.5 reads as 250.
    value = found == values.end() ? 0 : static_cast<int32_t>(found->second);
    return true;
}

bool RecordingController::GetVal(float& value, int index, int subIndex) {
    exchanges.push_back({false, index, subIndex, 0.0});
    if (Fails(index, subIndex)) {
        return false;
    }
    const auto found = values.find({index, subIndex});
    value = found == values.end() ? 0.0f : static_cast<float>(found->second);
    return true;
}

// Keeps only the write exchanges, in their original order, leaving `exchanges` unchanged.
std::vector<RecordingController::Exchange> RecordingController::Writes() const {
    std::vector<Exchange> writes;
    std::copy_if(exchanges.begin(), exchanges.end(), std::back_inserter(writes),
                 [](const Exchange& e) { return e.isWrite; });
    return writes;
}

} // namespace kestrova::test
