/*
 * Builds a bus of two controllers of product 102, with or without the CAN adapter. It loads a
 * compiled script into controller 1 through object writes, advances the bus and reads the script's
 * variables back. The script reads and writes controller 2, itself and a missing controller 3.
 * Each test must call Start before anything else, because m_bus is empty until then.
 */
#include "ControllerBus.h"

#include "CompiledTestScript.h"
#include "script/ScriptDownload.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

WireValue Integer(int32_t value) {
    WireValue wire;
    wire.integer = value;
    return wire;
}

// Controllers 1 and 2 on one line; controller 1 runs a script that reaches controller 2.
class ControllerBusTest : public ::testing::Test {
protected:
    void Start(bool onCanBus) {
        SimConfig config;
        config.controllers = {{1, 102}, {2, 102}};
        config.adapter = onCanBus;
        m_bus = std::make_unique<ControllerBus>(config, m_flash, nullptr);
    }
    VirtualController& Controller(int id) { return *m_bus->FindByDeviceId(id); }
    void RunOnFirst(const test::CompiledTestScript& script) {
        VirtualController& first = Controller(1);
        const auto size = static_cast<int32_t>(script.image.size());
        ASSERT_TRUE(first.Poke(obj::kScriptSize, 0, Integer(size)));
        // Mirrors a script download: the size first, then every image word to kScriptCode, then
        // the accept and run commands.
        for (size_t k = 0; k < DownloadWordCount(size); ++k) {
            const auto word = static_cast<int32_t>(ImageWord(script.image, k));
            ASSERT_TRUE(first.Poke(obj::kScriptCode, 0, Integer(word)));
        }
        ASSERT_TRUE(first.Poke(obj::kSystemCommand, 0, Integer(syscmd::kAcceptScript)));
        ASSERT_TRUE(first.Poke(obj::kSystemCommand, 0, Integer(syscmd::kRunScript)));
        m_bus->Advance(0.05);
    }
    float Variable(const test::CompiledTestScript& script, const char* name) {
        return Controller(1).Peek(obj::kScriptVariable, script.SubIndexOf(name)).value().AsFloat();
    }

    FlashMemory m_flash;
    std::unique_ptr<ControllerBus> m_bus;
    // pid reads controller 2's product id, own reads the controller's own id and ok writes 250 to
    // controller 2's velocity command, sub-index 1. refused tries to write a product id, and
    // absent reads controller 3, which does not exist.
    const test::CompiledTestScript m_script = test::CompileTestScript(
        "pid = getrv(2, _pid, 0); own = getrv(1, _id, 0); ok = setrv(2, _vc, 1, 250);\n"
        "refused = setrv(2, _pid, 0, 7); absent = getrv(3, _pid, 0);");
};

TEST_F(ControllerBusTest, ScriptsReachOtherControllersOnTheCanBus) {
    Start(true);
    RunOnFirst(m_script);
    EXPECT_EQ(Variable(m_script, "pid"), 102.0f);
    EXPECT_EQ(Variable(m_script, "own"), 1.0f);
    EXPECT_EQ(Variable(m_script, "ok"), 1.0f);
    EXPECT_EQ(Controller(2).Peek(obj::kVelocityCommand, 1)->AsFloat(), 250.0f);
    // Controller 1 keeps 0, so the write went only to controller 2.
    EXPECT_EQ(Controller(1).Peek(obj::kVelocityCommand, 1)->AsFloat(), 0.0f);
    EXPECT_EQ(Variable(m_script, "refused"), 0.0f) << "the line's access rules hold on CAN";
    EXPECT_EQ(Variable(m_script, "absent"), 0.0f);
}

TEST_F(ControllerBusTest, WithoutACanBusOtherControllersAnswerZero) {
    Start(false);
    RunOnFirst(m_script);
    EXPECT_EQ(Variable(m_script, "pid"), 0.0f);
    EXPECT_EQ(Variable(m_script, "own"), 1.0f) << "a controller still reaches itself";
    EXPECT_EQ(Variable(m_script, "ok"), 0.0f);
    EXPECT_EQ(Controller(2).Peek(obj::kVelocityCommand, 1)->AsFloat(), 0.0f);
}

} // namespace
} // namespace kestrova::sim
