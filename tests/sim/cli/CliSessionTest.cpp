// kestrova-cli against the virtual controller, end to end: the real command-line program over a
// real pseudo-terminal, with the device's own state checked directly.
#include "SimObjects.h"
#include "TempDir.h"
#include "VirtualDevice.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the built kestrova-cli, and in the second fixture kestrova-sim too, as child processes
// against virtual controllers. It checks exit status, printed output and device state. RunProgram
// spawns a program with stdout and stderr sent to files, waits up to 10 s, then reads the files.
// CliSessionTest starts an in-process VirtualDevice and passes its pseudo-terminal path as --port.
// CliWithSimProgramTest starts kestrova-sim through SimProcess and waits for its ready line before
// using its link. Both fixtures skip when KESTROVA_BIN_DIR does not lead to the programs. environ
// is passed so children inherit this process's environment.
extern char** environ;

namespace kestrova::sim {
namespace {

// out and err stay empty when the program could not be spawned or had to be killed.
struct ProgramResult {
    int status = -1; // exit status; -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

// Returns an empty path when KESTROVA_BIN_DIR is unset, whatever relative is, so the fixtures'
// existence checks fail and their tests are skipped.
std::string BinaryPath(const char* relative) {
    const char* binaries = std::getenv("KESTROVA_BIN_DIR");
    return binaries == nullptr ? std::string() : std::string(binaries) + relative;
}

// Runs a program to its end (killed by its pid after 10 s), its output kept in files.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const test::TempDir& directory) {
    // Both files are truncated on each run, so a result holds only that run's output even though
    // repeated calls in one test reuse the same paths.
    const std::string outPath = directory / "stdout";
    const std::string errPath = directory / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv points into program and arguments, which outlive the spawn, and the list ends with
    // nullptr as exec requires.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ProgramResult result;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn returns status -1 with empty output.
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    const uint64_t deadline = TickCountMs() + 10000;
    // WNOHANG lets the loop check the deadline every 2 ms instead of blocking in waitpid.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        // On timeout the child is killed and then reaped, so no zombie is left. The result keeps
        // status -1 and its output is not read.
        if (TickCountMs() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return result;
        }
        SleepMs(2);
    }
    // A child that ended by a signal also gives -1, the same status as a timeout.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = test::TempDir::ReadFile(outPath);
    result.err = test::TempDir::ReadFile(errPath);
    return result;
}

class CliSessionTest : public ::testing::Test {
protected:
    // Skips every test when the CLI binary is absent, before any device is started.
    void SetUp() override {
        if (!std::filesystem::exists(CliPath())) {
            GTEST_SKIP() << "KESTROVA_BIN_DIR does not lead to kestrova-cli";
        }
    }
    // VirtualDevice::Start fills error when it returns null, and the assertion prints that error.
    void Start(SimConfig config) {
        std::string error;
        m_device = VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
    }
    static std::string CliPath() { return BinaryPath("/src/cli/kestrova-cli"); }
    // Prepends --port and the device's pseudo-terminal path, so each test passes only the command.
    ProgramResult Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", m_device->SlavePath()});
        return RunProgram(CliPath(), arguments, m_directory);
    }

    test::TempDir m_directory;
    std::unique_ptr<VirtualDevice> m_device;
};

