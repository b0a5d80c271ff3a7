// Number texts of the monitoring pages: the C formats "%d" and "%W.Pf", always with "." as the
// decimal point so a value shown in a box reads back the same when the user presses "Go".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova {

// Shown in a value box whose read failed.
inline constexpr std::string_view kNoValueText = "---";

// "%*d": right-aligned in at least width characters.
std::string FormatInteger(int64_t value, int width = 0);
// "%*.*f": fixed notation with the given decimals, right-aligned in at least width characters.
std::string FormatFixed(double value, int decimals, int width = 0);

// Truncation toward zero as a C conversion does it, but saturating at the 32-bit range; a NaN
// gives 0.
int32_t TruncateToInt(double value);

} // namespace kestrova
