// kestrova-cli updating kestrova-sim, both as separate processes, as a user runs them.
#include "TempDir.h"
#include "firmware/FirmwareInfo.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared here so posix_spawn can hand both children the test's own environment, which still
// holds KESTROVA_BIN_DIR and anything else the programs read.
extern char** environ;

namespace kestrova {
namespace {

using test::TempDir;

// Gives an empty path when KESTROVA_BIN_DIR is unset; std::filesystem::exists fails on that, so
// the test skips instead of spawning nothing.
std::string Binary(const std::string& relative) {
    const char* binaries = std::getenv("KESTROVA_BIN_DIR");
    return binaries == nullptr ? std::string() : std::string(binaries) + "/" + relative;
}

// A child whose stdout and stderr come back through one pipe; killed by its pid if the test
// ends before it exited.
class Child {
public:
    // argv is taken by value so the strings behind the char pointers stay alive through the
    // posix_spawn call. If pipe fails, both m_pid and m_output stay -1.
    explicit Child(std::vector<std::string> argv) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        std::vector<char*> pointers;
        for (std::string& word : argv) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        // posix_spawn does no PATH search, so argv[0] must be a full path to the program. On
        // failure m_pid is reset to -1 so that neither the destructor nor Wait acts on a pid that
        // was never started.
        if (posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
        m_output = pipeEnds[0];
    }
    // Covers a test that returns early on a failed ASSERT: the child is killed and reaped rather
    // than left running.
    ~Child() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }

    // One line of output, or "" when none came in time.
    std::string ReadLine(int timeoutMs) {
        // Reads one byte at a time so nothing after the newline is taken from the pipe, and polls
        // in 50 ms slices until the deadline. The newline is not part of the result. If the child
        // closes its output, the part gathered so far is returned.
        std::string line;
        const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(timeoutMs);
        while (TickCountMs() < deadline) {
            pollfd fd{m_output, POLLIN, 0};
            char c = 0;
            if (::poll(&fd, 1, 50) <= 0) {
                continue;
            }
            if (::read(m_output, &c, 1) != 1 || c == '\n') {
                return line;
            }
            line += c;
        }
        return {};
    }
    // Everything the child wrote until it exited, and its exit status (-1: did not exit).
    int Wait(std::string& output) {
        char buffer[4096];
        // The read loop ends only at end-of-file, which needs the parent's write end closed in the
        // constructor. Without that, this would block forever.
        for (ssize_t count; (count = ::read(m_output, buffer, sizeof buffer)) > 0;) {
            output.append(buffer, static_cast<size_t>(count));
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Returns 0 only if the child handles SIGTERM and exits with status 0. Default termination by
    // the signal gives -1.
    int Stop() {
        ::kill(m_pid, SIGTERM);
        std::string ignored;
        return Wait(ignored);
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

TEST(FirmwareProcess, KestrovaCliUpdatesKestrovaSim) {
    const std::string sim = Binary("sim/kestrova-sim");
    const std::string cli = Binary("src/cli/kestrova-cli");
    if (!std::filesystem::exists(sim) || !std::filesystem::exists(cli)) {
        GTEST_SKIP() << "KESTROVA_BIN_DIR does not lead to kestrova-sim and kestrova-cli";
    }
    TempDir dir;
    std::string image(7000, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 13);
    }
    const std::string block = FormatFirmwareInfoBlock(102);
    // Puts the info block at offset 100 over the byte pattern. Replacing the same number of bytes
    // keeps the image at 7000 bytes.
    image.replace(100, block.size(), block);
    const std::string file = (dir / "OB_DCX.bin").string();
    TempDir::WriteFile(file, image);
    const std::string received = (dir / "received.bin").string();

    Child simulator({sim, "--firmware-out", received});
    // The simulator's first line must be "ready " followed by the device path. rfind with position
    // 0 is a prefix test, and substr(6) strips that prefix.
    const std::string ready = simulator.ReadLine(5000);
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    const std::string device = ready.substr(6);

    Child update({cli, "--port", device, "firmware", "update", file});
    std::string output;
    EXPECT_EQ(update.Wait(output), 0) << output;
    EXPECT_NE(output.find("File transfer success."), std::string::npos) << output;
    // The whole transfer must arrive byte for byte, info block included.
    EXPECT_EQ(TempDir::ReadFile(received), image);
    EXPECT_EQ(simulator.Stop(), 0);
}

} // namespace
} // namespace kestrova
