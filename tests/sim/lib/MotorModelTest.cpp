/*
 * Exercises the simulated motor drive by advancing it in 1 ms steps and checking its velocity,
 * position, current, status bits and fault code. The fixture owns one motor built from model 102,
 * together with the settings and digital inputs that every Step call reads, so a test can change
 * m_settings or m_inputs between Run calls to affect the following steps. A test usually powers
 * the motor on, gives one Command set-point or FollowInput, runs for a while and then checks the
 * results. Table-driven tests build a fresh MotorModel for each row so that faults, temperature
 * and load do not carry from one row to the next.
 */
#include "MotorModel.h"

#include "SimObjects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::sim {
namespace {

class MotorModelTest : public ::testing::Test {
protected:
    void Run(double seconds) {
        // Rounds seconds * 1000 to the nearest step count, so Run(0.3) is 300 steps even when the
        // product lands just under 300, where a truncating cast would give 299; Run(0.001) is one
        // step.
        for (int step = 0; step < static_cast<int>(std::lround(seconds * 1000)); ++step) {
            m_motor.Step(0.001, m_settings, m_inputs);
        }
    }
    // Powers on and commands rpm, then runs for the ramp time |rpm| / acceleration plus 50 ms of
    // margin: with the 1000 RPM/s setting, RunAtSpeed(1000) runs 1.05 s, or 1050 steps, so the
    // motor is at speed on return.
    void RunAtSpeed(float rpm) {
        ASSERT_TRUE(m_motor.PowerOn());
        m_motor.CommandVelocity(rpm, m_settings);
        Run(std::fabs(rpm) / m_settings.acceleration + 0.05);
    }

    MotorSettings m_settings; // 3000 RPM, 1000 RPM/s both ways, 1000 lines
    MotorInputs m_inputs;
    // Dereferences the FindModel result, so model 102 has to be in the catalogue for every test
    // here.
    MotorModel m_motor{*FindModel(102)};
};

// Each Command call returns the set-point it actually took: 5000 RPM becomes 3000 and -5000
// becomes -3000; currents, voltages and positions are limited to the configured maxima with their
// sign kept; a NaN velocity is taken as 0.
TEST_F(MotorModelTest, SetPointsAreLimitedByTheConfiguredMaxima) {
    EXPECT_FLOAT_EQ(m_motor.CommandVelocity(5000.0f, m_settings), 3000.0f);
    EXPECT_FLOAT_EQ(m_motor.CommandVelocity(-5000.0f, m_settings), -3000.0f);
    EXPECT_FLOAT_EQ(m_motor.CommandCurrent(10.0f, m_settings), m_settings.maxCurrent);
    EXPECT_FLOAT_EQ(m_motor.CommandVoltage(-99.0f, m_settings), -m_settings.maxVoltage);
    EXPECT_EQ(m_motor.CommandPosition(2000000, m_settings), m_settings.maxPosition);
    EXPECT_FLOAT_EQ(m_motor.CommandVelocity(std::nanf(""), m_settings), 0.0f);
}

TEST_F(MotorModelTest, VelocityRampsWithTheAccelerationAndPositionCountsQuadratureLines) {
    ASSERT_TRUE(m_motor.PowerOn());
    // At 1000 RPM/s the ramp to 600 RPM lasts 0.6 s, so after 0.3 s the velocity is halfway, about
    // 300, with 2 RPM allowed for step rounding; after 0.8 s in all it sits exactly on 600.
    m_motor.CommandVelocity(600.0f, m_settings);
    Run(0.3);
    EXPECT_NEAR(m_motor.Velocity(), 300.0f, 2.0f);
    Run(0.5);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 600.0f);
    // 0.6 s ramp (3 rev) + 0.2 s at 10 rev/s (2 rev) = 5 revolutions of 4 x 1000 counts.
    EXPECT_NEAR(m_motor.Position(), 20000, 100);
    const int32_t status = m_motor.Status();
    // The low byte must hold exactly these three bits and no others. kSerialCommand is checked
    // apart from them, because a set-point given through CommandVelocity counts as a serial
    // command and not an input command.
    EXPECT_EQ(status & 0xFF, status::kPowerOn | status::kMoving | status::kVelocityControl);
    EXPECT_TRUE(status & status::kSerialCommand);
    EXPECT_GT(m_motor.Current(), 0.0f) << "a turning motor draws current";
    EXPECT_GT(m_motor.Voltage(), 0.0f);
}

