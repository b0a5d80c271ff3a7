/*
 * Runs scan, ports and the CAN link against virtual controllers on pseudo-terminals, each test
 * with a private settings file. SetUp points KESTROVA_HOME at a temporary directory and writes
 * Kestrova.ini there, and TearDown restores the variable, so settings from one test never reach
 * another. Start keeps every virtual device alive in devices until the test ends, so a test can
 * start several ports and scan them together. Scan output is read back as tab-separated columns,
 * and the last column, split into words, is run again as link options.
 */
#include "CliRun.h"

#include "ChildProcess.h"
#include "PtyPeer.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::cli {
namespace {

using test::PtyPeer;
using test::TempDir;

// Drops the leading /dev/, so a path like /dev/pts/3 becomes pts/3, the form used in scan progress
// lines and lock file names.
std::string LinkOf(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// Settings of its own for each test, and virtual devices on pseudo-terminals.
class ScanCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Any existing value is saved so TearDown can put it back; without one, TearDown removes
        // the variable.
        if (const char* home = std::getenv("KESTROVA_HOME")) {
            m_savedHome = home;
        }
        ::setenv("KESTROVA_HOME", m_home.Path().c_str(), 1);
        // Every test starts from this single setting; tests that need others rewrite the whole
        // file.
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
        // Keys must follow the [Property] line; SettingsWithoutTheirSectionLineAreNamedInAWarning
        // shows that keys without it are ignored.
        TempDir::WriteFile(m_home / "Kestrova.ini", "[Property]\n" + keys);
    }

    sim::VirtualDevice& Start(std::vector<sim::ControllerConfig> controllers, bool adapter = false,
                              std::vector<sim::FaultRule> faults = {}) {
        sim::SimConfig config;
        config.controllers = std::move(controllers);
        config.adapter = adapter;
        config.faults = std::move(faults);
        std::string error;
        // The device is kept in devices so it outlives this call. Failure throws because gtest's
        // ASSERT macros work only in functions returning void, and this one returns a reference.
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

// Splits text into lines and each line at tabs. Empty cells between tabs are kept, but getline
// yields no cell after a final tab.
std::vector<std::vector<std::string>> LinesOfColumns(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        std::vector<std::string> columns;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) {
            columns.push_back(cell);
        }
        lines.push_back(columns);
    }
    return lines;
}

// Splits at whitespace, turning a scan line's option column back into separate arguments.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream input(text);
    for (std::string word; input >> word;) {
        words.push_back(word);
    }
    return words;
}

