// kestrova-cli config save/load against the virtual controller, in-process.
#include "CliRun.h"
#include "TempDir.h"
#include "VirtualDevice.h"

#include <gtest/gtest.h>

namespace kestrova::cli {
namespace {

class ConfigCommandsTest : public ::testing::Test {
protected:
    // One controller, id 1 with product id 202. ASSERT_NE works here because SetUp returns void,
    // and a failed start ends the test before m_device is used.
    void SetUp() override {
        sim::SimConfig config;
        config.controllers = {{1, 202}};
        std::string error;
        m_device = sim::VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
    }

    // Prepends --port and --id to the command; no --timeout is given, so the command line's own
    // default applies.
    CliRun Run(std::vector<std::string> command, int deviceId = 1) {
        std::vector<std::string> arguments = {"--port", m_device->SlavePath(), "--id",
                                              std::to_string(deviceId)};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return RunCommandLine(arguments);
    }

    std::string File(const char* name) const { return (m_directory / name).string(); }

    std::unique_ptr<sim::VirtualDevice> m_device;
    test::TempDir m_directory;
};

TEST_F(ConfigCommandsTest, SaveThenLoadRestoresTheSettings) {
    // Both values are exact in binary, 0.25 included, so the float read back after the load can be
    // compared with EXPECT_EQ.
    ASSERT_TRUE(m_device->SetInt(1, 56, 32, -7));
    ASSERT_TRUE(m_device->SetFloat(1, 181, 2, 0.25f));
    const CliRun save = Run({"config", "save", File("a.cfg")});
    ASSERT_EQ(save.status, kExitOk) << save.err;
    EXPECT_NE(save.out.find("a.cfg"), std::string::npos);
    const std::string text = test::TempDir::ReadFile(File("a.cfg"));
    // rfind at position 0 matches only at the start, so this checks that the file opens with the
    // two header lines; the saved time itself is not checked.
    EXPECT_EQ(text.rfind("# Kestrova Version 1.10 (2014/01/29)\r\n# Saved date time: ", 0), 0u);
    EXPECT_NE(text.find("I, 56,32 = -7         \t# user_value\r\n"), std::string::npos);

    // Overwrites both values before the load, so reading -7 and 0.25 afterwards proves the load
    // wrote them.
    ASSERT_TRUE(m_device->SetInt(1, 56, 32, 100));
    ASSERT_TRUE(m_device->SetFloat(1, 181, 2, 3.0f));
    const CliRun load = Run({"config", "load", File("a.cfg")});
    ASSERT_EQ(load.status, kExitOk) << load.err;
    EXPECT_EQ(m_device->GetInt(1, 56, 32), -7);
    EXPECT_EQ(m_device->GetFloat(1, 181, 2), 0.25f);
}

TEST_F(ConfigCommandsTest, RefusedWritesMakeTheLoadFail) {
    // Four lines, one holding "---" instead of a number. The expected counts are two writes, one
    // of them refused, and one skipped line.
    test::TempDir::WriteFile(File("bad.cfg"),
                             "I,32,0 = 9\r\nI,56,1 = 5\r\nI,1,0 = 3\r\nI,56,2 = ---\r\n");
    const CliRun load = Run({"config", "load", File("bad.cfg")});
    EXPECT_EQ(load.status, kExitFailed);
    EXPECT_NE(load.err.find("1 of 2 writes failed"), std::string::npos) << load.err;
    EXPECT_NE(load.out.find("1 line skipped"), std::string::npos) << load.out;
    // A refused write fails the run but does not undo the write that was taken.
    EXPECT_EQ(m_device->GetInt(1, 56, 1), 5);
}

// `command` may hold "FILE", replaced by the temporary directory before the run. `message` need
// only appear somewhere in standard error.
struct FailureCase {
    std::vector<std::string> command;
    int deviceId;
    int status;
    const char* message;
};

class ConfigCommandsFailureTest : public ConfigCommandsTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConfigCommandsFailureTest, SaysWhatWentWrong) {
    const FailureCase& c = GetParam();
    std::vector<std::string> command = c.command;
    for (std::string& word : command) {
        if (word.find("FILE") != std::string::npos) {
            // Only the first "FILE" in each word is replaced; no case has more than one.
            word.replace(word.find("FILE"), 4, m_directory.Path().string());
        }
    }
    // Empties the simulator's request log, so Requests() holds only this run's traffic.
    m_device->ClearRequests();
    const CliRun run = Run(command, c.deviceId);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Usage errors must be caught before the port is used at all.
    if (c.status == kExitUsage) {
        EXPECT_TRUE(m_device->Requests().empty()) << "usage errors do not touch the port";
    }
}

// Device 9 is not on the simulated line, so the save fails while identifying it. "FILE/no/dir.cfg"
// names a directory that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Errors, ConfigCommandsFailureTest,
    ::testing::Values(
        FailureCase{{"config"}, 1, kExitUsage, "usage:"},
        FailureCase{{"config", "save"}, 1, kExitUsage, "usage:"},
        FailureCase{{"config", "copy", "FILE/x.cfg"}, 1, kExitUsage, "usage:"},
        FailureCase{{"config", "save", "FILE/x.cfg", "extra"}, 1, kExitUsage, "usage:"},
        FailureCase{{"config", "load", "FILE/missing.cfg"}, 1, kExitFailed, "cannot open"},
        FailureCase{{"config", "save", "FILE/no/dir.cfg"}, 1, kExitFailed, "cannot create"},
        FailureCase{{"config", "save", "FILE/x.cfg"}, 9, kExitFailed, "identify device 9"}));

} // namespace
} // namespace kestrova::cli
