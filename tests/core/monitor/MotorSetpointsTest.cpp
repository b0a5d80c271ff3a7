/*
 * Tests how the four setpoint axes map between motor limits, commands, slider integers and box
 * text. SetupSlider derives a slider's range, page step and position. ClampCommands keeps commands
 * inside limits. StoreSliderPosition and SliderPositionOf convert slider units both ways, and
 * StoreTypedCommand and CommandText parse and show the box text. The cases show limits as position
 * minimum and maximum, then velocity, current and voltage limits, and commands in that axis order.
 */
#include "monitor/MotorSetpoints.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

// The expected SliderSetup lists minimum, maximum, page step and position.
struct SliderCase {
    const char* name;
    SetpointAxis axis;
    MotorLimits limits;
    MotorCommands commands;
    SliderSetup expected;
};

class SetupSliderTest : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SetupSliderTest, GivesRangePageAndPosition) {
    const SliderCase& c = GetParam();
    const SliderSetup setup = SetupSlider(c.axis, c.limits, c.commands);
    EXPECT_EQ(setup.minimum, c.expected.minimum) << c.name;
    EXPECT_EQ(setup.maximum, c.expected.maximum) << c.name;
    EXPECT_EQ(setup.pageStep, c.expected.pageStep) << c.name;
    EXPECT_EQ(setup.position, c.expected.position) << c.name;
}

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Axes, SetupSliderTest,
    ::testing::Values(
        SliderCase{"default position", SetpointAxis::Position, {}, {}, {-10000, 10000, 1000, 0}},
        SliderCase{"default velocity", SetpointAxis::Velocity, {}, {}, {-3000, 3000, 300, 0}},
        SliderCase{"default current", SetpointAxis::Current, {}, {}, {-3000, 3000, 300, 0}},
        SliderCase{"default voltage", SetpointAxis::Voltage, {}, {}, {-24000, 24000, 2400, 0}},
        SliderCase{"page step is integer division",
                   SetpointAxis::Position,
                   {-7, 50, 3000, 3, 24},
                   {12, 0, 0, 0},
                   {-7, 50, 2, 12}},
        SliderCase{"velocity truncates",
                   SetpointAxis::Velocity,
                   {-1, 1, 1234.9f, 3, 24},
                   {0, 100.7f, 0, 0},
                   {-1234, 1234, 123, 100}},
        SliderCase{"current in mA, rounded half away",
                   SetpointAxis::Current,
                   {-1, 1, 1, 2.5f, 24},
                   {0, 0, -0.0625f, 0},
                   {-2500, 2500, 250, -63}},
        SliderCase{"a narrow range still pages",
                   SetpointAxis::Position,
                   {5, 5, 1, 1, 1},
                   {5, 0, 0, 0},
                   {5, 5, 1, 5}},
        SliderCase{"the full 32-bit range does not overflow",
                   SetpointAxis::Position,
                   {kIntMin, kIntMax, 1, 1, 1},
                   {0, 0, 0, 0},
                   {kIntMin, kIntMax, 214748364, 0}},
        SliderCase{"a huge current limit saturates",
                   SetpointAxis::Current,
                   {0, 1, 1, 1e9f, 1},
                   {0, 0, 1e9f, 0},
                   {kIntMin, kIntMax, kIntMax, kIntMax}}));

TEST(ClampCommandsTest, KeepsEveryCommandInsideItsLimits) {
    // Bounds are inclusive: 500 becomes 200, -80.5 becomes -50 and 2.5 becomes 2, while -12 stays
    // at its limit.
    const MotorLimits limits{-100, 200, 50.0f, 2.0f, 12.0f};
    MotorCommands commands{500, -80.5f, 2.5f, -12.0f};
    ClampCommands(limits, commands);
    EXPECT_EQ(commands.position, 200);
    EXPECT_EQ(commands.velocity, -50.0f);
    EXPECT_EQ(commands.current, 2.0f);
    EXPECT_EQ(commands.voltage, -12.0f);

    // Values already inside the limits are left exactly as they are.
    commands = {-101, 49.9f, -1.0f, 0.0f};
    ClampCommands(limits, commands);
    EXPECT_EQ(commands.position, -100);
    EXPECT_EQ(commands.velocity, 49.9f);
    EXPECT_EQ(commands.current, -1.0f);
}

