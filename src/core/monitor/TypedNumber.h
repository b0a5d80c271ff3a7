// Numbers the user types into set-point and value boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrova {

// The boxes hand over at most this many characters; the rest of a longer text is ignored.
inline constexpr std::size_t kTypedTextLimit = 63;

// Leading blanks, an optional sign and decimal digits; reading stops at the first other
// character and no digits give 0. Values beyond the 32-bit range saturate instead of wrapping.
int32_t ParseTypedInteger(std::string_view text);

// Like ParseTypedInteger but with a decimal point and an exponent allowed. The decimal point is
// always "." whatever the desktop's locale; hexadecimal, "inf" and "nan" are not numbers here, so
// a controller never gets a non-finite set-point. Values beyond the float range saturate.
float ParseTypedReal(std::string_view text);

} // namespace kestrova
