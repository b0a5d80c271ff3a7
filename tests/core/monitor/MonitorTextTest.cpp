/*
 * Tests the fixed-precision text of monitor values. Voltage and temperature get one decimal and
 * battery current three. Per-mille values are scaled by 1000 with one decimal. Input boxes show
 * the converted value with three decimals padded to seven characters and the raw value in
 * parentheses padded to five; wider values widen the text instead of being cut.
 */
#include "monitor/MonitorText.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(MonitorTextTest, ControllerValues) {
    EXPECT_EQ(BatteryVoltageText(24.06), "24.1");
    EXPECT_EQ(BatteryCurrentText(-0.5), "-0.500");
    EXPECT_EQ(TemperatureText(35.04), "35.0");
}

TEST(MonitorTextTest, SensorsInPerMille) {
    EXPECT_EQ(PerMilleText(0.1234), "123.4");
    EXPECT_EQ(PerMilleText(-1.0), "-1000.0");
    EXPECT_EQ(PerMilleText(0.0), "0.0");
}

TEST(MonitorTextTest, InputBoxesShowConvertedAndRawValues) {
    EXPECT_EQ(AnalogInputText(1.5, 42), "  1.500 (   42)");
    EXPECT_EQ(AnalogInputText(0.0, 0), "  0.000 (    0)");
    EXPECT_EQ(AnalogInputText(-1234.5678, -123456), "-1234.568 (-123456)");
    EXPECT_EQ(PulseInputText(-12.25, -7), "-12.250 (   -7)");
    EXPECT_EQ(PulseInputText(100.0, 1500), "100.000 ( 1500)");
}

} // namespace
} // namespace kestrova
