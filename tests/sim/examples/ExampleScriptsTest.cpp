// The scripts in examples/ compile and do what their comments say on a virtual controller.
#include "VirtualController.h"

#include "CompiledTestScript.h"
#include "SimObjects.h"
#include "TempDir.h"
#include "script/ScriptDownload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestrova::sim {
namespace {

// Wraps an int32 in a WireValue with only its integer member set, the form Poke takes here.
WireValue Integer(int32_t value) {
    WireValue wire;
    wire.integer = value;
    return wire;
}

class ExampleScriptsTest : public ::testing::Test {
protected:
    // Compiles examples/NAME and runs it on controller 1 (model 102: two motors).
    void Run(const std::string& name) {
        // An empty read is taken to mean the example file is missing.
        const std::string source =
            test::TempDir::ReadFile(std::string(KESTROVA_SOURCE_DIR) + "/examples/" + name);
        ASSERT_FALSE(source.empty()) << "examples/" << name << " is missing";
        m_script = test::CompileTestScript(source);
        const auto size = static_cast<int32_t>(m_script.image.size());
        // The same sequence as over the line (size, image words, accept, run), but written
        // straight into the controller with Poke. Each step must succeed.
        ASSERT_TRUE(m_controller.Poke(obj::kScriptSize, 0, Integer(size)));
        for (size_t k = 0; k < DownloadWordCount(size); ++k) {
            ASSERT_TRUE(m_controller.Poke(
                obj::kScriptCode, 0, Integer(static_cast<int32_t>(ImageWord(m_script.image, k)))));
        }
        ASSERT_TRUE(m_controller.Poke(obj::kSystemCommand, 0, Integer(syscmd::kAcceptScript)));
        ASSERT_TRUE(m_controller.Poke(obj::kSystemCommand, 0, Integer(syscmd::kRunScript)));
    }
    float Variable(const char* name) const {
        // The sub-index comes from the compiled script's own name lookup, so the test names
        // variables as the script does.
        return m_controller.Peek(obj::kScriptVariable, m_script.SubIndexOf(name))->AsFloat();
    }
    float Object(int index, int subIndex) const {
        return m_controller.Peek(index, subIndex)->AsFloat();
    }
    void ExpectStillRunning() {
        EXPECT_TRUE(m_controller.ScriptRunning());
        EXPECT_EQ(m_controller.Peek(obj::kSystemStatus, 0)->integer, kSystemScriptRunning);
    }

    // m_flash must stay declared before m_controller, which is built with a reference to it;
    // members are initialised in declaration order.
    FlashMemory m_flash;
    VirtualController m_controller{1, *FindModel(102), m_flash};
    test::CompiledTestScript m_script;
};

TEST_F(ExampleScriptsTest, RampVelocityRampsUpHoldsAndComesBack) {
    Run("ramp_velocity.scr");
    const float top = Object(objects::kMaxVelocity, 1);
    // Time moves only through Advance, so the checks fall at fixed points: at 0.5 the command is
    // near a quarter of top, and by 1.5 it holds at half.
    m_controller.Advance(0.5);
    EXPECT_NEAR(Object(obj::kVelocityCommand, 1), top / 4, top / 20) << "half-way up the ramp";
    m_controller.Advance(1.0);
    EXPECT_FLOAT_EQ(Object(obj::kVelocityCommand, 1), top / 2) << "holding";
    EXPECT_GT(Object(obj::kVelocity, 1), top / 4) << "the motor follows";
    // At 4.1 in total the command is back at zero with no cycle counted yet; one more step to 5.1
    // counts the first cycle.
    m_controller.Advance(2.6);
    EXPECT_GT(Variable("reached"), top / 4);
    EXPECT_FLOAT_EQ(Object(obj::kVelocityCommand, 1), 0.0f) << "ramped back down";
    EXPECT_EQ(Variable("cycles"), 0.0f) << "resting";
    m_controller.Advance(1.0);
    EXPECT_EQ(Variable("cycles"), 1.0f);
    ExpectStillRunning();
}

TEST_F(ExampleScriptsTest, BlinkOutputBlinksAndPausesOnTheInput) {
    Run("blink_output.scr");
    m_controller.Advance(0.1);
    // Output 1 is on at 0.1, off at 0.35, and by 2.05 four blinks are counted.
    EXPECT_EQ(Object(obj::kDoValue, 1), 1.0f);
    EXPECT_EQ(m_controller.Peek(obj::kDoAllValues, 0)->integer & 1, 1);
    m_controller.Advance(0.25);
    EXPECT_EQ(Object(obj::kDoValue, 1), 0.0f);
    m_controller.Advance(1.7);
    EXPECT_EQ(Variable("blinks"), 4.0f) << "two blinks a second";

    // Setting digital input 1 freezes the blink count, lets "paused" grow past 10 and keeps the
    // output off. Clearing it lets blinking resume.
    ASSERT_TRUE(m_controller.Poke(obj::kDiValue, 1, Integer(1)));
    m_controller.Advance(1.0);
    const float paused = Variable("blinks");
    m_controller.Advance(1.0);
    EXPECT_EQ(Variable("blinks"), paused);
    EXPECT_GT(Variable("paused"), 10.0f);
    EXPECT_EQ(Object(obj::kDoValue, 1), 0.0f);

    ASSERT_TRUE(m_controller.Poke(obj::kDiValue, 1, Integer(0)));
    m_controller.Advance(1.0);
    EXPECT_GT(Variable("blinks"), paused);
    ExpectStillRunning();
}

TEST_F(ExampleScriptsTest, FollowAnalogTurnsTheInputIntoASpeed) {
    Run("follow_analog.scr");
    const float top = Object(objects::kMaxVelocity, 1);
    struct Case {
        int32_t millivolts;
        float level;
    };
    // Centre 2500 mV, ends 0 and 5000 mV: the factory calibration.
    const Case cases[] = {{3750, 0.5f}, {0, -1.0f}, {2550, 0.0f}, {5000, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.millivolts);
        ASSERT_TRUE(m_controller.Poke(obj::kAiValue, 1, Integer(c.millivolts)));
        m_controller.Advance(0.05);
        EXPECT_NEAR(Variable("level"), c.level, 1e-5);
        // The velocity command must equal the level times motor 1's maximum velocity.
        EXPECT_NEAR(Object(obj::kVelocityCommand, 1), c.level * top, 1e-2);
    }
    ExpectStillRunning();
}

} // namespace
} // namespace kestrova::sim
