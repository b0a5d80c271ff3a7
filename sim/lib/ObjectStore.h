// The values of one controller's objects, with the dictionary's types, access and the model's
// sub-index ranges. Holds plain values only; what writes mean is the controller's business.
#pragma once

#include "KOVA/ProtocolFrame.h"
#include "ModelTable.h"
#include "objects/ObjectDictionary.h"

#include <cstdint>
#include <unordered_map>

namespace kestrova::sim {

enum class AccessCheck { Allowed, UnknownObject, NotReadable, NotWritable, SubIndexOutOfRange };

class ObjectStore {
public:
    explicit ObjectStore(const ModelSpec& model);

    const ModelSpec& Model() const { return m_model; }

    // Highest sub-index an object of this kind answers on (0 for controller-wide objects).
    int HighestSubIndex(SubIndexKind kind) const;
    // Controller-wide objects answer on 0 only, the others on 1 .. HighestSubIndex.
    bool IsValidSubIndex(const ObjectEntry& entry, int subIndex) const;
    AccessCheck CheckRead(int index, int subIndex) const;
    AccessCheck CheckWrite(int index, int subIndex) const;

    // A script's variables are readable through _script_variable, one sub-index each.
    void SetScriptVariableCount(int count) { m_scriptVariables = count; }

    // Values are kept in the object's own type: integers saturate to 8 or 16 bits, floats stay
    // floats. Unknown indexes are ignored; an address never set reads 0.
    WireValue Get(int index, int subIndex) const;
    int32_t GetInt(int index, int subIndex) const { return Get(index, subIndex).AsInt32(); }
    float GetFloat(int index, int subIndex) const { return Get(index, subIndex).AsFloat(); }
    // Returns the value as stored.
    WireValue Set(int index, int subIndex, const WireValue& value);
    void SetInt(int index, int subIndex, int32_t value);
    void SetFloat(int index, int subIndex, float value);

private:
    static uint32_t Key(int index, int subIndex) {
        return (static_cast<uint32_t>(index) << 8) | static_cast<uint8_t>(subIndex);
    }

    ModelSpec m_model;
    int m_scriptVariables = 0;
    std::unordered_map<uint32_t, WireValue> m_values;
};

// The value as an object of this dictionary type holds it.
WireValue NarrowToType(uint8_t dictionaryType, const WireValue& value);

} // namespace kestrova::sim
