// Command-line words that name objects and carry values.
#pragma once

#include "objects/ObjectDictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {

struct ObjectRef {
    int index = 0;
    const ObjectEntry* entry = nullptr; // none for an index the dictionary does not know
};

// A short or long dictionary name, a long name without its leading "_", or a decimal index
// 0..65535.
std::optional<ObjectRef> ParseObjectArgument(std::string_view text);
// Up to count long names close to a name that is not in the dictionary, nearest first.
std::vector<std::string> NearestObjectNames(std::string_view text, size_t count = 3);
// "unknown object X; did you mean _a, _b or _c?"
std::string UnknownObjectMessage(std::string_view text);
// "_velocity (124)", or "object 300" for an index without a name.
std::string ObjectLabel(const ObjectRef& object);

// A whole word as a decimal integer within [min, max]; nothing else may follow the digits.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max);
// A 32-bit value: decimal, or hexadecimal after "0x" (up to 0xFFFFFFFF, for bit masks).
std::optional<int32_t> ParseInt32Value(std::string_view text);
// A finite number in any form strtof reads.
std::optional<float> ParseFloatValue(std::string_view text);

// The forms the tool prints values in: "%d" and "%g".
std::string FormatInt(int32_t value);
std::string FormatFloat(float value);

} // namespace kestrova::cli