// Without --id the CLI reaches controller 1, whose product is 102. Id 3 has no controller, so the
// CLI exits with status 1 and writes to stderr.
TEST_F(CliSessionTest, InfoShowsTheIdentityOfEachIdOnTheLine) {
    SimConfig config;
    config.controllers = {{1, 102}, {2, 1301}};
    Start(config);
    const ProgramResult first = Cli({"info"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("product id: 102\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("motors: 2\n"), std::string::npos) << first.out;

    const ProgramResult second = Cli({"--id", "2", "info"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("product id: 1301\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("motors: 1\n"), std::string::npos) << second.out;

    const ProgramResult absent = Cli({"--id", "3", "info"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_FALSE(absent.err.empty());
}

// Motor 1 is powered first, then given a velocity command above its limit. The CLI prints the
// value the controller acknowledged, 3000, and the device holds that same value.
TEST_F(CliSessionTest, SetPrintsTheAcknowledgedValueAndTheMotorMoves) {
    Start(SimConfig{});
    const ProgramResult powerOn = Cli({"set", "_command", "1", "1"});
    ASSERT_EQ(powerOn.status, 0) << powerOn.err;
    const ProgramResult limited = Cli({"set", "_velocity_command", "1", "4500"});
    ASSERT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, "3000\n") << "limited by _max_velocity";
    EXPECT_EQ(m_device->GetFloat(1, obj::kVelocityCommand, 1), 3000.0f);

    // 300 ms lets the simulated motor gain speed before _v is read. The status must show both the
    // power-on and the moving bits.
    SleepMs(300);
    const ProgramResult velocity = Cli({"get", "_v", "1"});
    ASSERT_EQ(velocity.status, 0) << velocity.err;
    EXPECT_GT(std::stof(velocity.out), 100.0f) << velocity.out;
    const ProgramResult status = Cli({"get", "_status", "1"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(std::stoi(status.out) & (status::kPowerOn | status::kMoving),
              status::kPowerOn | status::kMoving);
}

// Each of three refused requests exits with status 1. An out-of-range choice for _pwm_frequency
// leaves the stored 1. Power-on for motor 2 is refused while it has an overheat fault. Motor 3
// does not exist.
TEST_F(CliSessionTest, WritesTheControllerRefusesFail) {
    Start(SimConfig{});
    const ProgramResult enumeration = Cli({"set", "_pwm_frequency", "9"});
    EXPECT_EQ(enumeration.status, 1);
    EXPECT_FALSE(enumeration.err.empty());
    EXPECT_EQ(m_device->GetInt(1, obj::kPwmFrequency), 1);

    ASSERT_TRUE(m_device->SetInt(1, obj::kFault, 2, fault::kOverheat));
    const ProgramResult powerOn = Cli({"set", "_command", "2", "1"});
    EXPECT_EQ(powerOn.status, 1) << "no power while the motor is faulted";
    EXPECT_EQ(m_device->GetInt(1, obj::kStatus, 2).value() & status::kPowerOn, 0);

    const ProgramResult noMotor = Cli({"get", "_velocity", "3"});
    EXPECT_EQ(noMotor.status, 1) << "sub-index out of range";
}

// The device listens at 57600 while the CLI defaults to 115200, so only the call with --baud 57600
// gets an answer.
TEST_F(CliSessionTest, AWrongBaudRateGetsNoAnswer) {
    SimConfig config;
    config.baud = 57600;
    Start(config);
    EXPECT_EQ(Cli({"info"}).status, 1) << "the default 115200 is the wrong speed";
    const ProgramResult matching = Cli({"--baud", "57600", "get", "_pid"});
    ASSERT_EQ(matching.status, 0) << matching.err;
    EXPECT_EQ(matching.out, "102\n");
}

// The script divides by a variable holding zero. Afterwards the system status must show the script
// stopped with a fault, whose code in the bits above kSystemScriptFaultShift is DivisionByZero.
TEST_F(CliSessionTest, ScriptThatDividesByZeroStopsWithAFaultStatus) {
    Start(SimConfig{});
    const std::string script = m_directory / "fault.scr";
    test::TempDir::WriteFile(script, "x = 5; zero = 0; x = x / zero;");
    const ProgramResult download = Cli({"script", "download", script});
    ASSERT_EQ(download.status, 0) << download.err;
    ASSERT_EQ(Cli({"script", "run"}).status, 0);
    // 50 ms gives the script time to reach the division and stop.
    SleepMs(50);
    const ProgramResult status = Cli({"get", "_system_status"});
    ASSERT_EQ(status.status, 0) << status.err;
    const int32_t bits = std::stoi(status.out);
    EXPECT_EQ(bits & kSystemScriptRunning, 0);
    EXPECT_EQ(bits & kSystemScriptFault, kSystemScriptFault);
    EXPECT_EQ(bits >> kSystemScriptFaultShift, static_cast<int>(ScriptFault::DivisionByZero));
    // x still holds 5 because the faulting division stores nothing.
    const ProgramResult vars = Cli({"script", "vars", script});
    EXPECT_EQ(vars.out, "1\tx\t5\n2\tzero\t0\n");
}

// Each fault kind is set on its own and the same get is repeated. Noise before the start byte is
// skipped, but an answer from another id or with a bad checksum fails the call. Clearing the
// faults makes the call succeed again.
TEST_F(CliSessionTest, SurvivesABadLine) {
    SimConfig config;
    config.faultSeed = 11;
    Start(config);
    m_device->SetFaults({{FaultKind::Garbage, 100}});
    const ProgramResult garbage = Cli({"get", "_pid"});
    EXPECT_EQ(garbage.status, 0) << "noise before the start byte is skipped: " << garbage.err;
    m_device->SetFaults({{FaultKind::WrongId, 100}});
    EXPECT_EQ(Cli({"get", "_pid"}).status, 1) << "another id's answer is not taken";
    m_device->SetFaults({{FaultKind::Checksum, 100}});
    EXPECT_EQ(Cli({"get", "_pid"}).status, 1);
    m_device->SetFaults({});
    EXPECT_EQ(Cli({"get", "_pid"}).status, 0);
}

// kestrova-sim as a user starts it, stopped by its pid when the test ends (also on failure).
class SimProcess {
public:
    // The simulator's stdout goes to the ready file, where WaitReady reads its first line.
    // arguments is taken by value, so data() gives the writable char* that argv needs and the
    // strings live through the spawn.
    SimProcess(const std::string& program, std::vector<std::string> arguments,
               const test::TempDir& directory)
        : m_ready(directory / "ready") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_ready.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // A failed spawn leaves m_pid at -1, so WaitReady reports false and the destructor signals
        // nothing.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    // SIGTERM and a blocking waitpid run on every exit from the test, a failed assertion included,
    // so no simulator outlives it.
    ~SimProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // The class is not copyable, so only one object signals and reaps the pid.
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // True once it printed "ready DEVICE".
    bool WaitReady() const {
        // Polls every 5 ms for up to 5 s until the file holds a full line. That line must then
        // start with "ready ".
        const uint64_t deadline = TickCountMs() + 5000;
        while (test::TempDir::ReadFile(m_ready).find('\n') == std::string::npos &&
               TickCountMs() < deadline) {
            SleepMs(5);
        }
        return m_pid > 0 && test::TempDir::ReadFile(m_ready).starts_with("ready ");
    }

private:
    std::string m_ready;
    pid_t m_pid = -1;
};

// The CLI's stdout and stderr files go to m_output, apart from the link and the ready file in
// m_directory.
class CliWithSimProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(m_sim) || !std::filesystem::exists(m_cli)) {
            GTEST_SKIP() << "KESTROVA_BIN_DIR does not lead to both programs";
        }
    }
    ProgramResult Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", m_link});
        return RunProgram(m_cli, arguments, m_output);
    }

    const std::string m_sim = BinaryPath("/sim/kestrova-sim");
    const std::string m_cli = BinaryPath("/src/cli/kestrova-cli");
    test::TempDir m_directory;
    test::TempDir m_output;
    // Declared after m_directory because its path is built from it, and members are initialized in
    // declaration order.
    const std::string m_link = m_directory / "line";
};

// Both programs as a user starts them.
TEST_F(CliWithSimProgramTest, SessionAgainstTheSimulatorProcess) {
    // Controller id 7 with model 212 is given on the command line, and the link path is where the
    // CLI connects.
    SimProcess sim(m_sim, {"--link", m_link, "--controller", "7:212"}, m_directory);
    ASSERT_TRUE(sim.WaitReady());

    const ProgramResult info = Cli({"--id", "7", "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("product id: 212\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("motor type: 1"), std::string::npos) << info.out;
    const ProgramResult set = Cli({"--id", "7", "set", "_max_current", "2", "25"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "10\n") << "a 10 A model limits its maximum";
}

// The script adds 0.5 after every 5 ms sleep and loops until the total reaches 1000000. It is
// therefore still running when checked, and far from done when stopped.
TEST_F(CliWithSimProgramTest, ScriptDownloadRunVariablesAndStop) {
    SimProcess sim(m_sim, {"--link", m_link}, m_directory);
    ASSERT_TRUE(sim.WaitReady());
    const std::string script = m_directory / "count.scr";
    test::TempDir::WriteFile(script, "step = 0.5;\nloop:\n  total += step;\n  sleep(5);\n"
                                     "  if (total < 1000000) goto loop;\n");

    const ProgramResult download = Cli({"script", "download", script});
    ASSERT_EQ(download.status, 0) << download.err;
    EXPECT_NE(download.out.find(" byte(s) successfully\n"), std::string::npos) << download.out;
    ASSERT_EQ(Cli({"script", "run"}).status, 0);
    const ProgramResult status = Cli({"get", "_sst"});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(std::stoi(status.out) & kSystemScriptRunning, kSystemScriptRunning);

    // After 100 ms the total is above 1.0, which needs at least three rounds of adding 0.5.
    SleepMs(100);
    const ProgramResult vars = Cli({"script", "vars", script});
    ASSERT_EQ(vars.status, 0) << vars.err;
    ASSERT_TRUE(vars.out.starts_with("1\tstep\t0.5\n2\ttotal\t")) << vars.out;
    // The value of total is the text after the last tab.
    EXPECT_GT(std::stof(vars.out.substr(vars.out.rfind('\t') + 1)), 1.0f) << vars.out;

    // After stop, _sst reads 0. monitor names _sst as _system_status:0 in its CSV header, and its
    // first row starts with time 0 and status 0.
    ASSERT_EQ(Cli({"script", "stop"}).status, 0);
    const ProgramResult stopped = Cli({"get", "_sst"});
    EXPECT_EQ(stopped.out, "0\n");
    const ProgramResult watched =
        Cli({"monitor", "_sst", "_script_variable:2", "--rate", "20", "--count", "2"});
    ASSERT_EQ(watched.status, 0) << watched.err;
    EXPECT_TRUE(watched.out.starts_with("time_ms,_system_status:0,_script_variable:2\n0,0,"))
        << watched.out;
}

} // namespace
} // namespace kestrova::sim
