// The command line reaching the virtual controller through Debian's ser2net on loopback, over
// its raw TCP accepter and its Telnet COM port control accepter, and the same commands directly
// on the pseudo-terminal for comparison: what reaches the controller must not differ.
#include "CliRun.h"
#include "Ser2netServer.h"
#include "SimObjects.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "firmware/FirmwareInfo.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace kestrova {
namespace {

using cli::CliRun;
using cli::RunCommandLine;
using test::Ser2netServer;
using test::TempDir;

// The objects a saved configuration lists ("I, 56,32"), without their values: measured values
// move between two saves.
std::vector<std::string> SavedObjects(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (const size_t equals = line.find(" = "); equals != std::string::npos) {
            keys.push_back(line.substr(0, equals));
        }
    }
    return keys;
}

enum class Accepter { Tcp, Rfc2217 };

std::string AccepterName(const ::testing::TestParamInfo<Accepter>& info) {
    return info.param == Accepter::Tcp ? "Tcp" : "Rfc2217";
}

class Ser2netEndToEndTest : public ::testing::TestWithParam<Accepter> {
protected:
    void SetUp() override {
        if (!Ser2netServer::IsInstalled()) {
            GTEST_SKIP() << "ser2net is not installed";
        }
        m_savedHome = std::getenv("KESTROVA_HOME") ? std::getenv("KESTROVA_HOME") : "";
        ::setenv("KESTROVA_HOME", m_home.Path().c_str(), 1);
    }
    void TearDown() override {
        m_server.reset();
        if (m_savedHome.empty()) {
            ::unsetenv("KESTROVA_HOME");
        } else {
            ::setenv("KESTROVA_HOME", m_savedHome.c_str(), 1);
        }
    }

    // A controller at `baud` and a server that opens its line at `serverBaud`.
    void Start(uint32_t baud = 115200, uint32_t serverBaud = 115200) {
        sim::SimConfig config;
        config.controllers = {{1, 102}};
        config.baud = static_cast<int>(baud);
        config.firmwareOutPath = (m_dir / "received.bin").string();
        std::string error;
        m_device = sim::VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
        m_server = std::make_unique<Ser2netServer>(m_device->SlavePath(), serverBaud, m_dir.Path());
        ASSERT_TRUE(m_server->Start()) << m_server->Output();
    }
    std::string Network() const {
        return GetParam() == Accepter::Tcp ? m_server->TcpName() : m_server->Rfc2217Name();
    }
    // Each answer crosses the server twice, and a new connection may wait while the server
    // lets the last one go: more than the usual 30 ms, so a busy machine does not fail them.
    CliRun OnNetwork(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--port", Network(), "--timeout", "200"});
        return RunCommandLine(arguments);
    }
    // The same on the pseudo-terminal itself, with ser2net out of the way.
    CliRun OnLine(std::vector<std::string> arguments) {
        m_server->Stop();
        arguments.insert(arguments.begin(), {"--port", m_device->SlavePath()});
        CliRun run = RunCommandLine(arguments);
        EXPECT_TRUE(m_server->Start()) << m_server->Output();
        return run;
    }

    TempDir m_dir;
    TempDir m_home;
    std::string m_savedHome;
    std::unique_ptr<sim::VirtualDevice> m_device;
    std::unique_ptr<Ser2netServer> m_server;
};

