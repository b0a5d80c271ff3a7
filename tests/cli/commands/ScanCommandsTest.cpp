#include "Cli.h"

#include "ChildProcess.h"
#include "PtyPeer.h"
#include "TempDir.h"
#include "VirtualDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::cli {
namespace {

using test::PtyPeer;
using test::TempDir;

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun RunCommandLine(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(arguments, out, err);
    return {status, out.str(), err.str()};
}

std::string LinkOf(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// Settings of its own for each test, and virtual devices on pseudo-terminals.
class ScanCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("KESTROVA_HOME")) {
            m_savedHome = home;
        }
        ::setenv("KESTROVA_HOME", m_home.Path().c_str(), 1);
        WriteSettings("comBaudrate=4\n");
    }
    void TearDown() override {
        if (m_savedHome) {
            ::setenv("KESTROVA_HOME", m_savedHome->c_str(), 1);
        } else {
            ::unsetenv("KESTROVA_HOME");
        }
    }

    void WriteSettings(const std::string& keys) {
        TempDir::WriteFile(m_home / "Kestrova.ini", "[Property]\n" + keys);
    }

    sim::VirtualDevice& Start(std::vector<sim::ControllerConfig> controllers,
                              bool adapter = false) {
        sim::SimConfig config;
        config.controllers = std::move(controllers);
        config.adapter = adapter;
        std::string error;
        devices.push_back(sim::VirtualDevice::Start(config, &error));
        if (!devices.back()) {
            throw std::runtime_error("virtual device did not start: " + error);
        }
        return *devices.back();
    }

    std::vector<std::unique_ptr<sim::VirtualDevice>> devices;

private:
    TempDir m_home;
    std::optional<std::string> m_savedHome;
};

TEST_F(ScanCommandsTest, ScanListsEachControllerWithItsCounts) {
    sim::VirtualDevice& direct = Start({{1, 102}, {2, 101}});
    sim::VirtualDevice& adapter = Start({{1, 212}}, true);
    const CliRun run = RunCommandLine(
        {"scan", "--port", direct.SlavePath(), "--port=" + adapter.SlavePath(), "--quiet"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    std::istringstream lines(run.out);
    std::string first, second, third, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    EXPECT_FALSE(std::getline(lines, rest));
    // The adapter step comes before the direct controllers.
    EXPECT_EQ(first.substr(0, first.find('\t')),
              LinkOf(adapter.SlavePath()) + " #1 - Orbis PR-62(30V,10A)");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), 5);
    EXPECT_TRUE(second.starts_with(LinkOf(direct.SlavePath()) + " #1 - Orbis KT-32(30V,3A)\t2\t"))
        << second;
    EXPECT_TRUE(third.starts_with(LinkOf(direct.SlavePath()) + " #2 - Orbis KT-31(30V,3A)\t1\t"))
        << third;
}

TEST_F(ScanCommandsTest, ScanShowsProgressAndSaysWhenNothingWasFound) {
    PtyPeer silent;
    ASSERT_TRUE(silent.IsReady());
    const CliRun run = RunCommandLine({"--port", silent.SlavePath(), "scan"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "");
    const std::string link = LinkOf(silent.SlavePath());
    EXPECT_NE(run.err.find("scanning " + link + " as a USB-CAN adapter\n"), std::string::npos);
    EXPECT_NE(run.err.find("scanning " + link + " at 115200 baud\n"), std::string::npos);
    EXPECT_NE(run.err.find("no controller found on 1 serial port(s) (ids 1 to 2)"),
              std::string::npos)
        << run.err;
}

TEST_F(ScanCommandsTest, ScanUsageErrors) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"scan", "--port"},
                                                      {"scan", "--fast"},
                                                      {"scan", "extra"},
                                                      {"scan", "--port", "ftdi:QX01"},
                                                      {"--port", "ftdi:QX01", "scan"}}) {
        const CliRun run = RunCommandLine(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments.back();
        EXPECT_NE(run.err.find("usage: scan"), std::string::npos);
    }
}

