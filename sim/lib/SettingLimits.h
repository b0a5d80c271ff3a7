// What the controller accepts for a configuration object: enumerations and channel mappings out
// of range are refused, hardware maxima are limited to what the power stage can do.
#pragma once

#include "KOVA/ProtocolFrame.h"
#include "ModelTable.h"
#include "objects/ObjectDictionary.h"

#include <optional>

namespace kestrova::sim {

// The value to keep (possibly limited), or nullopt when the controller refuses it. Objects
// without a rule are kept as they are.
std::optional<WireValue> LimitSetting(const ObjectEntry& entry, const WireValue& value,
                                      const ModelSpec& model);

} // namespace kestrova::sim
