/*
 * Tests the monitor command, which reads a list of objects once per round at a set rate and writes
 * CSV to stdout: a header of time_ms and NAME:SUB columns, then one row per round. RunOn puts
 * --port in front of a command line, and CsvRows splits the output back into fields. The cases run
 * against the virtual controller, against a scripted pseudo-terminal peer that stops answering,
 * and against simulators removed mid-run, where monitor and script vars --watch must both end with
 * one error line.
 */
#include "CliRun.h"

#include "PtyPeer.h"
#include "SerialResponder.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::cli {
namespace {

CliRun RunOn(const std::string& port, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", port});
    return RunCommandLine(arguments);
}

// Splits on every comma with no quoting and keeps a trailing empty field: "30," gives "30" and "",
// which is how a lost value shows.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t comma = line.find(','); comma != std::string::npos;
             comma = line.find(',', start)) {
            fields.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

class MonitorCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        device = sim::VirtualDevice::Start(sim::SimConfig{}, &error);
        ASSERT_NE(device, nullptr) << error;
    }
    CliRun Monitor(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "monitor");
        return RunOn(device->SlavePath(), arguments);
    }

    std::unique_ptr<sim::VirtualDevice> device;
};

TEST_F(MonitorCommandTest, PrintsAHeaderAndOneLinePerRoundInTheObjectsForms) {
    ASSERT_TRUE(device->SetInt(1, obj::kDoAllValues, 0, 2));
    // _bv without a sub-index becomes column :0, and 124:1 is given by index, so the header must
    // show long names for both forms.
    const CliRun run = Monitor({"_bv", "124:1", "_do_all_values", "--rate", "50", "--count", "5"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const auto rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 6u) << run.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time_ms", "_battery_voltage:0", "_velocity:1",
                                                 "_do_all_values:0"}));
    int lastTime = -1;
    for (size_t row = 1; row < rows.size(); ++row) {
        ASSERT_EQ(rows[row].size(), 4u);
        const int time = std::stoi(rows[row][0]);
        EXPECT_GT(time, lastTime);
        lastTime = time;
        EXPECT_GT(std::stof(rows[row][1]), 10.0f) << "the supply, as a float";
        EXPECT_EQ(rows[row][2], "0");
        EXPECT_EQ(rows[row][3], "2") << "an integer object, as an integer";
    }
    // Five rounds at 50 Hz are four 20 ms periods, 80 ms in all; the bound of 79 leaves a
    // millisecond for rounding.
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_GE(lastTime, 79) << "five rounds at 50 Hz span four periods";
}

TEST_F(MonitorCommandTest, WrongArgumentsAreUsageErrors) {
    // Each wrong line must give exactly its message on stderr and nothing on stdout. --rate is
    // accepted both as --rate=VALUE and as a separate word.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "kestrova-cli: usage: monitor OBJECT[:SUB]... [--rate HZ] [--count N]\n"},
        {{"_nothing"},
         "kestrova-cli: monitor: unknown object _nothing (a short or long name such as _vc or "
         "_velocity_command, or a decimal index)\n"},
        {{"_v:256"}, "kestrova-cli: monitor: sub-index must be 0 to 255, not '256'\n"},
        {{"_v:"}, "kestrova-cli: monitor: sub-index must be 0 to 255, not ''\n"},
        {{"_command:1"}, "kestrova-cli: monitor: _command (101) is write-only\n"},
        {{"_v:1", "--every", "2"}, "kestrova-cli: monitor: unknown option --every\n"},
        {{"_v:1", "--count", "0"},
         "kestrova-cli: monitor: option --count needs a whole number of rounds from 1, not '0'\n"},
        {{"_v:1", "--rate=2000"},
         "kestrova-cli: monitor: option --rate needs samples per second "
         "from 0.01 to 1000, not '2000'\n"},
        {{"_v:1", "--rate"}, "kestrova-cli: monitor: option --rate needs a value\n"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const CliRun run = Monitor(arguments);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
    }
}

