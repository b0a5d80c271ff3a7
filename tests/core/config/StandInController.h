// A controller in memory for the configuration tests: answers every dictionary object from a map,
// refuses what the dictionary forbids, fails chosen reads and writes, and records every exchange.
#pragma once

#include "KOVA/KOVA_Interface.h"
#include "objects/ObjectDictionary.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

// One GetVal or SetVal call, kept in call order: direction, int or float overload, object,
// sub-index and value.
struct RecordedExchange {
    bool isWrite = false;
    bool isFloat = false;
    int object = 0;
    int subIndex = 0;
    double value = 0.0; // written value, or the value answered to a read

    // The defaulted equality lets tests compare whole recorded vectors with EXPECT_EQ.
    bool operator==(const RecordedExchange&) const = default;
};

// Overrides both GetVal and SetVal overloads so every exchange is answered from the map. Transact
// always returns false.
class StandInController : public CKOVA_Interface {
public:
    using Address = std::pair<int, int>;

    StandInController(std::string port, int32_t deviceId, const ControllerIdentity& identity)
        : CKOVA_Interface(port, deviceId, 30) {
        // The identity is set at construction, so code under test sees it before any exchange.
        SetIdentity(identity);
    }

    bool GetVal(int32_t& value, int index, int subIndex) override {
        double stored = 0.0;
        if (!Read(false, index, subIndex, stored)) {
            return false;
        }
        // Values are kept as double. The int read truncates toward zero, so a stored 2.9 reads as
        // 2.
        value = static_cast<int32_t>(stored);
        return true;
    }
    bool GetVal(float& value, int index, int subIndex) override {
        double stored = 0.0;
        if (!Read(true, index, subIndex, stored)) {
            return false;
        }
        value = static_cast<float>(stored);
        return true;
    }
    // The value is taken by reference but only read. An int32 widens to double exactly.
    bool SetVal(int32_t& value, int index, int subIndex) override {
        return Write(false, index, subIndex, value);
    }
    bool SetVal(float& value, int index, int subIndex) override {
        return Write(true, index, subIndex, value);
    }

    // Seeds a value directly: nothing is recorded and the dictionary is not checked, unlike a
    // SetVal.
    void Set(int object, int subIndex, double value) { values[{object, subIndex}] = value; }
    double Value(int object, int subIndex) const {
        const auto found = values.find({object, subIndex});
        // An address never set or written reads as 0.0.
        return found == values.end() ? 0.0 : found->second;
    }
    std::vector<RecordedExchange> Writes() const {
        std::vector<RecordedExchange> writes;
        for (const RecordedExchange& exchange : exchanges) {
            if (exchange.isWrite) {
                writes.push_back(exchange);
            }
        }
        return writes;
    }
    std::vector<Address> ReadAddresses() const {
        std::vector<Address> reads;
        for (const RecordedExchange& exchange : exchanges) {
            if (!exchange.isWrite) {
                reads.push_back({exchange.object, exchange.subIndex});
            }
        }
        return reads;
    }

    // These members are public so tests can seed values, mark addresses as failing, and inspect
    // every exchange.
    std::map<Address, double> values;
    std::set<Address> failingReads;
    std::set<Address> failingWrites;
    std::vector<RecordedExchange> exchanges;

protected:
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }

private:
    // The read is recorded and its value filled in before the result is decided, so refused reads
    // still appear in ReadAddresses. A read fails for an object missing from the dictionary, an
    // unreadable object, or an address in failingReads.
    bool Read(bool isFloat, int index, int subIndex, double& value) {
        const ObjectEntry* entry = FindObjectByIndex(index);
        value = Value(index, subIndex);
        exchanges.push_back({false, isFloat, index, subIndex, value});
        return entry != nullptr && entry->IsReadable() && !failingReads.count({index, subIndex});
    }
    bool Write(bool isFloat, int index, int subIndex, double value) {
        // The write is recorded before the checks, so refused writes appear in Writes(). The
        // stored value changes only when the write succeeds.
        exchanges.push_back({true, isFloat, index, subIndex, value});
        const ObjectEntry* entry = FindObjectByIndex(index);
        if (entry == nullptr || !entry->IsWritable() || failingWrites.count({index, subIndex})) {
            return false;
        }
        values[{index, subIndex}] = value;
        return true;
    }
};

// A two-motor brushless controller with every kind of input and output.
inline ControllerIdentity TwoMotorIdentity() {
    ControllerIdentity identity;
    identity.productId = 112;
    identity.motorType = 1;
    identity.motors = 2;
    identity.digitalInputs = 4;
    identity.digitalOutputs = 2;
    identity.analogInputs = 2;
    identity.pulseInputs = 1;
    return identity;
}

} // namespace kestrova::test
