// kestrova-cli config diff and config load --verify against the virtual controller, in-process.
#include "CliRun.h"
#include "TempDir.h"
#include "VirtualDevice.h"

#include <gtest/gtest.h>

namespace kestrova::cli {
namespace {

class ConfigDiffCommandTest : public ::testing::Test {
protected:
    // Controller id 1 with product id 102.
    void SetUp() override {
        sim::SimConfig config;
        config.controllers = {{1, 102}};
        std::string error;
        m_device = sim::VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
    }

    // Every call runs under "config", so tests pass just the subcommand and its arguments.
    CliRun Run(std::vector<std::string> command, int deviceId = 1) {
        std::vector<std::string> arguments = {"--port", m_device->SlavePath(), "--id",
                                              std::to_string(deviceId), "config"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return RunCommandLine(arguments);
    }

    std::string File(const char* name) const { return (m_directory / name).string(); }

    std::unique_ptr<sim::VirtualDevice> m_device;
    test::TempDir m_directory;
};

TEST_F(ConfigDiffCommandTest, DiffListsOnlyTheValuesTheControllerHoldsOtherwise) {
    // Saving first gives a file that matches the controller exactly, so the diff must print
    // nothing and exit ok.
    ASSERT_EQ(Run({"save", File("g.cfg")}).status, kExitOk);
    const CliRun same = Run({"diff", File("g.cfg")});
    EXPECT_EQ(same.status, kExitOk) << same.err;
    EXPECT_EQ(same.out, "");

    ASSERT_TRUE(m_device->SetInt(1, 56, 9, 31));
    ASSERT_TRUE(m_device->SetFloat(1, 153, 2, 1234.5f));
    // After two changes, diff exits kExitFailed and prints one row per differing value: index,sub,
    // name, file value and controller value, separated by two spaces.
    const CliRun changed = Run({"diff", File("g.cfg")});
    EXPECT_EQ(changed.status, kExitFailed);
    EXPECT_NE(changed.out.find("56,9  _user_value  0  31\n"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("153,2  _max_velocity  "), std::string::npos) << changed.out;
    // The float row is checked in two pieces, so the file's column is left unchecked and only the
    // controller's 1234.5 is pinned.
    EXPECT_NE(changed.out.find("  1234.5\n"), std::string::npos) << changed.out;
}

TEST_F(ConfigDiffCommandTest, DiffComparesFloatsAsTheFileShowsThem) {
    // 0.1 is no float; the file's "0.1" and the controller's nearest float are the same value.
    ASSERT_TRUE(m_device->SetFloat(1, 181, 1, 0.1f));
    // Both rows say 0.1, but only 181,1 was set to 0.1f on the controller, so only 181,2 may be
    // listed.
    test::TempDir::WriteFile(File("f.cfg"), "F,181, 1 = 0.1\r\nF,181, 2 = 0.1\r\n");
    const CliRun run = Run({"diff", File("f.cfg")});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out.find("181,1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("181,2 "), std::string::npos) << run.out;
}

TEST_F(ConfigDiffCommandTest, VerifyNamesLimitedAndRefusedValues) {
    // Three writes: 40000 at 153,1 reads back as 30000, 9 at 32,0 gets an error answer, and 5 at
    // 56,1 is taken.
    test::TempDir::WriteFile(File("w.cfg"), "F,153, 1 = 40000\r\nI, 32, 0 = 9\r\nI, 56, 1 = 5\r\n");
    const CliRun run = Run({"load", File("w.cfg"), "--verify"});
    EXPECT_EQ(run.status, kExitFailed);
    // The limited value counts as written, giving "2 of 3". The refused value shows "---" as the
    // controller's value, and the accepted value gets no row.
    EXPECT_EQ(run.out, "wrote 2 of 3 values from " + File("w.cfg") +
                           "\n153,1  _max_velocity  40000  30000  limited\n"
                           "32,0  _pwm_frequency  9  ---  refused (error answer)\n");
    // Both the limited and the refused value count as not taken as written.
    EXPECT_NE(run.err.find("2 of 3 values were not taken as written"), std::string::npos);
    EXPECT_EQ(m_device->GetInt(1, 56, 1), 5);
}

TEST_F(ConfigDiffCommandTest, VerifyOfAcceptedValuesSucceeds) {
    test::TempDir::WriteFile(File("ok.cfg"), "I, 56, 1 = 5\r\nF,153, 1 = 2000\r\n");
    // This run and the next differ only in where --verify stands.
    const CliRun run = Run({"--verify", "load", File("ok.cfg")});
    // "--verify" before "load" is not the form; it is a usage error of config.
    EXPECT_EQ(run.status, kExitUsage);
    // --verify is accepted between load and the file, as well as after the file as in the test
    // above.
    const CliRun verified = Run({"load", "--verify", File("ok.cfg")});
    EXPECT_EQ(verified.status, kExitOk) << verified.err;
    EXPECT_EQ(verified.out, "wrote 2 of 2 values from " + File("ok.cfg") + "\n");
}

struct FailureCase {
    std::vector<std::string> command;
    int deviceId;
    int status;
    const char* message;
};

class ConfigDiffFailureTest : public ConfigDiffCommandTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConfigDiffFailureTest, ReportsWhatWentWrong) {
    const FailureCase& failure = GetParam();
    // Written before each case: one.cfg holds one value and none.cfg only a comment.
    test::TempDir::WriteFile(File("one.cfg"), "I, 56, 1 = 5\r\n");
    test::TempDir::WriteFile(File("none.cfg"), "# only a comment\r\n");
    std::vector<std::string> command;
    for (const std::string& word : failure.command) {
        // Words ending in ".cfg" become paths in the temporary directory; missing.cfg and two.cfg
        // are never written.
        command.push_back(word.ends_with(".cfg") ? File(word.c_str()) : word);
    }
    const CliRun run = Run(command, failure.deviceId);
    EXPECT_EQ(run.status, failure.status);
    EXPECT_NE(run.err.find(failure.message), std::string::npos) << run.err;
}

// A file without values fails both diff and a verified load, each saying what it found none of.
// Device 7 is not on the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDiffFailureTest,
    ::testing::Values(
        FailureCase{{"diff"}, 1, kExitUsage, "usage:"},
        FailureCase{{"diff", "one.cfg", "two.cfg"}, 1, kExitUsage, "usage:"},
        FailureCase{{"diff", "one.cfg"}, 7, kExitFailed, "identify device 7 on"},
        FailureCase{{"diff", "missing.cfg"}, 1, kExitFailed, "cannot open"},
        FailureCase{{"diff", "none.cfg"}, 1, kExitFailed, "holds no value to compare"},
        FailureCase{{"load", "none.cfg", "--verify"}, 1, kExitFailed, "holds no value to write"}));

} // namespace
} // namespace kestrova::cli
