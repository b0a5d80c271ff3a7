#include "MotorModel.h"

#include "SimObjects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::sim {
namespace {

class MotorModelTest : public ::testing::Test {
protected:
    void Run(double seconds) {
        for (int step = 0; step < static_cast<int>(std::lround(seconds * 1000)); ++step) {
            m_motor.Step(0.001, m_settings, m_inputs);
        }
    }
    void RunAtSpeed(float rpm) {
        ASSERT_TRUE(m_motor.PowerOn());
        m_motor.CommandVelocity(rpm, m_settings);
        Run(std::fabs(rpm) / m_settings.acceleration + 0.05);
    }

    MotorSettings m_settings; // 3000 RPM, 1000 RPM/s both ways, 1000 lines
    MotorInputs m_inputs;
    MotorModel m_motor{*FindModel(102)};
};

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
    m_motor.CommandVelocity(600.0f, m_settings);
    Run(0.3);
    EXPECT_NEAR(m_motor.Velocity(), 300.0f, 2.0f);
    Run(0.5);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 600.0f);
    // 0.6 s ramp (3 rev) + 0.2 s at 10 rev/s (2 rev) = 5 revolutions of 4 x 1000 counts.
    EXPECT_NEAR(m_motor.Position(), 20000, 100);
    const int32_t status = m_motor.Status();
    EXPECT_EQ(status & 0xFF, status::kPowerOn | status::kMoving | status::kVelocityControl);
    EXPECT_TRUE(status & status::kSerialCommand);
    EXPECT_GT(m_motor.Current(), 0.0f) << "a turning motor draws current";
    EXPECT_GT(m_motor.Voltage(), 0.0f);
}

TEST_F(MotorModelTest, QuickStopIsMuchShorterThanSlowdownStop) {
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
    m_motor.CommandPosition(-30000, m_settings);
    Run(5.0);
    EXPECT_EQ(m_motor.Position(), -30000);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_EQ(m_motor.Status() & status::kPositionControl, status::kPositionControl);
}

TEST_F(MotorModelTest, FaultTripsThePowerStageUntilCleared) {
    RunAtSpeed(500.0f);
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
        EXPECT_EQ(motor.IsPowered(), c.expectedFault == 0);
    }
}

TEST_F(MotorModelTest, TemperatureFollowsTheLoad) {
    ASSERT_TRUE(m_motor.PowerOn());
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
    m_inputs.forwardLimit = true;
    ASSERT_TRUE(m_motor.PowerOn());
    m_motor.CommandVelocity(500.0f, m_settings);
    Run(0.5);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
    EXPECT_TRUE(m_motor.Status() & status::kLimitExceeded);
    m_motor.CommandVelocity(-500.0f, m_settings);
    Run(0.5);
    EXPECT_LT(m_motor.Velocity(), -400.0f) << "backing off the limit is allowed";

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
    m_motor.PowerOff();
    Run(0.01);
    EXPECT_FLOAT_EQ(m_motor.Current(), 0.0f);
    EXPECT_FLOAT_EQ(m_motor.Voltage(), 0.0f);
    EXPECT_GT(m_motor.Velocity(), 0.0f);
    Run(1.0);
    EXPECT_FLOAT_EQ(m_motor.Velocity(), 0.0f);
}

TEST_F(MotorModelTest, BrushlessMotorsCountHallEdgesBrushedDoNot) {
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

} // namespace
} // namespace kestrova::sim