TEST_F(MotorModelTest, QuickStopIsMuchShorterThanSlowdownStop) {
    // From 1000 RPM a quick stop reaches zero within 100 ms. A slowdown stop follows the 1000
    // RPM/s deceleration: 500 RPM are left after 0.5 s, and zero comes only after the full second,
    // hence the further 0.6 s. Neither stop cuts power, so the second RunAtSpeed starts again from
    // standstill.
    RunAtSpeed(1000.0f);
    m_motor.QuickStop();
    Run(0.1);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_TRUE(m_motor.IsPowered()) << "a stop is not a power-off";
    EXPECT_FALSE(m_motor.Status() & status::kMoving);

    RunAtSpeed(1000.0f);
    m_motor.SlowdownStop();
    Run(0.5);
    EXPECT_NEAR(m_motor.Velocity(), 500.0f, 2.0f) << "slowdown follows the deceleration";
    Run(0.6);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
}

TEST_F(MotorModelTest, PositionModeStopsExactlyOnTheTarget) {
    ASSERT_TRUE(m_motor.PowerOn());
    // -30000 counts is 7.5 revolutions backwards at 4 x 1000 counts per revolution, well within
    // the 5 s run; the position must land on the target count exactly, not within a tolerance.
    m_motor.CommandPosition(-30000, m_settings);
    Run(5.0);
    EXPECT_EQ(m_motor.Position(), -30000);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_EQ(m_motor.Status() & status::kPositionControl, status::kPositionControl);
}

TEST_F(MotorModelTest, FaultTripsThePowerStageUntilCleared) {
    RunAtSpeed(500.0f);
    // One 10 ms run lets Step act on the raised fault. Power drops and the status shows
    // kFaultDetected without kPowerOn. PowerOn is refused while the fault stands, and it is
    // allowed again once ClearFault has reset the code to 0.
    m_motor.RaiseFault(fault::kShortCircuit);
    Run(0.01);
    EXPECT_FALSE(m_motor.IsPowered());
    EXPECT_EQ(m_motor.Status() & (status::kPowerOn | status::kFaultDetected),
              status::kFaultDetected);
    EXPECT_FALSE(m_motor.PowerOn()) << "no power while a fault is present";
    m_motor.ClearFault();
    EXPECT_TRUE(m_motor.PowerOn());
    EXPECT_EQ(m_motor.Fault(), 0);
}

// One row of the supervision table: the motor temperature, the battery voltage fed through the
// inputs, the overcurrent limit in the settings, and the fault code expected after 300 ms, 0 for
// none.
struct DetectionCase {
    const char* what;
    float temperature;
    float battery;
    float overcurrentLimit;
    int32_t expectedFault;
};

TEST_F(MotorModelTest, SupervisionDetectsEachFault) {
    const DetectionCase cases[] = {
        {"overheat", 95.0f, 24.0f, 100.0f, fault::kOverheat},
        {"overvoltage", 25.0f, 31.0f, 100.0f, fault::kOvervoltage},
        {"undervoltage", 25.0f, 5.0f, 100.0f, fault::kUndervoltage},
        {"overcurrent after its delay", 25.0f, 24.0f, 0.1f, fault::kOvercurrent},
        {"healthy", 25.0f, 24.0f, 100.0f, 0},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own motor, settings and inputs. The temperature is set before
        // power-on, and the motor is driven toward 1000 RPM for 300 steps. The 0.1 A overcurrent
        // limit sits below what the ramping motor draws, so that row trips once its delay has
        // passed within the 300 ms.
        MotorModel motor(*FindModel(102));
        MotorSettings settings = m_settings;
        settings.overcurrentLimit = c.overcurrentLimit;
        MotorInputs inputs;
        inputs.batteryVoltage = c.battery;
        motor.SetTemperature(c.temperature);
        ASSERT_TRUE(motor.PowerOn());
        motor.CommandVelocity(1000.0f, settings);
        for (int step = 0; step < 300; ++step) {
            motor.Step(0.001, settings, inputs);
        }
        EXPECT_EQ(motor.Fault(), c.expectedFault);
        // The motor stays powered exactly when no fault was expected, so the healthy row also
        // proves that 24 V at 25 degrees trips nothing.
        EXPECT_EQ(motor.IsPowered(), c.expectedFault == 0);
    }
}

