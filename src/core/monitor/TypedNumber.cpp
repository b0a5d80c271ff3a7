/*
 * Turns the text the user typed into a box into an int32 or a float, without the C library's
 * locale-dependent parsers. Both parsers first pass the text through Prepared, which cuts it to
 * kTypedTextLimit characters and drops leading blanks. They then read an optional sign and digits
 * by hand. ParseTypedReal hands only the span it accepted to std::from_chars. Neither parser looks
 * past the first character that does not fit, and both saturate instead of failing.
 */
#include "monitor/TypedNumber.h"

#include <cfloat>
#include <charconv>
#include <limits>
#include <string>

namespace kestrova {
namespace {

// These are the six characters isspace accepts in the C locale, listed here so that the desktop's
// locale cannot change them.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Cuts the text to what the box hands over and skips the leading blanks.
std::string_view Prepared(std::string_view text) {
    // The cut comes before the blanks are skipped, so leading blanks count toward the limit: 70
    // spaces followed by "5" leave only spaces, and the result is 0.
    text = text.substr(0, kTypedTextLimit);
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// Length of the run of digits starting at `at`; it is 0 when `at` is at or past the end, or on a
// non-digit.
std::size_t DigitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - at;
}

} // namespace

int32_t ParseTypedInteger(std::string_view text) {
    text = Prepared(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // This is 2^31: one more than INT32_MAX, and exactly the magnitude of INT32_MIN.
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // Capping at every step keeps the int64 from overflowing even on 63 digits, and still lets
        // "-2147483648" reach INT32_MIN exactly.
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // Only the positive side can exceed the range: "2147483648" reaches 2^31 and returns
    // 2147483647, while "-99999999999" becomes -2^31 and passes the cast unchanged.
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

float ParseTypedReal(std::string_view text) {
    text = Prepared(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t numberStart = at;
    const std::size_t whole = DigitsFrom(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = DigitsFrom(text, at + 1);
        // A point with no digit on either side is not consumed, while "5." and ".5" keep theirs.
        if (whole > 0 || fraction > 0) {
            at += 1 + fraction;
        }
    }
    // A lone sign, ".", "inf" and "nan" end here with 0, because no digit was read.
    if (whole == 0 && fraction == 0) {
        return 0.0f;
    }
    bool negativeExponent = false;
    // The exponent is taken only when digits follow it, so "2e" and "2e+" both read as 2.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponentAt = at + 1;
        if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) {
            negativeExponent = text[exponentAt] == '-';
            ++exponentAt;
        }
        const std::size_t exponentDigits = DigitsFrom(text, exponentAt);
        if (exponentDigits > 0) {
            at = exponentAt + exponentDigits;
        }
    }
    // from_chars takes no leading "+" and never looks at the locale.
    const std::string_view number = text.substr(numberStart, at - numberStart);
    double magnitude = 0.0;
    // Only the accepted span is parsed, so "0x1A" reads as "0" and "2.5kg" reads as "2.5".
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(),
                                              magnitude, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // The text is too short to leave the double range without an exponent, so its sign
        // tells underflow from overflow.
        magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::max();
    } else if (error != std::errc()) {
        magnitude = 0.0;
    }
    // Clamped before narrowing so that the float stays finite: "1e39" gives FLT_MAX, about 3.4e38.
    if (magnitude > FLT_MAX) {
        magnitude = FLT_MAX;
    }
    const float value = static_cast<float>(magnitude);
    // The sign is applied last because it was stripped before from_chars; "-0" gives -0.0f.
    return negative ? -value : value;
}

} // namespace kestrova
