/*
 * Maps product ids and motor type numbers to display text.
 */
#include "comm/scan/ModelName.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrova {
namespace {

// Searched linearly, and the first matching id wins.
constexpr std::array<std::pair<int32_t, std::string_view>, 15> kModels = {{
    {101, "Orbis KT-31(30V,3A)"},
    {102, "Orbis KT-32(30V,3A)"},
    {111, "Orbis KR-31(30V,3A)"},
    {112, "Orbis KR-32(30V,3A)"},
    {201, "Orbis PT-61(30V,10A)"},
    {202, "Orbis PT-62(30V,10A)"},
    {211, "Orbis PR-61(30V,10A)"},
    {212, "Orbis PR-62(30V,10A)"},
    {301, "Orbis WT-91(50V,80A)"},
    {302, "Orbis WT-92(50V,40A)"},
    {311, "Orbis WR-91(50V,80A)"},
    {312, "Orbis WR-92(50V,40A)"},
    {1102, "Vela R7"},
    {1202, "Tumbra K4"},
    {1301, "QX-D700"},
}};

} // namespace

std::string_view ModelName(int32_t productId) {
    const auto found = std::find_if(kModels.begin(), kModels.end(), [productId](const auto& model) {
        return model.first == productId;
    });
    // Any id not in the table yields kUnknownModel, which the scan uses to skip the device.
    return found == kModels.end() ? kUnknownModel : found->second;
}

std::string_view MotorTypeName(int32_t motorType) {
    switch (motorType) {
    case 0:
        return "brushed DC";
    case 1:
        return "brushless, Hall sensors";
    default:
        // Covers every value other than 0 and 1, negatives included.
        return "unknown to this program";
    }
}

} // namespace kestrova
