/*
 * Tests how a virtual model-102 controller lets an analog or pulse input command a motor. The
 * fixture pins input values by poking them, maps an input to a command action on a chosen motor,
 * powers motors on and advances simulated time. The tests then read back velocity, set-points and
 * status bits. Further tests cover the centre and min-max safety checks that hold a motor until
 * its input is sound, disabled inputs, and fault detection under loads set through SetLoad.
 */
#include "VirtualController.h"

#include "SimObjects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::sim {
namespace {

namespace o = objects;

// Action codes written into an input's function object; the motor number goes above them, as Map
// shows.
constexpr int kVoltageAction = 1;
constexpr int kVelocityAction = 3;
constexpr int kPositionAction = 4;
// All four safety status bits, so a test can check that exactly one of them (or none) is set.
constexpr int32_t kSafetyBits = status::kAiCenterSafety | status::kPiCenterSafety |
                                status::kAiMinMaxSafety | status::kPiMinMaxSafety;

// A 2-motor controller whose first analog or pulse input is wired to drive a motor. Inputs are
// pinned, so nothing moves by itself; analog inputs span 0 .. 5000 mV around 2500, pulse inputs
// 1000 .. 2000 us around 1500.
class InputCommandTest : public ::testing::Test {
protected:
    bool Write(int index, int sub, int32_t value) {
        return m_controller.Poke(index, sub, WireValue{false, value, 0});
    }
    bool WriteFloat(int index, int sub, float value) {
        return m_controller.Poke(index, sub, WireValue{true, 0, value});
    }
    int32_t Int(int index, int sub) { return m_controller.Peek(index, sub)->AsInt32(); }
    float Float(int index, int sub) { return m_controller.Peek(index, sub)->AsFloat(); }
    int32_t Status(int motor = 1) { return Int(o::kStatus, motor); }
    float Velocity(int motor = 1) { return Float(o::kVelocity, motor); }
    void Pin(bool pulse, int32_t raw) {
        // Only input 1 is ever pinned; writing its value object fixes the level the controller
        // sees.
        ASSERT_TRUE(Write(pulse ? o::kPiValue : o::kAiValue, 1, raw));
    }
    void Map(bool pulse, int action, int motor = 1) {
        // The function value is (motor - 1) * 256 + action, so velocity on motor 2 is 256 + 3 =
        // 259.
        ASSERT_TRUE(Write(pulse ? o::kPiFunction : o::kAiFunction, 1, (motor - 1) * 256 + action));
    }
    void PowerOn(int motor = 1) { ASSERT_TRUE(Write(o::kCommand, motor, motorcmd::kPowerOn)); }