TEST_F(MotorModelTest, TemperatureFollowsTheLoad) {
    ASSERT_TRUE(m_motor.PowerOn());
    // Full rated current for 10 s must warm the motor by more than 5 degrees. After PowerOff no
    // current flows, and the next 10 s must cool it below the temperature it reached.
    m_motor.CommandCurrent(m_settings.maxCurrent, m_settings);
    const float before = m_motor.Temperature();
    Run(10.0);
    EXPECT_GT(m_motor.Temperature(), before + 5.0f);
    m_motor.PowerOff();
    const float hot = m_motor.Temperature();
    Run(10.0);
    EXPECT_LT(m_motor.Temperature(), hot) << "it cools without current";
}

TEST_F(MotorModelTest, EmergencyStopInputLatchesUntilReleasedAndCleared) {
    RunAtSpeed(500.0f);
    // The emergency-stop input cuts power within 10 ms and sets kEmergencyStop. The bit stays set
    // after the input is released and PowerOn is refused; only ClearFault removes the bit and lets
    // power-on succeed.
    m_inputs.emergencyStop = true;
    Run(0.01);
    EXPECT_FALSE(m_motor.IsPowered());
    EXPECT_TRUE(m_motor.Status() & status::kEmergencyStop);
    m_inputs.emergencyStop = false;
    Run(0.01);
    EXPECT_TRUE(m_motor.Status() & status::kEmergencyStop) << "latched after release";
    EXPECT_FALSE(m_motor.PowerOn());
    m_motor.ClearFault();
    EXPECT_TRUE(m_motor.PowerOn());
    EXPECT_FALSE(m_motor.Status() & status::kEmergencyStop);
}

TEST_F(MotorModelTest, LimitsBlockMotionTowardThemOnly) {
    // With the forward limit active, a positive set-point is held at zero and kLimitExceeded is
    // set. A negative set-point may still run: at 1000 RPM/s it passes -400 RPM within the 0.5 s.
    m_inputs.forwardLimit = true;
    ASSERT_TRUE(m_motor.PowerOn());
    m_motor.CommandVelocity(500.0f, m_settings);
    Run(0.5);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_TRUE(m_motor.Status() & status::kLimitExceeded);
    m_motor.CommandVelocity(-500.0f, m_settings);
    Run(0.5);
    EXPECT_LT(m_motor.Velocity(), -400.0f) << "backing off the limit is allowed";

    // The soft-limit part uses its own motor and settings and an empty MotorInputs, so the forward
    // limit still set in m_inputs plays no part. At 300 RPM, which is 5 rev/s or 20000 counts/s,
    // the 8000-count limit of two revolutions is reached well inside the 4 s. The motor must stop
    // at or past the limit, but less than one revolution (4000 counts) beyond it.
    MotorModel soft(*FindModel(102));
    MotorSettings limited = m_settings;
    limited.useSoftLimit = true;
    limited.maxPosition = 8000;
    MotorInputs none;
    ASSERT_TRUE(soft.PowerOn());
    soft.CommandVelocity(300.0f, limited);
    for (int step = 0; step < 4000; ++step) {
        soft.Step(0.001, limited, none);
    }
    EXPECT_FLOAT_EQ(soft.Velocity(), 0.0f);
    EXPECT_GE(soft.Position(), 8000);
    EXPECT_LT(soft.Position(), 8000 + 4000) << "stopped within a revolution of the soft limit";
    EXPECT_TRUE(soft.Status() & status::kLimitExceeded);
}

TEST_F(MotorModelTest, DiStopRequestHoldsTheMotorWhileActive) {
    RunAtSpeed(500.0f);
    // The quickStop input brings the motor to zero within 100 ms and holds it there while set.
    // Once the input is released, the 500 RPM set-point is taken up again, and 0.2 s of ramp at
    // 1000 RPM/s gives about 200 RPM, above the 100 checked.
    m_inputs.quickStop = true;
    Run(0.1);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_TRUE(m_motor.Status() & status::kDiStopRequested);
    m_inputs.quickStop = false;
    Run(0.2);
    EXPECT_GT(m_motor.Velocity(), 100.0f) << "the set-point is taken up again";
}

TEST_F(MotorModelTest, WithoutPowerTheMotorCoastsAndDrawsNothing) {
    RunAtSpeed(1000.0f);
    // PowerOff zeroes current and voltage at once but leaves the shaft coasting: it is still
    // turning after 10 ms and has stopped within the following second.
    m_motor.PowerOff();
    Run(0.01);
    EXPECT_FLOAT_EQ(m_motor.Current(), 0.0f);
    EXPECT_FLOAT_EQ(m_motor.Voltage(), 0.0f);
    EXPECT_GT(m_motor.Velocity(), 0.0f);
    Run(1.0);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
}

