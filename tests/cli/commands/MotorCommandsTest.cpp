/*
 * Drives the CLI's motor commands against one simulated controller at device id 1 and checks both
 * the exit status and the exact object writes that controller recorded. RunOnDevice puts the
 * virtual device's port in front of the arguments. Writes turns the device's request log into
 * (index, sub-index, value) triples, so each test either empties that shared log before a run or
 * reads it afterwards.
 */
#include "CliRun.h"

#include "PtyPeer.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace kestrova::cli {
namespace {

using Write = std::tuple<int, int, int32_t>; // index, sub-index, value

// A one-motor controller (product 101) on a virtual line.
class MotorCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SimConfig config;
        config.controllers = {{1, 101}};
        std::string error;
        device = sim::VirtualDevice::Start(config, &error);
        ASSERT_NE(device, nullptr) << error;
    }

    CliRun RunOnDevice(std::vector<std::string> arguments) {
        // Link options must come before the command, so the port goes at the very front.
        arguments.insert(arguments.begin(), {"--port", device->SlavePath()});
        return RunCommandLine(arguments);
    }

    std::vector<Write> Writes() const {
        std::vector<Write> writes;
        // Only writes are kept; each value is decoded with the type carried in its command byte
        // and read as a 32-bit integer so the triples compare directly.
        for (const sim::RequestRecord& record : device->Requests()) {
            if (record.IsWrite()) {
                writes.emplace_back(
                    record.request.index, record.request.subIndex,
                    DecodeValue(TypeCodeOf(record.request.command), record.request.value)
                        .AsInt32());
            }
        }
        return writes;
    }

    std::unique_ptr<sim::VirtualDevice> device;
};

TEST_F(MotorCommandsTest, EachActionWritesItsCommandCode) {
    const std::pair<std::string, int32_t> cases[] = {{"power-on", 1},
                                                     {"clear-fault", 2},
                                                     {"slowdown-stop", 6},
                                                     {"quick-stop", 7},
                                                     {"power-off", 0}};
    for (const auto& [action, code] : cases) {
        // The request log accumulates across runs, so it is emptied before each action to see only
        // that action's write.
        device->ClearRequests();
        const CliRun run = RunOnDevice({"command", "1", action});
        EXPECT_EQ(run.status, kExitOk) << action << ": " << run.err;
        // Each action is a single write to the command object at the motor's sub-index, e.g.
        // quick-stop on motor 1 writes 7 to sub-index 1.
        EXPECT_EQ(Writes(), (std::vector<Write>{{obj::kCommand, 1, code}})) << action;
    }
}

TEST_F(MotorCommandsTest, CommandErrors) {
    // Motor 0, an unknown action and a missing action are all refused on the arguments alone, as
    // the empty write log below confirms.
    EXPECT_EQ(RunOnDevice({"command", "0", "power-on"}).status, kExitUsage);
    EXPECT_EQ(RunOnDevice({"command", "1", "jump"}).status, kExitUsage);
    EXPECT_EQ(RunOnDevice({"command", "1"}).status, kExitUsage);
    EXPECT_TRUE(Writes().empty());

    // Motor 2 passes the argument check, but the one-motor controller answers with an error, so
    // the run fails and names the action, motor, device and port.
    const CliRun refused = RunOnDevice({"command", "2", "power-on"});
    EXPECT_EQ(refused.status, kExitFailed);
    EXPECT_NE(refused.err.find("power-on on motor 2 of device 1 on " + device->SlavePath() +
                               ": error answer"),
              std::string::npos)
        << refused.err;
}

TEST_F(MotorCommandsTest, EmergencyStopSendsEveryWriteOfTheSequence) {
    const CliRun run = RunOnDevice({"estop"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // Only 3 of the 5 writes are acknowledged, yet the run still exits successfully.
    EXPECT_EQ(run.out, "emergency stop sent: 3 of 5 writes acknowledged\n");
    const std::vector<Write> expected = {
        {7, 0, 9}, {101, 1, 7}, {101, 2, 7}, {101, 1, 0}, {101, 2, 0}};
    EXPECT_EQ(Writes(), expected);
}

TEST(EmergencyStopCommandTest, NoAnswerAtAllFails) {
    // Unlike the partial acknowledgement above, a line where nothing answers at all makes estop
    // fail.
    test::PtyPeer silent;
    ASSERT_TRUE(silent.IsReady());
    const CliRun run = RunCommandLine({"--port", silent.SlavePath(), "estop"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("emergency stop of device 1 on " + silent.SlavePath() + ": no answer"),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace kestrova::cli