    FlashMemory m_flash;
    VirtualController m_controller{1, *FindModel(102), m_flash};
};

TEST_F(InputCommandTest, AnAnalogVelocityCommandDrivesItsMotorWithTheInputCommandBit) {
    Pin(false, 3750); // half way from center to max: half of 3000 RPM
    Map(false, kVelocityAction);
    PowerOn();
    m_controller.Advance(2.0);
    // Two seconds is enough to reach 1500 RPM; the other ramps in this file are consistent with
    // about 1000 RPM per second.
    EXPECT_NEAR(Velocity(), 1500.0f, 1.0f);
    EXPECT_FLOAT_EQ(Float(o::kVelocityCommand, 1), 1500.0f);
    // The input bit replaces the serial bit while the input has the motor.
    EXPECT_EQ(Status() &
                  (status::kInputCommand | status::kSerialCommand | status::kVelocityControl),
              status::kInputCommand | status::kVelocityControl);
    EXPECT_EQ(Status(2) & (status::kInputCommand | status::kMoving), 0) << "motor 2 untouched";

    // The input has the motor: a serial set-point is answered with the one in force.
    ASSERT_TRUE(WriteFloat(o::kVelocityCommand, 1, -800.0f));
    EXPECT_FLOAT_EQ(Float(o::kVelocityCommand, 1), 1500.0f);

    // 1250 is half way from centre to min, so the target is -1500 RPM; from +1500 that is a 3000
    // RPM swing, which 3.5 s covers.
    Pin(false, 1250); // the other way
    m_controller.Advance(3.5);
    EXPECT_NEAR(Velocity(), -1500.0f, 1.0f);

    // Unmapped, the motor stops and takes serial set-points again.
    Map(false, 0);
    m_controller.Advance(2.0);
    EXPECT_FLOAT_EQ(Velocity(), 0.0f);
    EXPECT_EQ(Status() & (status::kInputCommand | status::kSerialCommand), status::kSerialCommand);
    ASSERT_TRUE(WriteFloat(o::kVelocityCommand, 1, 800.0f));
    m_controller.Advance(1.0);
    EXPECT_NEAR(Velocity(), 800.0f, 1.0f);
}

TEST_F(InputCommandTest, EachCommandActionScalesTheInputToItsModesRange) {
    struct Case {
        bool pulse;
        int action;
        int32_t raw;
        int commandObject;
        float expected;
        int32_t modeBit;
    };
    // Each raw value is half way to one end of its span. Analog 3750 gives +0.5 of 24 V = 12.
    // Pulse 1250 gives -0.5 of 3 A = -1.5. Pulse 2000 is full scale, 3000 RPM. Analog 1250 gives
    // -0.5 of 100000 counts.
    const Case cases[] = {
        {false, kVoltageAction, 3750, o::kVoltageCommand, 12.0f, 0},
        {true, 2, 1250, o::kCurrentCommand, -1.5f, status::kCurrentControl},
        {true, kVelocityAction, 2000, o::kVelocityCommand, 3000.0f, status::kVelocityControl},
        {false, kPositionAction, 1250, o::kPositionCommand, -50000.0f, status::kPositionControl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        FlashMemory flash;
        // A fresh controller and flash per case keep the mappings of earlier cases from leaking
        // in.
        VirtualController controller(1, *FindModel(102), flash);
        controller.Poke(c.pulse ? o::kPiValue : o::kAiValue, 1, WireValue{false, c.raw, 0});
        controller.Poke(c.pulse ? o::kPiFunction : o::kAiFunction, 1,
                        WireValue{false, 0x100 + c.action, 0}); // on motor 2
        // One short step is enough for the mapping to write its set-point and mode bit.
        controller.Advance(0.01);
        EXPECT_FLOAT_EQ(controller.Peek(c.commandObject, 2)->AsFloat(), c.expected);
        const int32_t status = controller.Peek(o::kStatus, 2)->AsInt32();
        // Voltage control has no mode bit of its own, so its expected mask is just the
        // input-command bit.
        EXPECT_EQ(status & (status::kPositionControl | status::kVelocityControl |
                            status::kCurrentControl | status::kInputCommand),
                  c.modeBit | status::kInputCommand);
        EXPECT_FALSE(status & status::kPowerOn) << "an input command does not power the motor";
    }
}

struct SafetyCase {
    const char* what;
    bool pulse;
    int safetyObject; // _center_safety or _min_max_safety
    int32_t raises;   // the input level at power-on
    int32_t clears;
    int32_t bit;
};

TEST_F(InputCommandTest, SafetyChecksHoldTheMotorAndShowTheirBitUntilTheInputIsSound) {
    // Each case raises one safety bit at power-on, then moves the input to a level that clears it.
    // The min-max cases clear at a level away from centre, which is allowed because centre safety
    // is off.
    const SafetyCase cases[] = {
        {"analog input away from center", false, o::kCenterSafety, 4000, 2500,
         status::kAiCenterSafety},
        {"pulse input away from center", true, o::kCenterSafety, 1200, 1500,
         status::kPiCenterSafety},
        {"analog input above its max", false, o::kMinMaxSafety, 5200, 3500,
         status::kAiMinMaxSafety},
        {"pulse input below its min", true, o::kMinMaxSafety, 900, 1750, status::kPiMinMaxSafety},
    };
    for (const SafetyCase& c : cases) {
        SCOPED_TRACE(c.what);
        FlashMemory flash;
        VirtualController controller(1, *FindModel(102), flash);
        const auto set = [&](int index, int sub, int32_t value) {
            ASSERT_TRUE(controller.Poke(index, sub, WireValue{false, value, 0}));
        };
        const int inputValue = c.pulse ? o::kPiValue : o::kAiValue;
        set(c.safetyObject, 0, 1);
        set(c.pulse ? o::kPiFunction : o::kAiFunction, 1, kVelocityAction);
        set(inputValue, 1, c.raises);
        set(o::kCommand, 1, motorcmd::kPowerOn);
        // The motor is powered but held, so velocity stays at 0 while the bit is shown.
        controller.Advance(0.5);
        int32_t status = controller.Peek(o::kStatus, 1)->AsInt32();
        EXPECT_EQ(status & kSafetyBits, c.bit);
        EXPECT_TRUE(status & status::kPowerOn);
        EXPECT_FLOAT_EQ(controller.Peek(o::kVelocity, 1)->AsFloat(), 0.0f) << "held";

        set(inputValue, 1, c.clears);
        controller.Advance(0.1);
        status = controller.Peek(o::kStatus, 1)->AsInt32();
        EXPECT_EQ(status & kSafetyBits, 0);

        // Sound again, the input drives.
        set(inputValue, 1, c.pulse ? 1750 : 3500);
        controller.Advance(0.5);
        EXPECT_GT(controller.Peek(o::kVelocity, 1)->AsFloat(), 100.0f);
        EXPECT_EQ(controller.Peek(o::kStatus, 1)->AsInt32() & kSafetyBits, 0);
    }
}

TEST_F(InputCommandTest, WithoutTheSafetyChecksAnOffCenterOrBrokenInputDrivesAtOnce) {
    Map(false, kVelocityAction);
    // 5400 is beyond the 5000 max and counts as full forward; 500 RPM after 0.5 s is the ramp, not
    // the 3000 RPM target.
    Pin(false, 5400); // a broken wire reads beyond max: full forward
    PowerOn();
    m_controller.Advance(0.5);
    EXPECT_NEAR(Velocity(), 500.0f, 1.0f);
    EXPECT_EQ(Status() & kSafetyBits, 0);
}

// Centre safety also applies when an input is mapped onto a motor that is already powered and
// running on a serial set-point.
TEST_F(InputCommandTest, CenterSafetyHoldsAMotorThatAnInputTakesOverWhilePowered) {
    ASSERT_TRUE(Write(o::kCenterSafety, 0, 1));
    PowerOn();
    ASSERT_TRUE(WriteFloat(o::kVelocityCommand, 1, 600.0f));
    m_controller.Advance(1.0);
    ASSERT_NEAR(Velocity(), 600.0f, 1.0f);

    Pin(false, 4500);
    Map(false, kVelocityAction);
    m_controller.Advance(1.0);
    // 4500 is 2000/2500 of the way to max, so 0.8 × 3000 = 2400 RPM.
    EXPECT_FLOAT_EQ(Velocity(), 0.0f) << "the input takes over stopped, not at its 2400 RPM";
    EXPECT_EQ(Status() & (kSafetyBits | status::kInputCommand),
              status::kAiCenterSafety | status::kInputCommand);

    // The input swings back through center (passing it between two steps is enough)...
    Pin(false, 2480);
    m_controller.Advance(0.01);
    EXPECT_EQ(Status() & kSafetyBits, 0);
    // ...and only then drives; powering off and on with it away from center holds again.
    Pin(false, 3000);
    m_controller.Advance(1.0);
    EXPECT_NEAR(Velocity(), 600.0f, 1.0f);
    ASSERT_TRUE(Write(o::kCommand, 1, motorcmd::kPowerOff));
    m_controller.Advance(0.5);
    // Each new power-on repeats the centre check, and the input still at 3000 holds the motor
    // again.
    PowerOn();
    m_controller.Advance(0.5);
    EXPECT_FLOAT_EQ(Velocity(), 0.0f);
    EXPECT_EQ(Status() & kSafetyBits, status::kAiCenterSafety);
}

TEST_F(InputCommandTest, AMendedWireMustComeBackThroughCenterWhenCenterSafetyIsOn) {
    ASSERT_TRUE(Write(o::kCenterSafety, 0, 1));
    ASSERT_TRUE(Write(o::kMinMaxSafety, 0, 1));
    Map(true, kVelocityAction);
    Pin(true, 1500);
    PowerOn();
    m_controller.Advance(0.01);
    // 1800 gives 300/500 × 3000 = 1800 RPM; after one second the ramp is past 500.
    Pin(true, 1800);
    m_controller.Advance(1.0);
    ASSERT_GT(Velocity(), 500.0f);
    // A reading of 0 is below the pulse min, so min-max safety holds the motor.
    Pin(true, 0); // the wire breaks: no pulse at all
    m_controller.Advance(1.0);
    EXPECT_FLOAT_EQ(Velocity(), 0.0f);
    EXPECT_EQ(Status() & kSafetyBits, status::kPiMinMaxSafety);
    // With min-max sound again, centre safety takes over, because 1800 is not at centre.
    Pin(true, 1800); // mended, away from center
    m_controller.Advance(0.5);
    EXPECT_FLOAT_EQ(Velocity(), 0.0f);
    EXPECT_EQ(Status() & kSafetyBits, status::kPiCenterSafety);
}

TEST_F(InputCommandTest, ADisabledInputCommandsNothing) {
    Map(false, kVelocityAction);
    Pin(false, 4000);
    // The enable object is controller-wide (sub-index 0); with it at 0 the mapped input is ignored
    // and serial set-points apply.
    ASSERT_TRUE(Write(o::kAiEnable, 0, 0));
    PowerOn();
    ASSERT_TRUE(WriteFloat(o::kVelocityCommand, 1, 300.0f));
    m_controller.Advance(0.5);
    EXPECT_NEAR(Velocity(), 300.0f, 1.0f);
    EXPECT_EQ(Status() & (status::kInputCommand | status::kSerialCommand), status::kSerialCommand);
}

TEST_F(InputCommandTest, DetectionSettingsAndLoadsActThroughTheController) {
    struct Case {
        const char* what;
        int setting; // _stall_detection, _vel_error_detection, _pos_error_detection or none
        MotorLoad load;
        bool positionMode;
        int32_t fault;
    };
    // The first three cases switch one detection on for motor 2 and load it. A short circuit
    // faults with no setting. The last case shows that a load alone, with detection off, raises no
    // fault.
    const Case cases[] = {
        {"stall", o::kStallDetection, {20.0f, false}, false, fault::kStall},
        {"velocity error", o::kVelErrorDetection, {20.0f, false}, false, fault::kVelocityError},
        {"position error", o::kPosErrorDetection, {20.0f, false}, true, fault::kPositionError},
        {"short circuit", 0, {0.0f, true}, false, fault::kShortCircuit},
        {"detection off", 0, {20.0f, false}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlashMemory flash;
        VirtualController controller(1, *FindModel(102), flash);
        if (c.setting != 0) {
            ASSERT_TRUE(controller.Poke(c.setting, 2, WireValue{false, 1, 0}));
        }
        // Loads are set only on motor 2, so motor 1 must stay free of faults.
        ASSERT_TRUE(controller.SetLoad(2, c.load));
        ASSERT_TRUE(controller.Poke(o::kCommand, 2, WireValue{false, motorcmd::kPowerOn, 0}));
        if (c.positionMode) {
            controller.Poke(o::kPositionCommand, 2, WireValue{false, 40000, 0});
        } else {
            controller.Poke(o::kVelocityCommand, 2, WireValue{true, 0, 1000.0f});
        }
        controller.Advance(1.0);
        EXPECT_EQ(controller.Peek(o::kFault, 2)->AsInt32(), c.fault);
        EXPECT_EQ(controller.Peek(o::kFault, 1)->AsInt32(), 0);
        if (c.fault == 0) {
            continue;
        }
        // A fault powers the motor off; ClearFault then resets the fault object at once.
        EXPECT_FALSE(controller.Peek(o::kStatus, 2)->AsInt32() & status::kPowerOn);
        ASSERT_TRUE(controller.Poke(o::kCommand, 2, WireValue{false, motorcmd::kClearFault, 0}));
        EXPECT_EQ(controller.Peek(o::kFault, 2)->AsInt32(), 0);
    }
    // Motor 3 does not exist on this 2-motor model, so SetLoad refuses it.
    EXPECT_FALSE(m_controller.SetLoad(3, {}));
}

} // namespace
} // namespace kestrova::sim
