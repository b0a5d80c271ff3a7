/*
 * Tests the rules behind the controller list. ChannelStateOf turns a status word and a
 * voltage-read flag into a channel state. ChannelRowName adds a channel suffix to a row name, and
 * SplitChannelRowName splits a row name into its link and controller parts. The cell functions
 * format values as their columns show them.
 */
#include "monitor/ControllerListRules.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// A status word and voltage-read flag, with the state they must give. The what text names the case
// in failures.
struct StateCase {
    const char* what;
    int32_t status;
    bool voltageReadOk;
    ChannelState expected;
};

class ChannelStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(ChannelStateTest, FirstHoldingConditionFromFaultDownWins) {
    // Per the cases: a failed voltage read gives NoAnswer even with fault bits set. Bits 2 or 3
    // give Fault. Bits 7, 8 or 13 give Warning, even while moving (0x83). Bit 1 gives Moving, and
    // bit 0 alone gives PowerOn. Bit 14 counts for nothing, and -1, with every bit set, is Fault.
    EXPECT_EQ(ChannelStateOf(GetParam().status, GetParam().voltageReadOk), GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Status, ChannelStateTest,
    ::testing::Values(StateCase{"power on and fault", 5, true, ChannelState::Fault},
                      StateCase{"emergency stop", 0x8, true, ChannelState::Fault},
                      StateCase{"bit 8", 256, true, ChannelState::Warning},
                      StateCase{"bit 13", 0x2000, true, ChannelState::Warning},
                      StateCase{"bit 7 with moving", 0x83, true, ChannelState::Warning},
                      StateCase{"bit 14 is no warning", 0x4000, true, ChannelState::Idle},
                      StateCase{"power on and moving", 3, true, ChannelState::Moving},
                      StateCase{"power on", 1, true, ChannelState::PowerOn},
                      StateCase{"nothing set", 0, true, ChannelState::Idle},
                      StateCase{"no voltage answer", 5, false, ChannelState::NoAnswer},
                      StateCase{"all bits", -1, true, ChannelState::Fault}));

TEST(ChannelRowNameTest, ChannelSuffixOnlyWithSeveralMotors) {
    // The "[channel/count]" suffix appears with a count of 2 and is left off for a single channel.
    EXPECT_EQ(ChannelRowName("ttyUSB0 #1 - Orbis KT-32(30V,3A)", 2, 2),
              "ttyUSB0 #1 - Orbis KT-32(30V,3A) [2/2]");
    EXPECT_EQ(ChannelRowName("ttyUSB0 #2 - QX-D700", 1, 1), "ttyUSB0 #2 - QX-D700");
}

TEST(SplitChannelRowNameTest, TheLinkIsWhatComesBeforeTheDeviceId) {
    struct Case {
        std::string_view name;
        std::string_view link;
        std::string_view controller;
    };
    // The " #" inside "odd #name" does not end the link; the split falls before the device id. The
    // controller part keeps its leading space. A name without a device id has an empty link and
    // keeps the whole name as its controller part.
    const Case cases[] = {
        {"/tmp/kestrova-demo.x1/link #1 - Orbis KT-32(30V,3A) [2/2]", "/tmp/kestrova-demo.x1/link",
         " #1 - Orbis KT-32(30V,3A) [2/2]"},
        {"ttyUSB0 #12 - QX-D700", "ttyUSB0", " #12 - QX-D700"},
        {"/tmp/odd #name/link #3 - QX-D700", "/tmp/odd #name/link", " #3 - QX-D700"},
        {"no device id", "", "no device id"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const ChannelNameParts parts = SplitChannelRowName(c.name);
        EXPECT_EQ(parts.link, c.link) << c.name;
        EXPECT_EQ(parts.controller, c.controller) << c.name;
    }
}

struct CellCase {
    std::string actual;
    std::string expected;
};

class CellTextTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellTextTest, FormatsAsTheColumnShowsIt) {
    // The formatting calls run while the parameter list is built; the test only compares their
    // text with the expected text.
    EXPECT_EQ(GetParam().actual, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cells, CellTextTest,
                         ::testing::Values(CellCase{StatusCellText(0x1A3), "0001A3"},
                                           CellCase{StatusCellText(0x12345678), "12345678"},
                                           CellCase{StatusCellText(-1), "FFFFFFFF"},
                                           CellCase{FaultCellText(0x2c), "002C"},
                                           CellCase{CurrentCellText(1.25), "1.2 A"},
                                           CellCase{CurrentCellText(-0.36), "-0.4 A"},
                                           CellCase{VelocityCellText(1499.6), "1500 RPM"},
                                           CellCase{PositionCellText(-123456), "-123456"},
                                           CellCase{VoltageCellText(24.04), "24.0 V"}));

} // namespace
} // namespace kestrova