TEST_F(MotorModelTest, BrushlessMotorsCountHallEdgesBrushedDoNot) {
    // Model 112 counts Hall edges while model 102 counts none. The 2000 steps are 2 s, and
    // afterwards the fixture's motor at 600 RPM must report a count of 0.
    MotorModel brushless(*FindModel(112));
    ASSERT_TRUE(brushless.PowerOn());
    brushless.CommandVelocity(600.0f, m_settings);
    for (int step = 0; step < 2000; ++step) {
        brushless.Step(0.001, m_settings, m_inputs);
    }
    // 0.6 s ramp (3 rev) + 1.4 s at 10 rev/s (14 rev) = 17 rev, 6 edges x 4 pole pairs each.
    EXPECT_NEAR(brushless.HallCount(), 17 * 24, 3);
    RunAtSpeed(600.0f);
    EXPECT_EQ(m_motor.HallCount(), 0);
}

// One row of the motion-supervision table. The three option numbers go into the stallDetection,
// velocityErrorDetection and positionErrorDetection settings, and the row's name states the time
// and threshold that row relies on.
struct MotionFaultCase {
    const char* what;
    CommandMode mode;
    float setPoint;
    // Built in the rows as {demand in amps, shorted leads}; {} is a free shaft.
    MotorLoad load;
    int stallOption;
    int velocityErrorOption;
    int positionErrorOption;
    double quietFor;  // seconds in which nothing may trip
    double trippedBy; // seconds after which the fault must stand
    int32_t fault;
};

// A load beyond the drive (3 A) holds the shaft; the detections watch the profile run away from it.
TEST_F(MotorModelTest, MotionSupervisionTripsAfterItsTimeAndClearFaultResetsIt) {
    // 10 A is beyond the 3 A the drive can give, so this load keeps the shaft from turning
    // whatever is commanded.
    const MotorLoad jammed{10.0f, false};
    // Worked rows: in the velocity-error row the profile reaches 200 RPM at 0.2 s, so with a 200
    // ms delay it trips near 0.4 s, between 0.35 and 0.45. In the stall rows, 18 V is 75 % of the
    // 24 V supply and trips the 50 % check after 1 s, while 6 V is 25 % and never trips it. A row
    // whose quietFor equals its trippedBy only checks the fault at its end.
    const MotionFaultCase cases[] = {
        {"stall 100 ms at 10 %", CommandMode::Velocity, 500.0f, jammed, 1, 0, 0, 0.08, 0.12,
         fault::kStall},
        {"stall 1 s at 50 %, driven at 75 %", CommandMode::Voltage, 18.0f, jammed, 5, 0, 0, 0.95,
         1.05, fault::kStall},
        {"stall 1 s at 50 %, driven at 25 %", CommandMode::Voltage, 6.0f, jammed, 5, 0, 0, 2.0, 2.0,
         0},
        {"stall in current mode under the load",
         CommandMode::Current,
         0.5f,
         {1.0f, false},
         1,
         0,
         0,
         0.08,
         0.12,
         fault::kStall},
        // The profile passes 200 RPM at 0.2 s, then 200 ms more.
        {"velocity error 200 ms > 200 RPM", CommandMode::Velocity, 1000.0f, jammed, 0, 2, 0, 0.35,
         0.45, fault::kVelocityError},
        {"velocity error is for velocity mode", CommandMode::Position, 20000.0f, jammed, 0, 1, 0,
         1.0, 1.0, 0},
        // The profile is 100 pulses ahead after 55 ms, then 100 ms more.
        {"position error 100 ms > 100 pulses", CommandMode::Position, 20000.0f, jammed, 0, 0, 1,
         0.12, 0.2, fault::kPositionError},
        {"position error 1 s > 20000 pulses", CommandMode::Position, 90000.0f, jammed, 0, 0, 5, 1.7,
         2.0, fault::kPositionError},
        {"shorted leads trip at once",
         CommandMode::Velocity,
         0.0f,
         {0.0f, true},
         0,
         0,
         0,
         0.0,
         0.001,
         fault::kShortCircuit},
        {"free shaft: normal ramps trip nothing",
         CommandMode::Velocity,
         3000.0f,
         {},
         1,
         1,
         1,
         4.0,
         4.0,
         0},
        {"free shaft: a long move trips nothing",
         CommandMode::Position,
         60000.0f,
         {},
         1,
         1,
         1,
         4.0,
         4.0,
         0},
    };
    for (const MotionFaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        MotorModel motor(*FindModel(102));
        MotorSettings settings = m_settings;
        settings.stallDetection = c.stallOption;
        settings.velocityErrorDetection = c.velocityErrorOption;
        settings.positionErrorDetection = c.positionErrorOption;
        // Gives the row's set-point in the row's mode, casting it to counts for position mode and
        // treating any other mode as velocity. It is a lambda so the same command can be given
        // again after ClearFault.
        const auto command = [&] {
            switch (c.mode) {
            case CommandMode::Position:
                motor.CommandPosition(static_cast<int32_t>(c.setPoint), settings);
                break;
            case CommandMode::Current:
                motor.CommandCurrent(c.setPoint, settings);
                break;
            case CommandMode::Voltage:
                motor.CommandVoltage(c.setPoint, settings);
                break;
            default:
                motor.CommandVelocity(c.setPoint, settings);
                break;
            }
        };
        // Steps like the fixture's Run, but on this row's motor and settings. run(0) takes no
        // step, so when quietFor equals trippedBy the second call does nothing.
        const auto run = [&](double seconds) {
            for (int step = 0; step < static_cast<int>(std::lround(seconds * 1000)); ++step) {
                motor.Step(0.001, settings, m_inputs);
            }
        };
        motor.SetLoad(c.load);
        ASSERT_TRUE(motor.PowerOn());
        command();
        run(c.quietFor);
        // The early check only has meaning when there is a gap between the quiet time and the trip
        // time; rows with equal times are checked once, at the end.
        if (c.quietFor < c.trippedBy) {
            EXPECT_EQ(motor.Fault(), 0) << "tripped too early";
        }
        // Runs the remaining time so that the total is trippedBy, for example 0.08 s and then 0.04
        // s for 0.12 s.
        run(c.trippedBy - c.quietFor);
        EXPECT_EQ(motor.Fault(), c.fault);
        EXPECT_EQ(motor.IsPowered(), c.fault == 0);
        if (c.fault == 0) {
            continue;
        }
        EXPECT_TRUE(motor.Status() & status::kFaultDetected);
        // The cause removed, Clear Fault lets the motor run again without tripping anew.
        motor.SetLoad({});
        motor.ClearFault();
        ASSERT_TRUE(motor.PowerOn());
        command();
        run(0.5);
        EXPECT_EQ(motor.Fault(), 0);
        EXPECT_TRUE(motor.IsPowered());
    }
}

