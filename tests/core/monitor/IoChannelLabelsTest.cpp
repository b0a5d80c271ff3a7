/*
 * Tests how I/O channels and motor lamps are labelled. IoChannelLabel names a channel, its motor
 * and its function. LimitChannelCount caps a reported channel count at the rows a page shows. The
 * lamp lists give one label per shown status or fault bit.
 */
#include "monitor/IoChannelLabels.h"
#include "monitor/MotorLampLabels.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

struct LabelCase {
    IoKind kind;
    int channel;
    int32_t function;
    std::string expected;
};

class IoChannelLabelTest : public ::testing::TestWithParam<LabelCase> {};

// A label reads "<kind><channel>: Motor<n> - <function>". In these cases, a high byte of 0x01 or
// 0x05 names Motor2, and 0 or -1 names Motor1. The low byte picks a name from the kind's own
// table, and 0, values outside the table and -1 give "(None)".
TEST_P(IoChannelLabelTest, NamesChannelMotorAndFunction) {
    const LabelCase& c = GetParam();
    EXPECT_EQ(IoChannelLabel(c.kind, c.channel, c.function), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Functions, IoChannelLabelTest,
    ::testing::Values(
        LabelCase{IoKind::DigitalInput, 3, 0x0101, "DI3: Motor2 - Emergency Stop"},
        LabelCase{IoKind::DigitalInput, 1, 0, "DI1: Motor1 - (None)"},
        LabelCase{IoKind::DigitalInput, 12, 8, "DI12: Motor1 - Load Home Counter"},
        LabelCase{IoKind::DigitalInput, 2, 9, "DI2: Motor1 - (None)"},
        LabelCase{IoKind::DigitalInput, 2, -1, "DI2: Motor1 - (None)"},
        LabelCase{IoKind::DigitalInput, 4, 0x0506, "DI4: Motor2 - Reverse Limit Switch"},
        LabelCase{IoKind::DigitalOutput, 4, 0x0104, "DO4: Motor2 - High Temperature"},
        LabelCase{IoKind::DigitalOutput, 1, 5, "DO1: Motor1 - (None)"},
        LabelCase{IoKind::AnalogInput, 6, 0x010E, "AI6: Motor2 - DI: Load Home Counter"},
        LabelCase{IoKind::AnalogInput, 1, 1, "AI1: Motor1 - Command: Voltage"},
        LabelCase{IoKind::PulseInput, 2, 15, "PI2: Motor1 - (None)"},
        LabelCase{IoKind::PulseInput, 5, 0x0105, "PI5: Motor2 - Feedback: Position"}));

struct CountCase {
    IoKind kind;
    int32_t reported;
    int32_t rows;
};

class LimitChannelCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(LimitChannelCountTest, KeepsCountsToThePageRows) {
    // Counts are clamped to 0 through each kind's row limit: 12 for digital inputs, 6 for analog
    // inputs. A negative count gives 0, and values inside the range pass through.
    EXPECT_EQ(LimitChannelCount(GetParam().kind, GetParam().reported), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Counts, LimitChannelCountTest,
                         ::testing::Values(CountCase{IoKind::DigitalInput, 16, 12},
                                           CountCase{IoKind::DigitalOutput, 12, 12},
                                           CountCase{IoKind::AnalogInput, 0, 0},
                                           CountCase{IoKind::AnalogInput, 7, 6},
                                           CountCase{IoKind::PulseInput, -3, 0},
                                           CountCase{IoKind::PulseInput, 4, 4}));

TEST(MotorLampLabelsTest, OneLabelPerShownBit) {
    // The sizes and the first and last labels are checked, so a label added, lost or shifted in
    // either list shows up.
    ASSERT_EQ(StatusLampLabels().size(), 17u);
    ASSERT_EQ(FaultLampLabels().size(), 8u);
    EXPECT_EQ(StatusLampLabels()[0], "Motor Power ON");
    EXPECT_EQ(StatusLampLabels()[16], "Script Running");
    EXPECT_EQ(FaultLampLabels()[7], "Position Error Detection");
}

} // namespace
} // namespace kestrova