TEST(ClampCommandsTest, LowerLimitAboveUpperGivesTheUpper) {
    MotorCommands commands{0, 0, 0, 0};
    // With a lower bound of 100 above an upper bound of 50, the upper bound wins.
    ClampCommands({100, 50, 1, 1, 1}, commands);
    EXPECT_EQ(commands.position, 50);
}

TEST(SliderPositionTest, RoundTripsThroughTheSliderUnits) {
    MotorCommands commands;
    StoreSliderPosition(SetpointAxis::Velocity, -250, commands);
    StoreSliderPosition(SetpointAxis::Current, 1500, commands);
    StoreSliderPosition(SetpointAxis::Voltage, -12345, commands);
    StoreSliderPosition(SetpointAxis::Position, 77, commands);
    // Velocity and position keep the slider value as is, and current and voltage divide it by
    // 1000. Because -12.345 is not exact in float, that check uses EXPECT_FLOAT_EQ.
    EXPECT_EQ(commands.velocity, -250.0f);
    EXPECT_EQ(commands.current, 1.5f);
    EXPECT_FLOAT_EQ(commands.voltage, -12.345f);
    EXPECT_EQ(commands.position, 77);
    // For every axis, storing a slider position and reading it back must give the same position.
    for (SetpointAxis axis : kSetpointAxes) {
        const int32_t position = SliderPositionOf(axis, commands);
        MotorCommands again = commands;
        StoreSliderPosition(axis, position, again);
        EXPECT_EQ(SliderPositionOf(axis, again), position);
    }
    EXPECT_EQ(SliderPositionOf(SetpointAxis::Voltage, commands), -12345);
}

TEST(SliderPositionTest, FractionOfAVelocityDoesNotMoveTheSlider) {
    MotorCommands commands;
    // The typed command keeps its fraction, but both the slider position and the box text truncate
    // it to 100.
    StoreTypedCommand(SetpointAxis::Velocity, "100.7", commands);
    EXPECT_EQ(commands.velocity, 100.7f);
    EXPECT_EQ(SliderPositionOf(SetpointAxis::Velocity, commands), 100);
    EXPECT_EQ(CommandText(SetpointAxis::Velocity, commands), "100");
}

struct TextCase {
    SetpointAxis axis;
    const char* typed;
    const char* shown;
};

class CommandTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTextTest, TypedTextIsStoredAndShownInTheBoxFormat) {
    // Every command starts at 1, so text that does not parse, such as "" or "x", can be seen to
    // store 0.
    MotorCommands commands{1, 1, 1, 1};
    StoreTypedCommand(GetParam().axis, GetParam().typed, commands);
    EXPECT_EQ(CommandText(GetParam().axis, commands), GetParam().shown) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Axes, CommandTextTest,
                         ::testing::Values(TextCase{SetpointAxis::Position, "150.7", "150"},
                                           TextCase{SetpointAxis::Position, "", "0"},
                                           TextCase{SetpointAxis::Position, " -20000", "-20000"},
                                           TextCase{SetpointAxis::Velocity, "-99.99", "-99"},
                                           TextCase{SetpointAxis::Current, "1.5", "1.500"},
                                           TextCase{SetpointAxis::Current, "x", "0.000"},
                                           TextCase{SetpointAxis::Voltage, "-0.25", "-0.250"},
                                           TextCase{SetpointAxis::Voltage, "1e1", "10.000"}));

TEST(ActualValueTextTest, UsesTheAxisFormat) {
    EXPECT_EQ(ActualValueText(SetpointAxis::Position, -123456), "-123456");
    // Velocity truncates (-1500.9 becomes -1500), while voltage rounds at three decimals (23.9996
    // becomes 24.000).
    EXPECT_EQ(ActualValueText(SetpointAxis::Velocity, -1500.9), "-1500");
    EXPECT_EQ(ActualValueText(SetpointAxis::Current, 0.1234), "0.123");
    EXPECT_EQ(ActualValueText(SetpointAxis::Voltage, 23.9996), "24.000");
}

} // namespace
} // namespace kestrova