TEST_P(Ser2netEndToEndTest, CommandsWorkAsOnTheLineItself) {
    Start();
    const CliRun info = OnNetwork({"info"});
    ASSERT_EQ(info.status, 0) << info.err << m_server->Output();
    EXPECT_NE(info.out.find("port: " + Network() + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("product id: 102\n"), std::string::npos) << info.out;

    const CliRun get = OnNetwork({"get", "_swv"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "1.1\n");

    ASSERT_EQ(OnNetwork({"set", "_command", "1", "1"}).status, 0);
    const CliRun set = OnNetwork({"set", "_velocity_command", "1", "-255"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "-255\n");
    EXPECT_EQ(m_device->GetFloat(1, obj::kVelocityCommand, 1), -255.0f);

    // A value with 0xFF bytes in it, saved; the file lists what one saved directly lists.
    ASSERT_TRUE(m_device->SetInt(1, 56, 32, -1));
    const CliRun save = OnNetwork({"config", "save", (m_dir / "net.cfg").string()});
    ASSERT_EQ(save.status, 0) << save.err;
    ASSERT_EQ(OnLine({"config", "save", (m_dir / "line.cfg").string()}).status, 0);
    const std::string saved = TempDir::ReadFile(m_dir / "net.cfg");
    EXPECT_NE(saved.find("I, 56,32 = -1 "), std::string::npos) << saved;
    const std::vector<std::string> objects = SavedObjects(saved);
    EXPECT_GT(objects.size(), 100u);
    EXPECT_EQ(objects, SavedObjects(TempDir::ReadFile(m_dir / "line.cfg")));
}

TEST_P(Ser2netEndToEndTest, AScriptArrivesByteForByte) {
    Start();
    // Negative constants put 0xFF bytes into the program.
    const std::string script = (m_dir / "ff.scr").string();
    TempDir::WriteFile(script, "a = -1; b = -256; c = a * b; d = -16777216;");
    const CliRun network = OnNetwork({"script", "download", script});
    ASSERT_EQ(network.status, 0) << network.err;
    const std::vector<uint8_t> received = m_device->ScriptProgram(1);
    ASSERT_NE(std::count(received.begin(), received.end(), 0xFF), 0);

    const CliRun line = OnLine({"script", "download", script});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_EQ(received, m_device->ScriptProgram(1));
}

TEST_P(Ser2netEndToEndTest, FirmwareUpdateArrivesByteForByte) {
    Start();
    // An erased-flash image (all 0xFF) doubles on a Telnet link; the raw link gets every value.
    std::vector<uint8_t> image(20000, 0xFF);
    if (GetParam() == Accepter::Tcp) {
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
        }
    }
    const std::string block = FormatFirmwareInfoBlock(102, "1.25", "2.50");
    std::copy(block.begin(), block.end(), image.begin() + 64);
    const std::string file = (m_dir / "OB_DCX.bin").string();
    TempDir::WriteFile(file, std::string(image.begin(), image.end()));

    const CliRun update = OnNetwork({"firmware", "update", file});
    ASSERT_EQ(update.status, 0) << update.err << m_server->Output();
    EXPECT_NE(update.err.find("File transfer success.\n"), std::string::npos) << update.err;
    EXPECT_EQ(m_device->ReceivedFirmware(), image);

    // And again on the boot port alone, with the controller already in its boot loader.
    OnNetwork({"set", "_system_command", "9090"});
    ASSERT_TRUE(m_device->InBootLoader());
    const CliRun boot = RunCommandLine({"firmware", "update", file, "--boot-port", Network()});
    ASSERT_EQ(boot.status, 0) << boot.err;
    EXPECT_EQ(m_device->ReceivedFirmware(), image);
    const CliRun after = OnNetwork({"get", "_swv"});
    EXPECT_EQ(after.out, "1.25\n") << after.err;
}

TEST_P(Ser2netEndToEndTest, ScanFindsTheControllerThroughTheServer) {
    // The Telnet link sets the server's line to each rate in turn; a raw link cannot, so the
    // server opens the line at the controller's rate and the port is tried once. Each answer
    // crosses the server twice: a busy machine may take longer than the usual 30 ms.
    Start(57600, 57600);
    const CliRun scan =
        RunCommandLine({"--timeout", "200", "scan", "--port", Network(), "--to", "2"});
    ASSERT_EQ(scan.status, 0) << scan.err << m_server->Output();
    if (GetParam() == Accepter::Rfc2217) {
        EXPECT_EQ(scan.out.rfind(Network() + "\t57600\tserial\t1\t", 0), 0u) << scan.out;
        EXPECT_NE(scan.err.find("scanning " + Network() + " at 921600 baud\n"), std::string::npos)
            << scan.err;
    } else {
        EXPECT_EQ(scan.err, "scanning " + Network() + "\n");
    }
    EXPECT_NE(scan.out.find("\tserial\t1\tOrbis KT-32(30V,3A)\t"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("--port " + Network() + " --baud "), std::string::npos) << scan.out;
}

TEST_P(Ser2netEndToEndTest, ScanPortsEntriesAreListedAndScannedOnce) {
    Start();
    // Nothing listens on the second entry: it is told and passed over without retries.
    const std::string closed = "tcp://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    TempDir::WriteFile(m_home / "Kestrova.ini",
                       "[Property]\nscanSystemPorts=0\nscanPorts=" + Network() + "; " + closed +
                           "\nscanEnd=2\ntrTimeout=200\n");
    const CliRun ports = RunCommandLine({"ports"});
    ASSERT_EQ(ports.status, 0) << ports.err;
    EXPECT_EQ(ports.out, Network() + "\t-\tnetwork port from scanPorts\n" + closed +
                             "\t-\tnetwork port from scanPorts\n");

    const CliRun scan = RunCommandLine({"scan"});
    ASSERT_EQ(scan.status, 0) << scan.err << m_server->Output();
    EXPECT_EQ(std::count(scan.out.begin(), scan.out.end(), '\n'), 1) << scan.out;
    EXPECT_EQ(scan.out.rfind(Network() + "\t", 0), 0u) << scan.out;
    EXPECT_NE(scan.err.find("scanning " + closed + "\n"), std::string::npos) << scan.err;
    EXPECT_EQ(scan.err.find(closed + " at "), std::string::npos) << scan.err;
}

TEST_P(Ser2netEndToEndTest, AnUnreachablePortFailsAtOnceInOneLine) {
    Start();
    m_server->Stop();
    const std::string prefix = GetParam() == Accepter::Tcp ? "tcp://" : "rfc2217://";
    struct Case {
        std::string port;
        std::string reason;
    };
    const Case cases[] = {
        {Network(), "connection refused"},
        {prefix + "kestrova-no-such-host.invalid:4001",
         "unknown host kestrova-no-such-host.invalid"},
        {prefix + "127.0.0.1", "no port number (HOST:PORT, an IPv6 address in brackets)"},
    };
    for (const Case& c : cases) {
        const CliRun info = RunCommandLine({"--port", c.port, "--timeout", "500", "info"});
        EXPECT_EQ(info.status, 1) << c.port;
        EXPECT_EQ(info.err, "kestrova-cli: cannot open port " + c.port + ": " + c.reason + "\n");
        EXPECT_LT(info.ms, 500u) << c.port;
        EXPECT_TRUE(info.out.empty()) << c.port;
    }
}

TEST_P(Ser2netEndToEndTest, ADroppedConnectionFailsBeforeTheTimeOutAndTheNextCommandWorks) {
    Start();
    // The controller stays silent, so the command is waiting for its answer when the server
    // goes away.
    m_device->SetFaults({{sim::FaultKind::Drop, 100}});
    CliRun waiting;
    std::thread command([&] { waiting = OnNetwork({"--timeout", "3000", "get", "_swv"}); });
    SleepMs(300);
    m_server->Stop();
    command.join();
    EXPECT_EQ(waiting.status, 1);
    EXPECT_LT(waiting.ms, 3000u);
    EXPECT_EQ(std::count(waiting.err.begin(), waiting.err.end(), '\n'), 1) << waiting.err;
    // The line's own account, not only that it failed.
    EXPECT_NE(waiting.err.find(": the port failed (the server closed the connection)\n"),
              std::string::npos)
        << waiting.err;

    m_device->SetFaults({});
    ASSERT_TRUE(m_server->Start()) << m_server->Output();
    const CliRun next = OnNetwork({"get", "_swv"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "1.1\n");
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netEndToEndTest,
                         ::testing::Values(Accepter::Tcp, Accepter::Rfc2217), AccepterName);

} // namespace
} // namespace kestrova
