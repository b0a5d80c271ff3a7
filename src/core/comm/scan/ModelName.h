// Product id to the model name shown wherever a controller is named.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrova {

// What an unlisted product id shows; the scan drops such devices.
constexpr std::string_view kUnknownModel = "---";

std::string_view ModelName(int32_t productId);

} // namespace kestrova