TEST_F(MotorModelTest, ShortedLeadsTripAgainAtEachPowerOnUntilMended) {
    // Shorted leads trip within the first 1 ms step after each power-on. ClearFault lets PowerOn
    // succeed, but the next step trips again because the load still shorts the leads.
    m_motor.SetLoad({0.0f, true});
    ASSERT_TRUE(m_motor.PowerOn());
    Run(0.001);
    EXPECT_EQ(m_motor.Fault(), fault::kShortCircuit);
    m_motor.ClearFault();
    ASSERT_TRUE(m_motor.PowerOn());
    Run(0.001);
    EXPECT_EQ(m_motor.Fault(), fault::kShortCircuit);
    EXPECT_FALSE(m_motor.IsPowered());
}

TEST_F(MotorModelTest, ALoadWithinTheDriveIsCarriedAndDrawsCurrent) {
    // A 2 A load is within the 3 A drive, so the motor still reaches 600 RPM. The current must
    // exceed the load's 2 A and stay under maxCurrent times peakCurrentRatio.
    m_motor.SetLoad({2.0f, false});
    RunAtSpeed(600.0f);
    Run(0.2);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 600.0f);
    EXPECT_GT(m_motor.Current(), 2.0f);
    EXPECT_LT(m_motor.Current(), m_settings.maxCurrent * m_settings.peakCurrentRatio);
}

TEST_F(MotorModelTest, OpenLoopMotorsSlowUnderALoad) {
    // In voltage mode the speed sags with the load: 12 V gives 1500 RPM unloaded, and a load of
    // half the stall current halves that, 1500 x (1 - 1.5 / 3) = 750. Each speed is left 3 s to
    // settle.
    ASSERT_TRUE(m_motor.PowerOn());
    m_motor.CommandVoltage(12.0f, m_settings); // half the supply: 1500 RPM unloaded
    Run(3.0);
    EXPECT_NEAR(m_motor.Velocity(), 1500.0f, 5.0f);
    m_motor.SetLoad({1.5f, false}); // half of the 3 A stall current at half voltage
    Run(3.0);
    EXPECT_NEAR(m_motor.Velocity(), 750.0f, 5.0f);
}

