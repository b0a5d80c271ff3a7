/*
 * Converts configuration values to texts and back without relying on the process locale:
 * formatting goes through std::to_chars, and parsing goes through hand-written digit scanners plus
 * strtod_l in the "C" locale. DecimalNumberLength acts as the gate for the parsers:
 * LeadingDecimalNumber and IntegerOfEditedText accept only text it measures as a number, and
 * FloatOfEditedText builds on LeadingDecimalNumber.
 */
#include "config/ValueText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace kestrova {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The cast to unsigned char is needed because std::isspace is undefined for negative char values
// other than EOF.
bool IsWhiteSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

size_t CountDigits(std::string_view text, size_t from) {
    size_t end = from;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - from;
}

// Fixed notation of a large double needs over 300 integer digits (1e308, for example), hence the
// large buffer.
std::string FixedText(double value, int decimals) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string FormatInteger(int32_t value) {
    return std::to_string(value);
}

std::string FormatTrimmedFloat(double value, int decimals) {
    std::string text = FixedText(value, decimals);
    // With 0 decimals to_chars writes no point, and trimming zeros there would turn 100 into 1.
    if (text.find('.') == std::string::npos) {
        return text;
    }
    while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') {
        text.pop_back();
    }
    return text;
}

std::string FormatShortestFloat(double value) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string_view SkipWhiteSpace(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// Trace of "-.5e": the sign is skipped, there are no integer digits, the point and one fraction
// digit bring the position to 3, and the 'e' has no digits after it, so the length is 3.
size_t DecimalNumberLength(std::string_view text) {
    size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        ++position;
    }
    size_t digits = CountDigits(text, position);
    position += digits;
    if (position < text.size() && text[position] == '.') {
        const size_t fraction = CountDigits(text, position + 1);
        digits += fraction;
        position += 1 + fraction;
    }
    // A lone sign, a lone point or "+." counts as no number.
    if (digits == 0) {
        return 0;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        size_t exponent = position + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        const size_t exponentDigits = CountDigits(text, exponent);
        // "1e" or "1e+" is the number 1 followed by other text.
        if (exponentDigits > 0) {
            position = exponent + exponentDigits;
        }
    }
    return position;
}

int32_t ParseDecimalInteger(std::string_view text) {
    text = SkipWhiteSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int64_t magnitude = 0;
    // kLimit is 2^31, the magnitude of INT32_MIN. Capping at every step keeps magnitude * 10
    // within int64 for any length of digits, so "-99999999999" gives INT32_MIN and "99999999999"
    // clamps to INT32_MAX.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (char c : text) {
        if (!IsDigit(c)) {
            break;
        }
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), kLimit);
    }
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::optional<double> LeadingDecimalNumber(std::string_view text) {
    text = SkipWhiteSpace(text);
    const size_t length = DecimalNumberLength(text);
    if (length == 0) {
        return std::nullopt;
    }
    // strtod in the "C" locale: the desktop's locale may use a decimal comma. Only the validated
    // number is handed over, so strtod's own extensions (inf, nan, hex) never come into play.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    const std::string number(text.substr(0, length));
    const double value = strtod_l(number.c_str(), nullptr, cLocale);
    // Text such as "1e400" passes the length check, but strtod_l returns infinity for it, which is
    // rejected here.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int32_t> IntegerOfEditedText(std::string_view text) {
    const std::string_view start = SkipWhiteSpace(text);
    if (DecimalNumberLength(start) == 0) {
        return std::nullopt;
    }
    // The integer part only: the first character that is not a digit ends it.
    const size_t signLength = (start[0] == '+' || start[0] == '-') ? 1 : 0;
    const size_t digits = CountDigits(start, signLength);
    const std::string_view integerPart = start.substr(0, signLength + digits);
    const bool negative = start[0] == '-';
    int64_t magnitude = 0;
    for (char c : integerPart.substr(signLength)) {
        magnitude = magnitude * 10 + (c - '0');
        // The check inside the loop keeps magnitude from overflowing int64 on long digit runs. The
        // limit 2^31 lets "-2147483648" through; the check below then rejects "+2147483648".
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<float> FloatOfEditedText(std::string_view text) {
    const std::optional<double> value = LeadingDecimalNumber(text);
    // "1e39" fits a double but exceeds the float maximum, so it gives nothing rather than an
    // infinite float.
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max()) {
        return std::nullopt;
    }
    return static_cast<float>(*value);
}

} // namespace kestrova
