// The commands that point to the fix when something is wrong, and the small controller-wide
// commands (status, flash, reset), against the virtual controller.
#include "CliRun.h"
#include "FailureHints.h"

#include "TempDir.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

namespace kestrova::cli {
namespace {

using test::TempDir;

class ControllerCommandsTest : public ::testing::Test {
protected:
    // Two simulators: a serial controller with id 1, and a USB-CAN adapter with a controller of id
    // 2. The config is reused, so only the fields changed in between differ.
    void SetUp() override {
        sim::SimConfig config;
        config.controllers = {{1, 102}};
        std::string error;
        device = sim::VirtualDevice::Start(config, &error);
        ASSERT_TRUE(device) << error;
        config.controllers = {{2, 212}};
        config.adapter = true;
        adapter = sim::VirtualDevice::Start(config, &error);
        ASSERT_TRUE(adapter) << error;
    }

    // Options go in front in two steps, so the line reads --timeout 250 --port DEVICE and then the
    // arguments. onDevice is false for cases that name their own port.
    CliRun Run(std::vector<std::string> arguments, bool onDevice = true) {
        if (onDevice) {
            arguments.insert(arguments.begin(), {"--port", device->SlavePath()});
        }
        // A loaded machine can miss the usual 30 ms; the cases here are about the messages.
        arguments.insert(arguments.begin(), {"--timeout", "250"});
        return RunCommandLine(arguments);
    }