TEST_F(MotorModelTest, AHeldShaftCatchesUpWithThePositionProfileWhenFreed) {
    // The 10 A load holds the shaft at position 0 while the drive sits near its 3 A limit. Once
    // freed, the motor catches up with the position profile and lands exactly on 12000 counts with
    // no fault.
    ASSERT_TRUE(m_motor.PowerOn());
    m_motor.SetLoad({10.0f, false});
    m_motor.CommandPosition(12000, m_settings);
    Run(0.5);
    EXPECT_EQ(m_motor.Position(), 0) << "the load holds the shaft";
    EXPECT_TRUE(m_motor.Current() > 2.9f) << "at the current limit";
    m_motor.SetLoad({});
    Run(5.0);
    EXPECT_EQ(m_motor.Position(), 12000);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_EQ(m_motor.Fault(), 0);
}

TEST_F(MotorModelTest, AnInputCommandReplacesTheSerialOneUntilReleased) {
    // Pairs a mode and an input fraction with a pointer to the matching target getter, called
    // through motor.*target so that each row checks its own target.
    struct Case {
        CommandMode mode;
        float fraction;
        float (MotorModel::*target)() const;
        float expected;
    };
    // The fraction scales the full range: -0.5 of the 24 V supply gives -12 V, 0.25 of 3 A gives
    // 0.75 A, and 1.0 of 3000 RPM gives 3000 RPM.
    const Case cases[] = {
        {CommandMode::Voltage, -0.5f, &MotorModel::VoltageTarget, -12.0f},
        {CommandMode::Current, 0.25f, &MotorModel::CurrentTarget, 0.75f},
        {CommandMode::Velocity, 1.0f, &MotorModel::VelocityTarget, 3000.0f},
    };
    for (const Case& c : cases) {
        MotorModel motor(*FindModel(102));
        InputCommand command;
        command.mode = c.mode;
        command.fraction = c.fraction;
        motor.FollowInput(command, m_settings);
        EXPECT_FLOAT_EQ((motor.*c.target)(), c.expected);
        // Following an input sets kInputCommand and clears kSerialCommand; ReleaseInput zeroes the
        // target and turns both bits back.
        EXPECT_EQ(motor.Status() & (status::kInputCommand | status::kSerialCommand),
                  status::kInputCommand);
        motor.ReleaseInput();
        EXPECT_FLOAT_EQ((motor.*c.target)(), 0.0f) << "a released motor stops";
        EXPECT_EQ(motor.Status() & (status::kInputCommand | status::kSerialCommand),
                  status::kSerialCommand);
    }
    InputCommand position;
    position.mode = CommandMode::Position;
    position.fraction = 0.5f; // three quarters of -100000 .. 100000
    m_motor.FollowInput(position, m_settings);
    // The fraction -1..1 maps onto -100000..100000: (0.5 + 1) / 2 = 0.75 of the 200000 span lies
    // 150000 above -100000, which is 50000.
    EXPECT_EQ(m_motor.PositionTarget(), 50000);
}

TEST_F(MotorModelTest, AStopUnderInputCommandHoldsUntilTheInputIsCentred) {
    InputCommand command;
    command.mode = CommandMode::Velocity;
    command.fraction = 0.2f;
    ASSERT_TRUE(m_motor.PowerOn());
    m_motor.FollowInput(command, m_settings);
    Run(1.0);
    ASSERT_NEAR(m_motor.Velocity(), 600.0f, 1.0f);
    m_motor.QuickStop();
    // FollowInput is called before every step, as an input poll would be. With the input still at
    // 20 %, the quick stop must keep the motor at zero.
    for (int step = 0; step < 300; ++step) {
        m_motor.FollowInput(command, m_settings);
        m_motor.Step(0.001, m_settings, m_inputs);
    }
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f) << "the input still at 20 % does not undo the stop";
    // One call with centred set ends the hold, so the following polls at 20 % drive the motor
    // again, to above 100 RPM after 0.3 s.
    command.fraction = 0.0f;
    command.centred = true;
    m_motor.FollowInput(command, m_settings);
    command.fraction = 0.2f;
    command.centred = false;
    for (int step = 0; step < 300; ++step) {
        m_motor.FollowInput(command, m_settings);
        m_motor.Step(0.001, m_settings, m_inputs);
    }
    EXPECT_GT(m_motor.Velocity(), 100.0f) << "after passing center the input drives again";
}

} // namespace
} // namespace kestrova::sim