// A controller behind a slow link answers 60 ms late: the settings' time-out rules the scan,
// and --timeout, when given, overrides it.
TEST_F(ScanCommandsTest, ScanWaitsTheTimeOutItIsGiven) {
    struct Case {
        const char* name;
        const char* settings;
        std::vector<std::string> linkOptions;
        int status;
    };
    // Each case rewrites the settings and runs the same scan, with link options before scan and
    // the port as a scan option. A 30 ms time-out finds nothing and 200 ms finds the controller,
    // whether the value comes from the settings or from --timeout.
    const Case cases[] = {
        {"settings' 30 ms", "comBaudrate=4\ntrTimeout=30\n", {}, kExitFailed},
        {"settings' 200 ms", "comBaudrate=4\ntrTimeout=200\n", {}, kExitOk},
        {"--timeout over the settings",
         "comBaudrate=4\ntrTimeout=30\n",
         {"--timeout", "200"},
         kExitOk},
        {"--timeout below the settings",
         "comBaudrate=4\ntrTimeout=200\n",
         {"--timeout=30"},
         kExitFailed},
    };
    // One controller at id 1, its answers held back by a delay fault of 100.
    sim::VirtualDevice& late = Start({{1, 102}}, false, {{sim::FaultKind::Delay, 100}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.settings);
        std::vector<std::string> arguments = c.linkOptions;
        // --to 1 limits the scan to id 1.
        arguments.insert(arguments.end(), {"scan", "--port", late.SlavePath(), "--to", "1"});
        const CliRun run = RunCommandLine(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        // The controller's line must appear exactly when the case expects success.
        EXPECT_EQ(run.out.find("\tserial\t1\tOrbis KT-32(30V,3A)\t") != std::string::npos,
                  c.status == kExitOk)
            << run.out;
    }
}

TEST_F(ScanCommandsTest, ScanListsEachControllerWithHowItWasReached) {
    // A direct line with ids 1 and 2 and an adapter line with id 1, both scanned in one run; the
    // second --port uses the equals form.
    sim::VirtualDevice& direct = Start({{1, 102}, {2, 101}});
    sim::VirtualDevice& adapter = Start({{1, 212}}, true);
    const CliRun run = RunCommandLine(
        {"scan", "--port", direct.SlavePath(), "--port=" + adapter.SlavePath(), "--quiet"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string a = adapter.SlavePath();
    const std::string d = direct.SlavePath();
    // The adapter step comes before the direct controllers.
    const std::vector<std::vector<std::string>> expected = {
        {a, "921600", "can", "1", "Orbis PR-62(30V,10A)", "2", "", "", "", "",
         "--port " + a + " --baud 921600 --can --id 1"},
        {d, "115200", "serial", "1", "Orbis KT-32(30V,3A)", "2", "", "", "", "",
         "--port " + d + " --baud 115200 --id 1"},
        {d, "115200", "serial", "2", "Orbis KT-31(30V,3A)", "1", "", "", "", "",
         "--port " + d + " --baud 115200 --id 2"},
    };
    // Cells left empty in expected are not compared, but every line must still have all 11
    // columns.
    const auto lines = LinesOfColumns(run.out);
    ASSERT_EQ(lines.size(), expected.size()) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 11u) << run.out;
        for (size_t column = 0; column < expected[i].size(); ++column) {
            if (!expected[i][column].empty()) {
                EXPECT_EQ(lines[i][column], expected[i][column]) << "line " << i;
            }
        }
    }
}

// The last column of each line, pasted before a command, reaches that controller: over a
// serial line at a rate other than the default, and over CAN at a bit rate other than 1 Mbit/s.
TEST_F(ScanCommandsTest, ScanLinesFedBackAsOptionsReachTheController) {
    // Started by hand because Start takes no baud rate, and this line must run at 38400.
    sim::VirtualDevice& direct = [&]() -> sim::VirtualDevice& {
        sim::SimConfig config;
        config.controllers = {{3, 102}, {4, 212}};
        config.baud = 38400;
        std::string error;
        devices.push_back(sim::VirtualDevice::Start(config, &error));
        if (!devices.back()) {
            throw std::runtime_error("virtual device did not start: " + error);
        }
        return *devices.back();
    }();
    sim::VirtualDevice& adapter = Start({{3, 1102}}, true);
    // The controller behind the adapter stores 500 kbit/s and listens at that rate after a reset.
    ASSERT_TRUE(adapter.SetInt(3, obj::kCanBitrate, 0, 500));
    ASSERT_TRUE(adapter.SetInt(3, obj::kSystemCommand, 0, syscmd::kSaveToFlash));
    ASSERT_TRUE(adapter.SetInt(3, obj::kSystemCommand, 0, syscmd::kReset));
    // The settings name other defaults, so only the scan options below can reach these
    // controllers.
    WriteSettings("comBaudrate=8\ncanBitrate=2\n");
    // Neither the default id range (1 to 2) nor the fastest rate finds them.
    const CliRun run =
        RunCommandLine({"scan", "--port", direct.SlavePath(), "--port", adapter.SlavePath(),
                        "--from", "3", "--to=4", "--baud", "38400", "--quiet"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const auto lines = LinesOfColumns(run.out);
    // One adapter line and two direct lines for ids 3 and 4; the adapter's line comes first and
    // carries the non-default --can-bitrate.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].back(),
              "--port " + adapter.SlavePath() + " --baud 921600 --can --can-bitrate 500 --id 3");
    EXPECT_EQ(lines[1].back(), "--port " + direct.SlavePath() + " --baud 38400 --id 3");
    for (const auto& columns : lines) {
        // Closed again by the scan, so the port is free for the command.
        std::vector<std::string> arguments = Words(columns.back());
        arguments.push_back("info");
        const CliRun info = RunCommandLine(arguments);
        ASSERT_EQ(info.status, kExitOk) << columns.back() << ": " << info.err;
        // Columns 3 and 4 hold the device id and model, which info must repeat for the same
        // controller.
        EXPECT_NE(info.out.find("device id: " + columns[3] + "\n"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("model: " + columns[4] + "\n"), std::string::npos) << info.out;
    }
}

TEST_F(ScanCommandsTest, WithoutSystemPortsTheScanWalksOnlyScanPorts) {
    sim::VirtualDevice& device = Start({{1, 102}});
    // With scanSystemPorts=0 the system's own ports are left out, so the single scanPorts entry is
    // the only port.
    WriteSettings("comBaudrate=4\nscanSystemPorts=0\nscanPorts=" + device.SlavePath() + "\n");
    const CliRun ports = RunCommandLine({"ports"});
    ASSERT_EQ(ports.status, kExitOk) << ports.err;
    EXPECT_EQ(ports.out, device.SlavePath() + "\t-\tfrom scanPorts\n");
    const CliRun scan = RunCommandLine({"scan"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    // The device's own link, as an adapter and at the one rate; no other port.
    EXPECT_EQ(scan.err, "scanning " + LinkOf(device.SlavePath()) + " as a USB-CAN adapter\n" +
                            "scanning " + LinkOf(device.SlavePath()) + " at 115200 baud\n");
    // One controller gives exactly one line.
    EXPECT_EQ(LinesOfColumns(scan.out).size(), 1u) << scan.out;
}

TEST_F(ScanCommandsTest, SettingsWithoutTheirSectionLineAreNamedInAWarning) {
    // Written without the [Property] line that WriteSettings adds.
    TempDir::WriteFile(std::filesystem::path(std::getenv("KESTROVA_HOME")) / "Kestrova.ini",
                       "scanPorts=/tmp/kestrova-nothing-here\n");
    const CliRun run = RunCommandLine({"ports"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_NE(run.err.find("Kestrova.ini: scanPorts is ignored"), std::string::npos) << run.err;
    // The ignored setting contributes no port to the listing.
    EXPECT_EQ(run.out.find("/tmp/kestrova-nothing-here"), std::string::npos);
}

TEST_F(ScanCommandsTest, ScanShowsProgressAndSaysWhenNothingWasFound) {
    PtyPeer silent;
    ASSERT_TRUE(silent.IsReady());
    // A peer that never answers: the scan reports each step on stderr, then fails with a summary
    // naming the default id range.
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
    // Each case is refused with the scan usage text. They cover missing or bad option values, an
    // unknown option, an extra word, an unsupported baud rate, and an ftdi: port given either to
    // scan or as a link option.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"scan", "--port"},
                                                      {"scan", "--fast"},
                                                      {"scan", "--from"},
                                                      {"scan", "--to", "x"},
                                                      {"scan", "--baud", "12345"},
                                                      {"scan", "extra"},
                                                      {"scan", "--port", "ftdi:QX01"},
                                                      {"--port", "ftdi:QX01", "scan"}}) {
        const CliRun run = RunCommandLine(arguments);
        EXPECT_EQ(run.status, kExitUsage) << arguments.back();
        EXPECT_NE(run.err.find("usage: scan"), std::string::npos) << run.err;
    }
}

TEST_F(ScanCommandsTest, PortsEndWithTheScanPortsSetting) {
    // Two entries separated by a semicolon and a space become the last two lines of the listing,
    // after any system ports.
    WriteSettings("scanPorts=/tmp/kestrova-a; /tmp/kestrova-b\n");
    const CliRun run = RunCommandLine({"ports"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    const std::string tail =
        "/tmp/kestrova-a\t-\tfrom scanPorts\n/tmp/kestrova-b\t-\tfrom scanPorts\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    // ports takes no arguments.
    EXPECT_EQ(RunCommandLine({"ports", "x"}).status, kExitUsage);
}

TEST_F(ScanCommandsTest, CanLinkReachesAControllerBehindAnAdapter) {
    // Two controllers behind one adapter at ids 1 and 5, told apart by --id.
    sim::VirtualDevice& adapter = Start({{1, 102}, {5, 1102}}, true);
    const CliRun info =
        RunCommandLine({"--port", adapter.SlavePath(), "--can", "--id", "5", "info"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    EXPECT_NE(info.out.find("product id: 1102\n"), std::string::npos) << info.out;

    const CliRun set = RunCommandLine(
        {"--port", adapter.SlavePath(), "--can", "--id", "1", "set", "_do", "3", "--int"});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    EXPECT_EQ(set.out, "3\n");
    // No --id is given, yet the read reaches controller 1 and returns the value the set stored.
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
    // A rate outside the allowed list is a usage error. A direct controller line does not take the
    // adapter set-up, and a missing adapter path cannot be opened.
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
    // Lock files go in a temporary directory named by KESTROVA_LOCK_DIR, which is cleared at the
    // end of this test rather than in TearDown.
    TempDir locks;
    ::setenv("KESTROVA_LOCK_DIR", locks.Path().c_str(), 1);
    // A live process whose pid the lock file names; its name, sleep, appears in the busy text.
    test::ChildProcess owner({"sleep", "30"});
    // The lock name is LCK.. followed by the link with its fourth character replaced by an
    // underscore, e.g. pts/3 becomes LCK..pts_3.
    const std::string lockName = "LCK.." + LinkOf(peer.SlavePath()).replace(3, 1, "_");
    TempDir::WriteFile(locks / lockName, std::to_string(owner.Pid()) + "\n");
    WriteSettings("scanPorts=" + peer.SlavePath() + "\n");
    const std::string busy = "busy (pid " + std::to_string(owner.Pid()) + ", sleep)";

    // ports marks the port busy with the owner's pid and name, info refuses to open it, and scan
    // skips it with a warning. The peer must therefore receive nothing.
    const CliRun ports = RunCommandLine({"ports"});
    EXPECT_NE(ports.out.find(peer.SlavePath() + "\t-\tfrom scanPorts\t" + busy + "\n"),
              std::string::npos)
        << ports.out;
    const CliRun info = RunCommandLine({"--port", peer.SlavePath(), "info"});
    EXPECT_EQ(info.status, kExitFailed);
    EXPECT_EQ(info.err, "kestrova-cli: cannot open port " + peer.SlavePath() + ": " + busy + "\n");
    const CliRun scan = RunCommandLine({"scan", "--port", peer.SlavePath()});
    EXPECT_EQ(scan.status, kExitFailed);
    EXPECT_NE(scan.err.find("kestrova-cli: warning: " + peer.SlavePath() +
                            " was not scanned: " + busy + "\n"),
              std::string::npos)
        << scan.err;
    EXPECT_TRUE(peer.Received().empty());

    // Once the owner has exited, the same lock file no longer marks the port busy.
    owner.Stop();
    EXPECT_NE(RunCommandLine({"ports"}).out.find(peer.SlavePath() + "\t-\tfrom scanPorts\n"),
              std::string::npos);
    ::unsetenv("KESTROVA_LOCK_DIR");
}

} // namespace
} // namespace kestrova::cli
