// Product id to the model name shown wherever a controller is named.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrova {

// What an unlisted product id shows; the scan drops such devices.
constexpr std::string_view kUnknownModel = "---";

std::string_view ModelName(int32_t productId);

// The motor type of an identity (the product id's tens digit) in words.
std::string_view MotorTypeName(int32_t motorType);

} // namespace kestrova
