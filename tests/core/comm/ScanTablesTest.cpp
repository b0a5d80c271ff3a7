/*
 * Checks the fixed tables a scan draws on: model names by product id, CAN bit rates by settings
 * index and baud rates to try by index. It also checks the display name built from link, id and
 * model.
 */
#include "comm/scan/ModelName.h"
#include "comm/scan/ScanDevices.h"
#include "comm/scan/ScanSettings.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ScanTablesTest, ModelNames) {
    // Unknown, zero and negative product ids all give "---".
    const std::pair<int32_t, std::string_view> cases[] = {
        {101, "Orbis KT-31(30V,3A)"},
        {102, "Orbis KT-32(30V,3A)"},
        {112, "Orbis KR-32(30V,3A)"},
        {212, "Orbis PR-62(30V,10A)"},
        {301, "Orbis WT-91(50V,80A)"},
        {312, "Orbis WR-92(50V,40A)"},
        {1102, "Vela R7"},
        {1202, "Tumbra K4"},
        {1301, "QX-D700"},
        {999, "---"},
        {0, "---"},
        {-102, "---"},
    };
    for (const auto& [productId, name] : cases) {
        EXPECT_EQ(ModelName(productId), name) << productId;
    }
}

TEST(ScanTablesTest, CanBitrates) {
    // Indexes 0 to 7 pick from the table; 8, 12 and -1 fall outside it and give 1000000.
    const std::pair<int, int32_t> cases[] = {{0, 1000000}, {1, 800000},   {3, 250000},  {7, 10000},
                                             {8, 1000000}, {12, 1000000}, {-1, 1000000}};
    for (const auto& [index, rate] : cases) {
        EXPECT_EQ(CanBitrateForIndex(index), rate) << index;
    }
}

TEST(ScanTablesTest, BaudRatesToTry) {
    const std::vector<int32_t> all = {921600, 460800, 230400, 115200, 57600, 38400, 19200, 9600};
    // Indexes 0 to 7 pick one rate, from 9600 at 0 up to 921600 at 7; 8 and above try all eight,
    // fastest first, and -1 gives 115200.
    const std::pair<int, std::vector<int32_t>> cases[] = {
        {0, {9600}}, {4, {115200}}, {7, {921600}}, {-1, {115200}}, {8, all}, {9, all}};
    for (const auto& [index, rates] : cases) {
        EXPECT_EQ(BaudRatesToTry(index), rates) << index;
    }
}

TEST(ScanTablesTest, DisplayName) {
    EXPECT_EQ(ControllerDisplayName("ttyUSB3", 1, "Orbis KT-32(30V,3A)"),
              "ttyUSB3 #1 - Orbis KT-32(30V,3A)");
    EXPECT_EQ(ControllerDisplayName("USB-CAN [QX01]", 200, "Vela R7"),
              "USB-CAN [QX01] #200 - Vela R7");
}

} // namespace
} // namespace kestrova
