// The command line through a serial-line CAN adapter: the virtual one of kestrova-sim --slcan,
// with controllers on its bus.
#include "CliRun.h"

#include "TempDir.h"
#include "VirtualDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrova::cli {
namespace {

using test::TempDir;

class SlcanCommandsTest : public ::testing::Test {
protected:
    // Saves any existing KESTROVA_HOME and points it at a private temporary home, so the command
    // line reads the Kestrova.ini written below.
    void SetUp() override {
        if (const char* home = std::getenv("KESTROVA_HOME")) {
            m_savedHome = home;
        }
        ::setenv("KESTROVA_HOME", m_home.Path().c_str(), 1);
        WriteSettings("comBaudrate=4\n");
        // Two controllers share the adapter's bus: id 1 with product id 102 and id 5 with product
        // id 1102, as the info test reads back. Every test reaches the bus through the "slcan:"
        // form of the adapter's slave path.
        adapter = Start(true, {{1, 102}, {5, 1102}});
        port = "slcan:" + adapter->SlavePath();
    }
    // Restores the environment so later suites in the same process see the caller's KESTROVA_HOME,
    // or none if it was unset.
    void TearDown() override {
        if (m_savedHome) {
            ::setenv("KESTROVA_HOME", m_savedHome->c_str(), 1);
        } else {
            ::unsetenv("KESTROVA_HOME");
        }
    }

    // Throws instead of using ASSERT because gtest's fatal assertions only work in functions
    // returning void; the exception still fails the calling test. `slcan` chooses between a
    // serial-line CAN adapter and a plain serial controller, which the later tests use as the
    // contrast.
    static std::unique_ptr<sim::VirtualDevice> Start(bool slcan,
                                                     std::vector<sim::ControllerConfig> on) {
        sim::SimConfig config;
        config.controllers = std::move(on);
        config.slcan = slcan;
        std::string error;
        auto device = sim::VirtualDevice::Start(config, &error);
        if (!device) {
            throw std::runtime_error("virtual device did not start: " + error);
        }
        return device;
    }

    void WriteSettings(const std::string& keys) {
        TempDir::WriteFile(m_home / "Kestrova.ini", "[Property]\n" + keys);
    }

    // A loaded machine can miss the usual 30 ms; these cases are about what goes through.
    static CliRun Run(std::vector<std::string> arguments) {
        // Run puts these first and OnAdapter adds its options before the command, so a call
        // becomes: --timeout 250 --port slcan:<path> --can --id N <command...>.
        arguments.insert(arguments.begin(), {"--timeout", "250"});
        return RunCommandLine(arguments);
    }
    CliRun OnAdapter(int id, std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--port", port, "--can", "--id", std::to_string(id)});
        return Run(arguments);
    }

