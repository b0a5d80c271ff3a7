/*
 * Starts a test's helper program with posix_spawnp and supervises it by pid. The constructor
 * creates a temporary output file, points the child's stdout and stderr at it and its stdin at
 * /dev/null. WaitForExit polls waitpid and caches the exit status in m_status, so later calls,
 * Stop and the destructor return that cached value without touching the pid again. The destructor
 * stops a child that still runs and then deletes the output file.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child gets the test program's own environment.
extern char** environ;

namespace kestrova::test {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::filesystem::path& workDir) {
    // mkstemp replaces the trailing XXXXXX in place, so the array must be writable and holds the
    // real file name afterwards.
    char pattern[] = "/tmp/kestrova-child-XXXXXX";
    const int output = ::mkstemp(pattern);
    if (output < 0) {
        // Without an output file nothing is spawned: m_pid stays -1 and every query reports status
        // -1.
        return;
    }
    m_outputFile = pattern;
    // posix_spawnp wants mutable char pointers ending in a null pointer; they point into `argv`,
    // which lives until the call returns.
    std::vector<char*> pointers;
    for (std::string& word : argv) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    // After the two dup2 actions the child no longer needs its copy of the original descriptor.
    posix_spawn_file_actions_addclose(&actions, output);
    if (!workDir.empty()) {
        // addchdir_np is a glibc extension; an empty path keeps the test's working directory.
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    }
    if (::posix_spawnp(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) {
        // A failed spawn leaves m_pid at -1, so IsRunning is false and WaitForExit returns -1 at
        // once.
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(output);
}

ChildProcess::~ChildProcess() {
    Stop();
    if (!m_outputFile.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_outputFile, ignored);
    }
}

bool ChildProcess::IsRunning() {
    // Checks once without waiting; a child that never started or has been reaped has m_pid at -1
    // and reports false.
    return WaitForExit(0) == -1 && m_pid > 0;
}

// With ms 0 the child is checked exactly once; otherwise waitpid is polled every 2 ms until the
// deadline.
int ChildProcess::WaitForExit(int ms) {
    if (m_pid <= 0) {
        return m_status;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // A normal exit gives its code; a child ended by a signal gives 128 plus the signal,
            // e.g. SIGTERM (15) gives 143.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int ChildProcess::Stop() {
    if (m_pid <= 0) {
        return m_status;
    }
    ::kill(m_pid, SIGTERM);
    // Gives the child 2 s to exit after SIGTERM before forcing it with SIGKILL and waiting up to 5
    // s more.
    if (WaitForExit(2000) == -1) {
        ::kill(m_pid, SIGKILL);
        WaitForExit(5000);
    }
    return m_status;
}

// Reads the whole file on each call, so a running child's output is whatever it has written so
// far.
std::string ChildProcess::Output() const {
    std::ifstream file(m_outputFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool ChildProcess::IsInstalled(const std::string& program) {
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to /usr/bin and /bin.
    std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry between colons yields just the program name, which access then tests
        // relative to the current directory.
        if (::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace kestrova::test
