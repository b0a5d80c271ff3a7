// kestrova-sim as a user runs it: a separate process, its ready line, its link, its signals.
#include "SerialTestClient.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the child's environment explicitly, so passing this process's own environment
// lets kestrova-sim see the same variables the test runs with.
extern char** environ;

namespace kestrova::sim {
namespace {

using test::AnswerValue;
using test::SerialTestClient;

// Returns an empty string when KESTROVA_BIN_DIR is unset, and SetUp skips every test in that case.
// Otherwise "/opt/b" gives "/opt/b/sim/kestrova-sim".
std::string SimulatorPath() {
    const char* binaries = std::getenv("KESTROVA_BIN_DIR");
    return binaries == nullptr ? std::string() : std::string(binaries) + "/sim/kestrova-sim";
}

// The pid in the name keeps two runs of the suite that share one temporary directory from removing
// or reusing each other's link and state files.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "kestrova-sim-program-" + std::to_string(::getpid()) + "-" + name;
}

// One kestrova-sim process; killed by its pid if a test ends before it stopped it.
class SimProcess {
public:
    // The child gets the pipe's write end as its stdout and closes its inherited read end, so only
    // this object reads the simulator's output. If pipe() fails, both members stay -1 and the
    // destructor has nothing to undo.
    explicit SimProcess(const std::vector<std::string>& arguments) {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string program = SimulatorPath();
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // posix_spawn leaves the pid unspecified on failure, so it is reset to -1 to keep the
        // destructor from signalling an arbitrary process.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_output = out[0];
    }
    ~SimProcess() {
        // Only a child not yet reaped by Stop or Wait is killed. waitpid then reaps it so no
        // zombie outlives the test.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }

    // The first line on stdout, or "" when none came in time.
    std::string ReadLine(int timeoutMs) {
        std::string line;
        // With timeoutMs 5000 at tick 1000, the deadline is tick 6000.
        const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(timeoutMs);
        while (TickCountMs() < deadline) {
            pollfd fd{m_output, POLLIN, 0};
            // Polling in 50 ms slices lets the loop recheck the deadline. A time-out or poll error
            // simply loops again until the deadline passes.
            if (::poll(&fd, 1, 50) <= 0) {
                continue;
            }
            char c = 0;
            // Reading one byte at a time takes nothing past the first newline from the pipe. A
            // read of 0 means the child closed stdout or exited, which ends the wait.
            if (::read(m_output, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        // Reached on time-out or end-of-file; any partial line without a newline is discarded.
        return {};
    }
    // Sends the signal and returns the exit status (-1 when it did not exit normally).
    int Stop(int signal) {
        ::kill(m_pid, signal);
        return Wait();
    }
    // Blocks until the child exits and clears m_pid so the destructor does not signal a reaped
    // pid. A child killed by a signal yields -1, which no normal exit status can equal.
    int Wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

class SimProgramTest : public ::testing::Test {
protected:
    // Removing leftovers from an earlier run means the link and state the tests inspect are only
    // ever the ones this run's simulator made. std::filesystem::remove just returns false when the
    // path is absent.
    void SetUp() override {
        if (SimulatorPath().empty() || !std::filesystem::exists(SimulatorPath())) {
            GTEST_SKIP() << "KESTROVA_BIN_DIR does not lead to kestrova-sim";
        }
        std::filesystem::remove(m_link);
        std::filesystem::remove(m_state);
    }
    void TearDown() override {
        std::filesystem::remove(m_link);
        std::filesystem::remove(m_state);
    }

    std::string m_link = TempPath("link");
    std::string m_state = TempPath("state");
};

TEST_F(SimProgramTest, ServesOnItsLinkUntilSigterm) {
    SimProcess sim({"--link", m_link, "--controller", "1:102", "--controller", "2:1301"});
    const std::string ready = sim.ReadLine(5000);
    // The ready line is "ready " followed by the device path. substr(6) drops those six
    // characters, and what remains must be where the link points.
    ASSERT_TRUE(ready.starts_with("ready /dev/")) << ready;
    EXPECT_EQ(std::filesystem::read_symlink(m_link).string(), ready.substr(6));
    {
        // The client lives in its own scope so it closes the port before the simulator is stopped.
        SerialTestClient client(m_link, 115200);
        const auto answer = client.ReadObject(2, obj::kProductId, 0);
        ASSERT_TRUE(answer);
        EXPECT_EQ(AnswerValue(*answer).AsInt32(), 1301);
    }
    // symlink_status does not follow the link, so even a dangling link left behind would count as
    // existing and fail the check.
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_link)));
}

TEST_F(SimProgramTest, SigintStopsItCleanlyToo) {
    SimProcess sim({"--link", m_link});
    ASSERT_TRUE(sim.ReadLine(5000).starts_with("ready "));
    EXPECT_EQ(sim.Stop(SIGINT), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_link)));
}

TEST_F(SimProgramTest, StateFileSurvivesARestart) {
    {
        SimProcess sim({"--link", m_link, "--state", m_state});
        ASSERT_TRUE(sim.ReadLine(5000).starts_with("ready "));
        SerialTestClient client(m_link, 115200);
        ASSERT_TRUE(client.WriteFloat(1, 153, 2, 2222.0f)); // _max_velocity of motor 2
        // The save command is what makes the simulator write the state file that the second
        // process below loads; it must be acknowledged.
        const auto saved =
            client.WriteInt(1, obj::kSystemCommand, 0, syscmd::kSaveToFlash, kProtoInt16);
        ASSERT_TRUE(saved);
        ASSERT_EQ(test::AnswerClass(*saved), kClassAck);
        EXPECT_EQ(sim.Stop(SIGTERM), 0);
    }
    SimProcess sim({"--link", m_link, "--state", m_state});
    ASSERT_TRUE(sim.ReadLine(5000).starts_with("ready "));
    SerialTestClient client(m_link, 115200);
    const auto answer = client.ReadObject(1, 153, 2, kProtoFloat);
    ASSERT_TRUE(answer);
    EXPECT_FLOAT_EQ(AnswerValue(*answer).AsFloat(), 2222.0f);
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
}

TEST_F(SimProgramTest, RefusesWhatItCannotServe) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // A state file whose value line is malformed, so the third case fails while loading it rather
    // than on its arguments.
    std::ofstream(m_state) << "controller 1\nvalue broken\n";
    // Expected exit status: 2 for each rejected command-line value, and 1 for the state file that
    // cannot be loaded.
    const Case cases[] = {
        {{"--controller", "1:999"}, 2},
        {{"--fault", "loud:5"}, 2},
        {{"--state", m_state}, 1},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's last argument, so the failing case can be told apart.
        SCOPED_TRACE(c.arguments.back());
        SimProcess sim(c.arguments);
        // Each process exits without printing, so ReadLine returns "" on end-of-file rather than
        // waiting the whole two seconds.
        EXPECT_EQ(sim.ReadLine(2000), "") << "no ready line";
        EXPECT_EQ(sim.Wait(), c.status);
    }
}

} // namespace
} // namespace kestrova::sim
