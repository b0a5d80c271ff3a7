// A program the test starts as its own process, with its output kept in a file; it is killed by
// its pid if the test ends while it still runs.
//
//   ChildProcess relay({"socat", "PTY,link=/tmp/x/tty,raw,echo=0", "EXEC:rb --ymodem"}, dir);
//   ASSERT_TRUE(relay.IsRunning());
//   relay.WaitForExit(5000);   // the exit status, or -1 when it did not end in time
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrova::test {

class ChildProcess {
public:
    // argv[0] is looked up in PATH. The child starts in `workDir` when one is given; its stdout
    // and stderr go to a file that Output() reads.
    explicit ChildProcess(std::vector<std::string> argv, const std::filesystem::path& workDir = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool IsRunning();
    // The exit status (128 + signal for a killed child), or -1 when it still runs after `ms`.
    int WaitForExit(int ms);
    // Sends SIGTERM and waits a little, then SIGKILL.
    int Stop();
    std::string Output() const;

    // Whether `program` is found in PATH.
    static bool IsInstalled(const std::string& program);

private:
    pid_t m_pid = -1;
    int m_status = -1;
    std::filesystem::path m_outputFile;
};

} // namespace kestrova::test
