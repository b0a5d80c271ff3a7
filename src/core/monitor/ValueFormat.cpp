/*
 * Formats integers and fixed-point reals with std::to_chars, which ignores the locale, and
 * right-aligns them through PadLeft. TruncateToInt is the matching conversion from a double back
 * to int32.
 */
#include "monitor/ValueFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrova {
namespace {

// This only pads: a text at or over `width`, or a width of 0 or less, comes back unchanged, so
// "42" at width 5 becomes "   42".
std::string PadLeft(std::string text, int width) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

} // namespace

std::string FormatInteger(int64_t value, int width) {
    std::array<char, 24> buffer{};
    // 24 characters hold the longest int64, "-9223372036854775808", which is 20 characters long.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return PadLeft(std::string(buffer.data(), result.ptr), width);
}

std::string FormatFixed(double value, int decimals, int width) {
    if (std::isnan(value)) {
        return PadLeft(std::signbit(value) ? "-nan" : "nan", width);
    }
    if (std::isinf(value)) {
        return PadLeft(value < 0 ? "-inf" : "inf", width);
    }
    // Fixed notation of the largest double needs 309 digits before the point.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // An error means the digits did not fit the buffer, for example with a very large `decimals`.
    if (result.ec != std::errc()) {
        return PadLeft("?", width);
    }
    return PadLeft(std::string(buffer.data(), result.ptr), width);
}

int32_t TruncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    // Examples of the truncation: 3.9 gives 3, -3.9 gives -3 and 3e9 gives 2147483647.
    return static_cast<int32_t>(value);
}

} // namespace kestrova