    TempDir dir;
    std::unique_ptr<sim::VirtualDevice> adapter;
    std::string port;

private:
    TempDir m_home;
    std::optional<std::string> m_savedHome;
};

// Splits at each newline. getline yields no empty entry after a trailing newline, so "a\nb\n"
// gives two lines and "" gives none, and the counts below equal the printed rows.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SlcanCommandsTest, InfoGetAndSetReachTheControllersOnTheBus) {
    const CliRun info = OnAdapter(5, {"info"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    // The port line echoes the port exactly as given, "slcan:" prefix included.
    EXPECT_NE(info.out.find("product id: 1102\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("port: " + port + "\n"), std::string::npos) << info.out;

    // Sets "_do" on controller 1 only; the simulator exposes it at index 68, and the command
    // prints the value it wrote.
    const CliRun set = OnAdapter(1, {"set", "_do", "3", "--int"});
    ASSERT_EQ(set.status, kExitOk) << set.err;
    EXPECT_EQ(set.out, "3\n");
    EXPECT_EQ(adapter->GetInt(1, 68), 3);
    const CliRun get = OnAdapter(1, {"get", "_do"});
    ASSERT_EQ(get.status, kExitOk) << get.err;
    EXPECT_EQ(get.out, "3\n");
    // The other controller on the bus was not touched.
    EXPECT_EQ(adapter->GetInt(5, 68), 0);
}

TEST_F(SlcanCommandsTest, ConfigSaveAndScriptDownload) {
    // Puts -7 at 56,32 of controller 5 only, so the saved line proves the file came from that
    // controller; it is matched with its padding, tab and CRLF ending.
    ASSERT_TRUE(adapter->SetInt(5, 56, 32, -7));
    const std::string config = (dir / "five.cfg").string();
    const CliRun save = OnAdapter(5, {"config", "save", config});
    ASSERT_EQ(save.status, kExitOk) << save.err;
    EXPECT_NE(TempDir::ReadFile(config).find("I, 56,32 = -7         \t# user_value\r\n"),
              std::string::npos);

    const std::string script = (dir / "count.scr").string();
    // A looping script; the download is expected to leave its compiled image as count.bin beside
    // the source, which the test reads back.
    TempDir::WriteFile(script, "n = 0;\nloop:\n  n += 1;\n  sleep(10);\n  goto loop;\n");
    const CliRun download = OnAdapter(1, {"script", "download", script});
    ASSERT_EQ(download.status, kExitOk) << download.err;
    const std::vector<uint8_t> program = adapter->ScriptProgram(1);
    ASSERT_FALSE(program.empty());
    const std::string image = TempDir::ReadFile(dir / "count.bin");
    // The program the controller holds must equal the start of that image, compared over the
    // program's length only, so the image may be longer.
    EXPECT_EQ(std::string(program.begin(), program.end()), image.substr(0, program.size()));
    EXPECT_TRUE(adapter->ScriptProgram(5).empty());
}

TEST_F(SlcanCommandsTest, ScanFindsTheControllersAndPrintsOptionsThatReachThem) {
    // --to 6 bounds the scanned ids; only ids 1 and 5 answer, giving two rows.
    const CliRun scan = Run({"scan", "--port", port, "--to", "6"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    // The progress line names the adapter's link without the first five characters of its path.
    const std::string link = adapter->SlavePath().substr(5);
    EXPECT_EQ(scan.err, "scanning " + link + " as a serial-line CAN adapter\n");
    const std::vector<std::string> lines = Lines(scan.out);
    ASSERT_EQ(lines.size(), 2u) << scan.out;
    // The text after each row's last tab is the option set for that controller, including the baud
    // 115200 the scan reports.
    EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1),
              "--port " + port + " --baud 115200 --can --id 1");
    EXPECT_EQ(lines[1].substr(lines[1].rfind('\t') + 1),
              "--port " + port + " --baud 115200 --can --id 5");
    // The printed options reach the controller again.
    const CliRun info = Run({"--port", port, "--baud", "115200", "--can", "--id", "5", "info"});
    ASSERT_EQ(info.status, kExitOk) << info.err;
    EXPECT_NE(info.out.find("model: Vela R7\n"), std::string::npos);
}

TEST_F(SlcanCommandsTest, OnlyNamedChannelsAreTriedAsSerialLineAdapters) {
    // A plain serial controller with id 2 joins the adapter. scanSystemPorts=0 and the
    // semicolon-separated scanPorts make these two the only ports scanned.
    const auto direct = Start(false, {{2, 101}});
    WriteSettings("comBaudrate=4\nscanSystemPorts=0\nscanPorts=" + direct->SlavePath() + ";" +
                  port + "\n");
    const CliRun ports = Run({"ports"});
    ASSERT_EQ(ports.status, kExitOk) << ports.err;
    // Both rows come from scanPorts, in that order, with "-" in the middle column.
    EXPECT_EQ(ports.out,
              direct->SlavePath() + "\t-\tfrom scanPorts\n" + port + "\t-\tfrom scanPorts\n");
    const CliRun scan = Run({"scan"});
    ASSERT_EQ(scan.status, kExitOk) << scan.err;
    // The serial port is walked as it always was, and never as a serial-line CAN adapter.
    const std::string link = direct->SlavePath().substr(5);
    // The slcan channel is scanned before the plain port, although scanPorts lists the plain port
    // first. The plain port gets a USB-CAN try and then a serial try at 115200.
    EXPECT_EQ(scan.err, "scanning " + adapter->SlavePath().substr(5) +
                            " as a serial-line CAN adapter\n" + "scanning " + link +
                            " as a USB-CAN adapter\n" + "scanning " + link + " at 115200 baud\n");
    // Ids 1 and 2 by default: controller 1 behind the adapter, 2 on the serial port.
    EXPECT_EQ(Lines(scan.out).size(), 2u) << scan.out;
}

TEST_F(SlcanCommandsTest, FailuresSayWhatWentWrongInOneLine) {
    const auto serial = Start(false, {{1, 102}});
    // `what` labels the failure; `status` and `says` are the exact expected exit code and standard
    // error. Every case must leave standard output empty.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    // Only the out-of-range id is a usage error; the others exit kExitFailed. 2048 is the first
    // value past the 11 bits of a standard identifier. A plain serial device given the slcan:
    // prefix does not answer the S8 command the message names.
    const Case cases[] = {
        {"a rate serial-line CAN lacks",
         {"--port", port, "--can", "--can-bitrate", "25", "info"},
         kExitFailed,
         "kestrova-cli: serial-line CAN adapter " + port +
             " has no 25 kbit/s rate (serial-line CAN adapters run at 10 20 50 100 125 250 500 "
             "800 1000 kbit/s)\n"},
        {"a controller, not an adapter",
         {"--port", "slcan:" + serial->SlavePath(), "--can", "info"},
         kExitFailed,
         "kestrova-cli: serial-line CAN adapter slcan:" + serial->SlavePath() +
             " did not answer S8 (is it a serial-line CAN adapter?)\n"},
        {"no such port",
         {"--port", "slcan:" + (dir / "none").string(), "--can", "info"},
         kExitFailed,
         "kestrova-cli: cannot open serial-line CAN adapter slcan:" + (dir / "none").string() +
             ": No such file or directory\n"},
        {"an id no standard frame carries",
         {"--port", port, "--can", "--id", "2048", "info"},
         kExitUsage,
         "kestrova-cli: device id 2048 does not fit a standard CAN identifier (0 to 2047)\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.err, c.says) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
    }
}

TEST_F(SlcanCommandsTest, SocketCanOnAKernelWithoutCan) {
    // Protocol 1 is CAN_RAW. If a raw CAN socket opens, the kernel supports CAN and the failure
    // checked here cannot occur, so the test skips.
    const int probe = ::socket(PF_CAN, SOCK_RAW, 1);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this kernel has CAN support";
    }
    // The direct command and the scan must each report the missing AF_CAN support in their own
    // words.
    const CliRun run = Run({"--port", "socketcan:can0", "--can", "info"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.err, "kestrova-cli: cannot open CAN interface socketcan:can0: this kernel has "
                       "no CAN support (AF_CAN)\n");
    const CliRun scan = Run({"scan", "--port", "socketcan:can0"});
    EXPECT_EQ(scan.status, kExitFailed);
    // The scan says why the channel it was given was not scanned.
    EXPECT_EQ(scan.err, "scanning can0 as a CAN interface\n"
                        "kestrova-cli: warning: socketcan:can0 was not scanned: this kernel has "
                        "no CAN support (AF_CAN)\n"
                        "kestrova-cli: no controller found on 0 serial port(s), 1 CAN channel(s) "
                        "(ids 1 to 2)\n");
}

} // namespace
} // namespace kestrova::cli
