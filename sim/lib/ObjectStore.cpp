/*
 * Keeps one controller's object values in a map keyed by index and sub-index. CheckRead and
 * CheckWrite test an address against the dictionary entry's access and the model's sub-index
 * counts without touching the map. Set does not run those checks, so a caller checks first and
 * then writes. Every stored value is first narrowed to the entry's dictionary type, and Get gives
 * addresses never written a zero of the entry's kind.
 */
#include "ObjectStore.h"

#include <algorithm>
#include <limits>

namespace kestrova::sim {

// A float type converts the value whole. Integer types saturate instead of wrapping: 300 written
// to an 8-bit object is kept as 127, and -40000 written to a 16-bit object is kept as -32768. Any
// other type keeps the full 32-bit integer.
WireValue NarrowToType(uint8_t dictionaryType, const WireValue& value) {
    WireValue narrowed;
    if (dictionaryType == kTypeFloat) {
        narrowed.isFloat = true;
        narrowed.real = value.AsFloat();
        return narrowed;
    }
    int32_t integer = value.AsInt32();
    if (dictionaryType == kTypeInt8) {
        integer = std::clamp<int32_t>(integer, std::numeric_limits<int8_t>::min(),
                                      std::numeric_limits<int8_t>::max());
    } else if (dictionaryType == kTypeInt16) {
        integer = std::clamp<int32_t>(integer, std::numeric_limits<int16_t>::min(),
                                      std::numeric_limits<int16_t>::max());
    }
    narrowed.integer = integer;
    return narrowed;
}

ObjectStore::ObjectStore(const ModelSpec& model) : m_model(model) {}

// Motor, input and output counts come from the model, so a two-motor model answers motor objects
// on sub-indexes 1 and 2. Script variables follow the last SetScriptVariableCount call, which is 0
// until it is made.
int ObjectStore::HighestSubIndex(SubIndexKind kind) const {
    switch (kind) {
    case SubIndexKind::Controller:
        return 0;
    case SubIndexKind::Motor:
        return m_model.motors;
    case SubIndexKind::DigitalInput:
        return m_model.digitalInputs;
    case SubIndexKind::DigitalOutput:
        return m_model.digitalOutputs;
    case SubIndexKind::AnalogInput:
        return m_model.analogInputs;
    case SubIndexKind::PulseInput:
        return m_model.pulseInputs;
    case SubIndexKind::Numbered32:
        return 32;
    case SubIndexKind::SerialPort:
        return 2;
    case SubIndexKind::ScriptVariable:
        return m_scriptVariables;
    }
    // Only a kind outside the listed cases gets here, and such a kind then has no valid sub-index
    // at all.
    return 0;
}

bool ObjectStore::IsValidSubIndex(const ObjectEntry& entry, int subIndex) const {
    if (entry.subIndexKind == SubIndexKind::Controller) {
        return subIndex == 0;
    }
    return subIndex >= 1 && subIndex <= HighestSubIndex(entry.subIndexKind);
}

// The order of the checks decides which reason is reported: an unknown index comes before access,
// and access before the sub-index. So a non-readable object asked on a bad sub-index reports
// NotReadable.
AccessCheck ObjectStore::CheckRead(int index, int subIndex) const {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr) {
        return AccessCheck::UnknownObject;
    }
    if (!entry->IsReadable()) {
        return AccessCheck::NotReadable;
    }
    return IsValidSubIndex(*entry, subIndex) ? AccessCheck::Allowed
                                             : AccessCheck::SubIndexOutOfRange;
}

AccessCheck ObjectStore::CheckWrite(int index, int subIndex) const {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr) {
        return AccessCheck::UnknownObject;
    }
    if (!entry->IsWritable()) {
        return AccessCheck::NotWritable;
    }
    return IsValidSubIndex(*entry, subIndex) ? AccessCheck::Allowed
                                             : AccessCheck::SubIndexOutOfRange;
}

WireValue ObjectStore::Get(int index, int subIndex) const {
    const auto found = m_values.find(Key(index, subIndex));
    if (found != m_values.end()) {
        return found->second;
    }
    // An unset address still takes the entry's kind, so a float object reads 0 as a float, while
    // an unknown index reads integer 0.
    const ObjectEntry* entry = FindObjectByIndex(index);
    WireValue zero;
    zero.isFloat = entry != nullptr && entry->IsFloat();
    return zero;
}

WireValue ObjectStore::Set(int index, int subIndex, const WireValue& value) {
    const ObjectEntry* entry = FindObjectByIndex(index);
    if (entry == nullptr) {
        // For an unknown index nothing is stored and a default WireValue comes back.
        return {};
    }
    // The narrowed value is what gets stored and returned, so the caller can acknowledge what was
    // really kept, e.g. 127 after a saturated write of 300.
    const WireValue stored = NarrowToType(entry->Type(), value);
    m_values[Key(index, subIndex)] = stored;
    return stored;
}

void ObjectStore::SetInt(int index, int subIndex, int32_t value) {
    WireValue wire;
    wire.integer = value;
    Set(index, subIndex, wire);
}

void ObjectStore::SetFloat(int index, int subIndex, float value) {
    WireValue wire;
    wire.isFloat = true;
    wire.real = value;
    Set(index, subIndex, wire);
}

} // namespace kestrova::sim
