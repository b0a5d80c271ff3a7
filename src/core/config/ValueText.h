// How configuration values become texts and how edited texts become values again. Always in the
// "C" notation (decimal point, no grouping) whatever locale the desktop runs in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Shown for a value whose read failed.
inline constexpr std::string_view kNoValueText = "---";

// printf's "%d".
std::string FormatInteger(int32_t value);
// printf's "%.<decimals>f" of the value, then trailing zeros removed while at least one digit
// stays after the decimal point: 1.500 -> 1.5, 2.000 -> 2.0, 12 (no point) stays 12.
std::string FormatTrimmedFloat(double value, int decimals);
// printf's "%g": 6 significant digits, exponent form below 1e-4 and from 1e6 on.
std::string FormatShortestFloat(double value);

// Length of the decimal number at the start of text: optional sign, digits with an optional
// decimal point, optional exponent; at least one digit. 0 when there is none. Unlike strtod,
// "inf", "nan" and hexadecimal forms are not numbers here.
size_t DecimalNumberLength(std::string_view text);

// The text after leading blanks, tabs and other white space.
std::string_view SkipWhiteSpace(std::string_view text);

// Reads like atoi: white space, an optional sign, digits; stops at the first other character;
// no digits gives 0. Values beyond 32 bits saturate.
int32_t ParseDecimalInteger(std::string_view text);

// An edited integer item: nothing when the text does not start with a decimal number (blank,
// letters, "---") or its integer part does not fit 32 bits; else the integer at its start, so
// "12abc" gives 12, "12.7" gives 12 and "1e3" gives 1.
std::optional<int32_t> IntegerOfEditedText(std::string_view text);
// An edited float item: the decimal number at the start, as a 32-bit float; nothing when there is
// none or it is beyond the float range.
std::optional<float> FloatOfEditedText(std::string_view text);
// The decimal number at the start of text (after white space), in double precision; nothing when
// there is none or it overflows a double.
std::optional<double> LeadingDecimalNumber(std::string_view text);

} // namespace kestrova