// Nothing is recorded when a column could never be read; the user learns the channels there are.
TEST_F(MonitorCommandTest, AnObjectThatCannotBeReadAtAllEndsTheMonitor) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // A sub-index the controller rejects fails the run with not even a header printed. A
    // per-channel object given without a sub-index is a usage error instead.
    const Case cases[] = {
        {{"_bv", "_v:3", "--count", "3"},
         kExitFailed,
         "kestrova-cli: reading _velocity (124) sub-index 3 of device 1 on " + device->SlavePath() +
             ": error answer; channel 3 does not exist: it takes channels 1 to 2 (the controller "
             "has 2 motors)\n"},
        {{"_bv", "_v", "--count", "3"},
         kExitUsage,
         "kestrova-cli: monitor: _velocity (124) needs a channel after its name: channels 1 to 2 "
         "(the controller has 2 motors), e.g. monitor _velocity:1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CliRun run = Monitor(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(MonitorLostFramesTest, AFrameLostLaterLeavesItsFieldEmpty) {
    std::atomic<int> answered = 0;
    // The peer answers the first two requests with 24.5 and then stays silent. The counter is
    // atomic, since the callback may run off the test thread.
    test::PtyPeer peer(test::SerialRequests([&answered](uint8_t, const ObjectMessage& request) {
        if (answered++ >= 2) {
            return test::PtyPeer::Answer{};
        }
        return test::AtOnce(
            test::ValueAnswer(1, request, kProtoFloat, EncodeValue(kProtoFloat, 24.5f)));
    }));
    ASSERT_TRUE(peer.IsReady());
    // A 10 ms time-out lets the silent third round give up quickly. The run still succeeds and
    // writes that row with an empty field.
    const CliRun run = RunOn(
        peer.SlavePath(), {"--timeout", "10", "monitor", "_bv", "--rate", "100", "--count", "3"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto rows = CsvRows(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    EXPECT_EQ(rows[1][1], "24.5");
    EXPECT_EQ(rows[2][1], "24.5");
    EXPECT_EQ(rows[3][1], "") << "still a row, with the field empty";
}

// A device unplugged while values are recorded: the rows taken stay, and the command ends with
// the port's one line instead of writing empty rows until its count is done. Behind a CAN
// adapter the line says the same of the adapter's port.
TEST(WatchingCommandsTest, EndWhenThePortFails) {
    test::TempDir dir;
    const std::string script = (dir / "vars.scr").string();
    test::TempDir::WriteFile(script, "a = 1; b = 2;\n");
    // Both commands are set for 100 rounds at 50 Hz, about two seconds, so the unplug at 300 ms
    // falls well inside the run.
    const std::vector<std::vector<std::string>> commands = {
        {"monitor", "_bv", "--rate", "50", "--count", "100"},
        {"script", "vars", script, "--watch", "--rate", "50", "--count", "100"},
    };
    struct Link {
        const char* name;
        bool adapter;
        bool slcan;
    };
    const Link links[] = {{"serial line", false, false},
                          {"USB-CAN adapter", true, false},
                          {"serial-line CAN adapter", false, true}};
    for (const Link& link : links) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(link.name) + ": " + command.front());
            sim::SimConfig config;
            config.adapter = link.adapter;
            config.slcan = link.slcan;
            std::string error;
            std::unique_ptr<sim::VirtualDevice> device = sim::VirtualDevice::Start(config, &error);
            ASSERT_NE(device, nullptr) << error;
            // A serial-line CAN adapter is named with the slcan: prefix, and the error must name
            // the port in that same form.
            const std::string port = (link.slcan ? "slcan:" : "") + device->SlavePath();
            std::vector<std::string> linkOptions = {"--port", port};
            if (link.adapter || link.slcan) {
                linkOptions.push_back("--can");
            }
            std::vector<std::string> download = linkOptions;
            download.insert(download.end(), {"script", "download", script});
            // Each fresh simulator gets the script downloaded before the watching command runs.
            ASSERT_EQ(RunCommandLine(download).status, kExitOk);
            // Resets the simulator's only owner after 300 ms, which the CLI must report as a
            // disconnected device. The join comes after the run, so the pointer is gone before the
            // next loop.
            std::thread unplug([&device] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                device.reset();
            });
            std::vector<std::string> arguments = linkOptions;
            arguments.insert(arguments.end(), command.begin(), command.end());
            const CliRun run = RunCommandLine(arguments);
            unplug.join();
            EXPECT_EQ(run.status, kExitFailed) << run.out;
            // Counts lines, the header included; at 50 Hz, 300 ms leaves room for well over two
            // rows.
            EXPECT_GE(CsvRows(run.out).size(), 3u) << "the rows taken before stay: " << run.out;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find("of device 1 on " + port), std::string::npos) << run.err;
            EXPECT_TRUE(run.err.ends_with(" (the device was disconnected)\n")) << run.err;
        }
    }
}

} // namespace
} // namespace kestrova::cli
