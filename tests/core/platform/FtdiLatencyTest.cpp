/*
 * Tests SetFtdiLatencyTimers against a fake device tree in a temporary directory, where each port
 * folder may hold a latency_timer file. The setter writes 1 to each timer it finds. Its result
 * counts the timers that end up at 1 and names the ports it could not write. LatencyTimerNotice
 * turns those names into a one-line message, or an empty string when none were refused.
 */
#include "platform/FtdiLatency.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class FtdiLatencyTest : public ::testing::Test {
protected:
    // A port folder without a timer file stands for a serial port that has no latency attribute.
    void AddPort(const std::string& name, bool withTimer, const std::string& value = "16\n") {
        fs::create_directories(root / name);
        if (withTimer) {
            test::TempDir::WriteFile(root / name / "latency_timer", value);
        }
    }

    // The timers as a user without the right to write them sees them: read-only files for
    // ordinary users; under root the call runs in a child that has dropped to "nobody".
    LatencyTimerResult SetAsUnprivilegedUser() {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            // Directories stay 0755 so they can still be listed, and every file becomes 0444 so an
            // ordinary user's write is refused.
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0444));
        }
        fs::permissions(root, fs::perms(0755));
        fs::permissions(dir.Path(), fs::perms(0755));
        if (::geteuid() != 0) {
            return SetFtdiLatencyTimers(root.string());
        }
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        // Root ignores file modes, so the call runs in a forked child that switches to uid and gid
        // 65534 and reports back through the pipe.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            // The group is changed first because the child could no longer change it after setuid;
            // exit 3 marks a failed switch.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(3);
            }
            const LatencyTimerResult result = SetFtdiLatencyTimers(root.string());
            // The report is the count followed by each denied port, separated by blanks, so port
            // names must not contain blanks.
            std::string report = std::to_string(result.set);
            for (const std::string& port : result.denied) {
                report += " " + port;
            }
            // A short write exits 4. _exit skips the test framework's exit handlers in the child.
            const bool sent = ::write(pipeEnds[1], report.data(), report.size()) ==
                              static_cast<ssize_t>(report.size());
            ::_exit(sent ? 0 : 4);
        }
        ::close(pipeEnds[1]);
        // The parent has closed its write end, so the read loop sees end of file once the child
        // exits instead of blocking.
        std::string report;
        char buffer[256];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            report.append(buffer, static_cast<size_t>(got));
        }
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        LatencyTimerResult result;
        std::istringstream words(report);
        words >> result.set;
        for (std::string port; words >> port;) {
            result.denied.push_back(port);
        }
        return result;
    }

    test::TempDir dir;
    fs::path root = dir.Path() / "usb-serial";
};

TEST_F(FtdiLatencyTest, EveryPortWithATimerGetsOneMillisecond) {
    AddPort("ttyUSB0", true);
    AddPort("ttyUSB1", false); // not an FTDI chip: no latency attribute
    AddPort("ttyUSB2", true);
    const LatencyTimerResult result = SetFtdiLatencyTimers(root.string());
    // ttyUSB1 has no timer, so it is neither counted nor denied.
    EXPECT_EQ(result.set, 2);
    EXPECT_TRUE(result.denied.empty());
    EXPECT_EQ(LatencyTimerNotice(result), "");
    EXPECT_EQ(test::TempDir::ReadFile(root / "ttyUSB0" / "latency_timer"), "1\n");
    EXPECT_EQ(test::TempDir::ReadFile(root / "ttyUSB2" / "latency_timer"), "1\n");
    EXPECT_FALSE(fs::exists(root / "ttyUSB1" / "latency_timer"));
}

TEST_F(FtdiLatencyTest, MissingDirectoryIsSilentlyNothing) {
    const LatencyTimerResult result = SetFtdiLatencyTimers((root / "absent").string());
    EXPECT_EQ(result.set, 0);
    EXPECT_TRUE(result.denied.empty());
}

// Without the udev rule a user may not write the timer: that must be told, once, naming the
// ports. A timer the rule already set to 1 is fine as it is.
TEST_F(FtdiLatencyTest, RefusedWriteIsReportedUnlessTheTimerIsAlreadyOne) {
    AddPort("ttyUSB0", true, "16\n");
    AddPort("ttyUSB1", true, "1\n");
    AddPort("ttyUSB3", true, "16\n");
    const LatencyTimerResult result = SetAsUnprivilegedUser();
    // ttyUSB1 could not be written either, but it already holds 1, so it counts as set rather than
    // denied.
    EXPECT_EQ(result.set, 1);
    std::vector<std::string> denied = result.denied;
    // The denied ports are sorted because the test does not rely on the order in which they are
    // found.
    std::sort(denied.begin(), denied.end());
    EXPECT_EQ(denied, (std::vector<std::string>{"ttyUSB0", "ttyUSB3"}));
    EXPECT_EQ(test::TempDir::ReadFile(root / "ttyUSB0" / "latency_timer"), "16\n");

    const std::string notice = LatencyTimerNotice(result);
    EXPECT_NE(notice.find("ttyUSB0"), std::string::npos) << notice;
    EXPECT_NE(notice.find("ttyUSB3"), std::string::npos) << notice;
    EXPECT_NE(notice.find("16 ms"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line: " << notice;
}

} // namespace
} // namespace kestrova
