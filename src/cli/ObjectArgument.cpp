#include "ObjectArgument.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrova::cli {

std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<ObjectRef> ParseObjectArgument(std::string_view text) {
    if (!text.empty() && text.front() == '_') {
        const ObjectLookup lookup = FindObjectByName(text);
        if (!lookup.found) {
            return std::nullopt;
        }
        return ObjectRef{lookup.index, FindObjectByIndex(lookup.index)};
    }
    const auto index = ParseInteger(text, 0, 0xFFFF);
    if (!index) {
        return std::nullopt;
    }
    return ObjectRef{static_cast<int>(*index), FindObjectByIndex(static_cast<int32_t>(*index))};
}

std::string ObjectLabel(const ObjectRef& object) {
    if (object.entry == nullptr) {
        return "object " + std::to_string(object.index);
    }
    return std::string(object.entry->longName) + " (" + std::to_string(object.index) + ")";
}

std::optional<int32_t> ParseInt32Value(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t bits = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data() + 2, end, bits, 16);
        if (error != std::errc() || stop != end || bits > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(bits));
    }
    const auto value = ParseInteger(text, INT32_MIN, INT32_MAX);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::optional<float> ParseFloatValue(std::string_view text) {
    const std::string word(text);
    if (word.empty() || word.front() == ' ') {
        return std::nullopt;
    }
    char* stop = nullptr;
    const float value = std::strtof(word.c_str(), &stop);
    if (stop != word.c_str() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string FormatInt(int32_t value) {
    return std::to_string(value);
}

std::string FormatFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

} // namespace kestrova::cli