TEST_F(ScanCommandsTest, PortsEndWithTheScanPortsSetting) {
    WriteSettings("scanPorts=/tmp/kestrova-a; /tmp/kestrova-b\n");
    const CliRun run = RunCommandLine({"ports"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const std::string tail =
        "/tmp/kestrova-a\t-\tfrom scanPorts\n/tmp/kestrova-b\t-\tfrom scanPorts\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_EQ(RunCommandLine({"ports", "x"}).status, kExitUsage);
}

TEST_F(ScanCommandsTest, CanLinkReachesAControllerBehindAnAdapter) {
    sim::VirtualDevice& adapter = Start({{1, 102}, {5, 1102}}, true);
    const CliRun info =
        RunCommandLine({"--port", adapter.SlavePath(), "--can", "--id", "5", "info"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    EXPECT_NE(info.out.find("product id: 1102\n"), std::string::npos) << info.out;

    const CliRun set = RunCommandLine(
        {"--port", adapter.SlavePath(), "--can", "--id", "1", "set", "_do", "3", "--int"});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    EXPECT_EQ(set.out, "3\n");
    const CliRun get = RunCommandLine({"--port", adapter.SlavePath(), "--can", "get", "_do"});
    ASSERT_EQ(get.status, kExitOk) << get.err;
    EXPECT_EQ(get.out, "3\n");
}

TEST_F(ScanCommandsTest, CanLinkFailures) {
    sim::VirtualDevice& adapter = Start({{1, 102}}, true);
    sim::VirtualDevice& direct = Start({{1, 102}});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"--port", adapter.SlavePath(), "--can", "--can-bitrate", "300", "info"},
         kExitUsage,
         "CAN bit rate 300 kbit/s is not one of"},
        // The controller listens at 1 Mbit/s and does not hear the bus at 250 kbit/s.
        {{"--port", adapter.SlavePath(), "--can", "--can-bitrate", "250", "info"},
         kExitFailed,
         "no answer"},
        {{"--port", direct.SlavePath(), "--can", "info"},
         kExitFailed,
         "did not take the CAN set-up"},
        {{"--port", "/dev/kestrova-no-such-adapter", "--can", "info"},
         kExitFailed,
         "cannot open USB-CAN adapter /dev/kestrova-no-such-adapter"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCommandLine(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(ScanCommandsTest, APortAnotherProgramHoldsIsShownBusyAndNotOpened) {
    PtyPeer peer;
    ASSERT_TRUE(peer.IsReady());
    TempDir locks;
    ::setenv("KESTROVA_LOCK_DIR", locks.Path().c_str(), 1);
    test::ChildProcess owner({"sleep", "30"});
    const std::string lockName = "LCK.." + LinkOf(peer.SlavePath()).replace(3, 1, "_");
    TempDir::WriteFile(locks / lockName, std::to_string(owner.Pid()) + "\n");
    WriteSettings("scanPorts=" + peer.SlavePath() + "\n");
    const std::string busy = "busy (pid " + std::to_string(owner.Pid()) + ", sleep)";

    const CliRun ports = RunCommandLine({"ports"});
    EXPECT_NE(ports.out.find(peer.SlavePath() + "\t-\tfrom scanPorts\t" + busy + "\n"),
              std::string::npos)
        << ports.out;
    const CliRun info = RunCommandLine({"--port", peer.SlavePath(), "info"});
    EXPECT_EQ(info.status, kExitFailed);
    EXPECT_EQ(info.err, "kestrova-cli: cannot open port " + peer.SlavePath() + ": " + busy + "\n");
    EXPECT_TRUE(peer.Received().empty());

    owner.Stop();
    EXPECT_NE(RunCommandLine({"ports"}).out.find(peer.SlavePath() + "\t-\tfrom scanPorts\n"),
              std::string::npos);
    ::unsetenv("KESTROVA_LOCK_DIR");
}

} // namespace
} // namespace kestrova::cli