    TempDir dir;
    std::unique_ptr<sim::VirtualDevice> device;
    std::unique_ptr<sim::VirtualDevice> adapter;
};

struct ErrorCase {
    const char* what;
    std::vector<std::string> arguments; // after --port DEVICE unless they name their own port
    int status;
    std::vector<std::string> says; // every one of these in the single line on stderr
};

TEST_F(ControllerCommandsTest, ErrorsSayWhatToDoNext) {
    // A comment plus a line that holds no value, and 4096 bytes of 'x', give the config and
    // firmware cases files that open but are rejected by their content.
    const std::string notAConfig = (dir / "notes.cfg").string();
    TempDir::WriteFile(notAConfig, "# only a comment\nhello\n");
    const std::string notAnImage = (dir / "notes.bin").string();
    TempDir::WriteFile(notAnImage, std::string(4096, 'x'));
    const std::string port = device->SlavePath();
    const ErrorCase cases[] = {
        {"a per-motor object without its channel",
         {"get", "_velocity"},
         kExitUsage,
         {"_velocity (124) needs a channel after its name: channels 1 to 2 (the controller has "
          "2 motors), e.g. get _velocity 1"}},
        {"set without the channel",
         {"set", "_vc", "10"},
         kExitUsage,
         {"_velocity_command (112) needs a channel between its name and the value: channels 1 "
          "to 2 (the controller has 2 motors), e.g. set _velocity_command 1 VALUE"}},
        {"a motor the controller lacks",
         {"get", "_velocity", "3"},
         kExitFailed,
         {"error answer; channel 3 does not exist: it takes channels 1 to 2 (the controller has "
          "2 motors)"}},
        {"an input the controller lacks",
         {"get", "_di_function", "9"},
         kExitFailed,
         {"channel 9 does not exist: it takes channels 1 to 4 (the controller has 4 digital "
          "inputs)"}},
        {"a motor command to a missing motor",
         {"command", "3", "power-on"},
         kExitFailed,
         {"channel 3 does not exist", "2 motors"}},
        {"status of a missing motor", {"status", "3"}, kExitUsage, {"motor 3 does not exist"}},
        {"a wrong baud rate",
         {"--baud", "9600", "info"},
         kExitFailed,
         {"no answer; check the baud rate (--baud 9600)", "(--can)", "(--id 1)",
          "no other program reads " + port, "kestrova-cli scan"}},
        {"a wrong id", {"--id", "7", "get", "_vendor_id"}, kExitFailed, {"(--id 7)"}},
        {"a CAN channel without --can",
         {"--port", "slcan:" + port, "info"},
         kExitUsage,
         {"slcan:" + port +
          " is a CAN channel: add --can, with the --id of the controller on "
          "its bus"}},
        {"a wrong id behind an adapter",
         {"--port", adapter->SlavePath(), "--can", "--id", "9", "info"},
         kExitFailed,
         {"no answer; check the CAN bit rate (--can-bitrate 1000), the device id (--id 9)"}},
        {"a misspelt object", {"get", "_velocty", "1"}, kExitUsage, {"did you mean _velocity"}},
        {"a name far from any object",
         {"get", "_qqqqqqqqqqqq"},
         kExitUsage,
         {"unknown object _qqqqqqqqqqqq (a short or long name"}},
        {"a configuration file without a value line",
         {"config", "load", notAConfig},
         kExitFailed,
         {"config load: " + notAConfig + " holds no value line to write", "1 unreadable"}},
        {"a firmware update with a file that is no image",
         {"firmware", "update", notAnImage},
         kExitFailed,
         {notAnImage + ": no firmware information block"}},
    };
    for (const ErrorCase& c : cases) {
        // A case starting with --port keeps its own link. Every other case gets the plain
        // controller's port, the wrong-baud case included, which is why its hint can name that
        // port.
        const bool ownPort = c.arguments.front() == "--port";
        const CliRun run = Run(c.arguments, !ownPort);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        // Exactly one newline: each error stays a single line on stderr, however many hints it
        // carries.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        for (const std::string& text : c.says) {
            EXPECT_NE(run.err.find(text), std::string::npos) << c.what << ": " << run.err;
        }
    }
    // Nothing reached the controller's firmware or configuration on the way.
    EXPECT_FALSE(device->InBootLoader());
}

// A one-motor controller's range reads as one channel, in the singular.
TEST(ChannelRangeTest, NamesTheChannelsTheControllerHas) {
    struct Case {
        ChannelRange range;
        const char* text;
    };
    // The expected texts count last minus first plus one channels. 1 to 2 gives 2 and the plural.
    // 1 to 1 gives 1 with the noun made singular ("entries" to "entry"). 1 to 0 gives none.
    const Case cases[] = {
        {{1, 2, "motors"}, "channels 1 to 2 (the controller has 2 motors)"},
        {{1, 1, "motors"}, "channel 1 (the controller has 1 motor)"},
        {{1, 1, "entries"}, "channel 1 (the controller has 1 entry)"},
        {{1, 0, "pulse inputs"}, "no channel (the controller has no pulse inputs)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeRange(c.range), c.text);
    }
}

// A third simulator holds a single-motor controller of id 1. "status 2" must be a usage error
// whose hint is worded in the singular.
TEST_F(ControllerCommandsTest, OneMotorControllerIsNamedInTheSingular) {
    sim::SimConfig config;
    config.controllers = {{1, 1301}};
    std::string error;
    const auto single = sim::VirtualDevice::Start(config, &error);
    ASSERT_TRUE(single) << error;
    const CliRun status = Run({"--port", single->SlavePath(), "status", "2"}, false);
    EXPECT_EQ(status.status, kExitUsage);
    EXPECT_NE(status.err.find("motor 2 does not exist: channel 1 (the controller has 1 motor)\n"),
              std::string::npos)
        << status.err;
}

// The name a saved configuration file shows, without the leading "_", reaches the object.
TEST_F(ControllerCommandsTest, LongNamesWorkWithoutTheirUnderscore) {
    // Set echoes the value written, and the simulator is read directly to prove it reached
    // controller 1, channel 1.
    const CliRun set = Run({"set", "velocity_command", "1", "250"});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    EXPECT_EQ(set.out, "250\n");
    EXPECT_EQ(device->GetFloat(1, obj::kVelocityCommand, 1), 250.0f);
    EXPECT_EQ(Run({"get", "max_velocity", "2"}).status, kExitOk);
    // A short name is not a long one: "vc" without "_" stays unknown.
    EXPECT_EQ(Run({"get", "vc", "1"}).status, kExitUsage);
}

TEST_F(ControllerCommandsTest, StatusNamesTheLampsOfEveryMotor) {
    const CliRun on = Run({"command", "1", "power-on"});
    ASSERT_EQ(on.status, kExitOk) << on.err;
    EXPECT_EQ(on.out, "power-on sent to motor 1 of device 1 on " + device->SlavePath() + "\n");
    // Motor 2's fault word is put straight into the simulator, without the CLI, so status must
    // read it back.
    ASSERT_TRUE(device->SetInt(1, obj::kFault, 2, 0x09));

    const CliRun all = Run({"status"});
    ASSERT_EQ(all.status, kExitOk) << all.err;
    std::istringstream lines(all.out);
    std::string line;
    std::vector<std::string> got;
    while (std::getline(lines, line)) {
        got.push_back(line);
    }
    // Each motor gives a status line and then a fault line, so two motors make four lines. The
    // fault word shows as four hex digits followed by its names.
    ASSERT_EQ(got.size(), 4u) << all.out;
    EXPECT_TRUE(got[0].starts_with("motor 1 status ")) << got[0];
    EXPECT_NE(got[0].find(": Motor Power ON"), std::string::npos) << got[0];
    EXPECT_EQ(got[1], "motor 1 fault 0000: none");
    EXPECT_EQ(got[2].find("Motor Power ON"), std::string::npos) << got[2];
    EXPECT_EQ(got[3], "motor 2 fault 0009: Overcurrent, Overheat");

    // Asking for one motor must give exactly motor 2's two lines from the full listing.
    const CliRun one = Run({"status", "2"});
    ASSERT_EQ(one.status, kExitOk) << one.err;
    EXPECT_EQ(one.out, got[2] + "\n" + got[3] + "\n");
}

TEST_F(ControllerCommandsTest, FlashStoresRestoresAndResets) {
    // Reads channel 1 of controller 1 straight from the simulator, bypassing the CLI, as an
    // optional float.
    const auto maxVelocity = [&] { return device->GetFloat(1, 153, 1); };
    const std::optional<float> factory = maxVelocity();
    ASSERT_TRUE(factory);
    ASSERT_EQ(Run({"set", "_max_velocity", "1", "1234"}).status, kExitOk);
    const CliRun save = Run({"flash", "save"});
    ASSERT_EQ(save.status, kExitOk) << save.err;
    EXPECT_EQ(save.out, "configuration saved to flash (device 1 on " + device->SlavePath() + ")\n");
    // Overwriting after the save proves that load brings back the flash copy instead of keeping
    // the current value.
    ASSERT_EQ(Run({"set", "_max_velocity", "1", "999"}).status, kExitOk);

    ASSERT_EQ(Run({"flash", "load"}).status, kExitOk);
    EXPECT_EQ(maxVelocity(), 1234.0f);
    // defaults must restore the value read before any change was made.
    ASSERT_EQ(Run({"flash", "defaults"}).status, kExitOk);
    EXPECT_EQ(maxVelocity(), factory);

    const CliRun reset = Run({"reset"});
    EXPECT_EQ(reset.status, kExitOk) << reset.err;
    EXPECT_EQ(reset.out, "reset sent to device 1 on " + device->SlavePath() + "\n");
    // An unknown flash action and an extra argument to reset are both usage errors.
    EXPECT_EQ(Run({"flash", "erase"}).status, kExitUsage);
    EXPECT_EQ(Run({"reset", "now"}).status, kExitUsage);
}

} // namespace
} // namespace kestrova::cli
