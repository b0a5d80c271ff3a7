// Ports that another program holds: its UUCP lock or its open descriptor keeps us off the line.
#include "comm/transport/PortHolders.h"

#include "ChildProcess.h"
#include "PtyPeer.h"
#include "TempDir.h"
#include "comm/scan/ScanDevices.h"
#include "comm/transport/PortLock.h"
#include "comm/transport/SerialCOM.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kestrova {
namespace {

using test::ChildProcess;
using test::PtyPeer;
using test::TempDir;

std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A pid that lived and has ended.
pid_t EndedPid() {
    ChildProcess child({"true"});
    const pid_t pid = child.Pid();
    child.WaitForExit(5000);
    return pid;
}

// Points the lock folder of every port of the test at its own folder, and back afterwards.
class ScopedLockDirectory {
public:
    explicit ScopedLockDirectory(const std::filesystem::path& folder) {
        const char* old = std::getenv(kLockDirectoryVariable);
        m_old = old == nullptr ? std::optional<std::string>() : std::string(old);
        ::setenv(kLockDirectoryVariable, folder.c_str(), 1);
    }
    ~ScopedLockDirectory() {
        if (m_old) {
            ::setenv(kLockDirectoryVariable, m_old->c_str(), 1);
        } else {
            ::unsetenv(kLockDirectoryVariable);
        }
    }

private:
    std::optional<std::string> m_old;
};

TEST(PortLock, LockFilesAreNamedAsSerialProgramsNameThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS12", "LCK..ttyS12"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/tmp/odd/device", "LCK..device"},
    };
    for (const auto& [device, name] : cases) {
        EXPECT_EQ(LockFileName(device), name) << device;
    }
}

struct OwnerCase {
    const char* what;
    std::string content; // of LCK..ttyUSB7; empty: no file
    bool held;
};

TEST(PortLock, OnlyALiveOtherProcessHoldsTheLock) {
    ChildProcess other({"sleep", "30"});
    ASSERT_GT(other.Pid(), 0);
    const pid_t ended = EndedPid();
    std::string binary(4, '\0');
    const int32_t otherPid = other.Pid();
    std::memcpy(binary.data(), &otherPid, sizeof otherPid);
    const OwnerCase cases[] = {
        {"no lock file", "", false},
        {"a live program", LockText(other.Pid()), true},
        {"a live program, pid in binary", binary, true},
        {"a program that has ended", LockText(ended), false},
        {"ourselves", LockText(::getpid()), false},
        {"no pid in it", "hello\n", false},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir locks;
        if (!c.content.empty()) {
            TempDir::WriteFile(locks / "LCK..ttyUSB7", c.content);
        }
        const std::optional<pid_t> owner = LockOwner(locks.Path().string(), "/dev/ttyUSB7");
        EXPECT_EQ(owner.has_value(), c.held);
        if (c.held && owner) {
            EXPECT_EQ(*owner, other.Pid());
        }
    }
}

// "519\n" is four bytes, as a binary pid is; read as binary it named no live program, and the
// port of a holder with a three-digit pid was taken from it. Pid 1 always lives.
TEST(PortLock, AShortTextPidIsNotTakenForABinaryOne) {
    for (const std::string content : {"  1\n", "1\n", "   1"}) {
        TempDir locks;
        TempDir::WriteFile(locks / "LCK..ttyUSB7", content);
        EXPECT_EQ(LockOwner(locks.Path().string(), "/dev/ttyUSB7"), std::optional<pid_t>(1))
            << "\"" << content << "\"";
    }
}

TEST(PortLock, OursIsTakenOverAStaleOneAndRemovedAgain) {
    TempDir locks;
    const std::filesystem::path file = locks / "LCK..ttyUSB7";
    TempDir::WriteFile(file, LockText(EndedPid()));
    {
        PortLock lock;
        ASSERT_EQ(lock.Acquire(locks.Path().string(), "/dev/ttyUSB7"), PortLock::Outcome::Locked);
        EXPECT_EQ(TempDir::ReadFile(file), LockText(::getpid()));
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    ChildProcess other({"sleep", "30"});
    TempDir::WriteFile(file, LockText(other.Pid()));
    PortLock lock;
    EXPECT_EQ(lock.Acquire(locks.Path().string(), "/dev/ttyUSB7"), PortLock::Outcome::HeldByOther);
    EXPECT_EQ(lock.Owner(), other.Pid());
    lock.Release();
    EXPECT_EQ(TempDir::ReadFile(file), LockText(other.Pid())) << "another's lock is never removed";

    EXPECT_EQ(lock.Acquire((locks / "missing").string(), "/dev/ttyUSB7"),
              PortLock::Outcome::NotPossible);
}

// A pseudo-terminal that a test peer serves, and another program that has its slave open the way
// a terminal program would, with bytes waiting for that program.
class HeldPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.IsReady());
        const uint8_t waiting[] = {'o', 'k', '\r', '\n'};
        ASSERT_TRUE(peer.Send(waiting));
        ASSERT_TRUE(WaitForInputQueue(sizeof waiting));
        ASSERT_EQ(::tcgetattr(Observer(), &before), 0);
    }
    void TearDown() override {
        LetGo();
        if (m_observer >= 0) {
            ::close(m_observer);
        }
    }

    // Another program opens the slave, the way a terminal program would: `sleep` with the port as
    // its input, left behind by a shell so that it is no child of the peer's process (a child of
    // the program that made a pseudo-terminal may have the slave only by inheritance).
    void HoldElsewhere() {
        ChildProcess shell({"sh", "-c", "sleep 30 < " + peer.SlavePath() + " & echo $!"});
        ASSERT_EQ(shell.WaitForExit(5000), 0);
        holderPid = std::atoi(shell.Output().c_str());
        ASSERT_GT(holderPid, 0) << shell.Output();
        for (int waited = 0; waited < 5000; waited += 10) {
            if (FindOpenHolder(peer.SlavePath())) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the holder never opened the port";
    }
    void LetGo() {
        if (holderPid > 0) {
            ::kill(holderPid, SIGTERM);
            for (int waited = 0; waited < 5000 && ::kill(holderPid, 0) == 0; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            holderPid = 0;
        }
    }

    // Reads nothing: only counts what waits in the slave's input queue.
    int Observer() {
        if (m_observer < 0) {
            m_observer = ::open(peer.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        }
        return m_observer;
    }
    int InputQueue() {
        int count = -1;
        ::ioctl(Observer(), FIONREAD, &count);
        return count;
    }
    bool WaitForInputQueue(int count) {
        for (int waited = 0; waited < 2000 && InputQueue() < count; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return InputQueue() >= count;
    }

    // Nothing went out, nothing was flushed, the line settings are as they were.
    void ExpectLineUntouched() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(peer.Received().empty()) << peer.Received().size() << " bytes were sent";
        EXPECT_EQ(InputQueue(), 4) << "the holder's input was flushed";
        termios after{};
        ASSERT_EQ(::tcgetattr(Observer(), &after), 0);
        EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
    }

    TempDir locks;
    ScopedLockDirectory lockDirectory{locks.Path()};
    PtyPeer peer;
    pid_t holderPid = 0;
    termios before{};

private:
    int m_observer = -1;
};

TEST_F(HeldPortTest, APortAnotherProgramHasOpenIsNeitherFlushedNorProbed) {
    HoldElsewhere();
    CConnectionRegistry registry;
    const ScanSettings settings{1, 3, 0, 8, 10};
    EXPECT_EQ(ScanDevices(registry, settings, ScanSources{nullptr, {peer.SlavePath()}}), 0);
    ExpectLineUntouched();

    CSerialCOM port(peer.SlavePath(), 115200);
    EXPECT_FALSE(port.Open());
    ASSERT_TRUE(port.Holder().has_value());
    EXPECT_EQ(port.Holder()->pid, holderPid);
    EXPECT_EQ(BusyText(*port.Holder()), "busy (pid " + std::to_string(holderPid) + ", sleep)");
    ExpectLineUntouched();

    // Once the program has let go, the port is ours again.
    LetGo();
    ASSERT_TRUE(port.Open());
    EXPECT_FALSE(port.Holder().has_value());
}

TEST_F(HeldPortTest, ALiveLockKeepsUsOffAndOursLastsWhileWeHoldThePort) {
    const std::filesystem::path file = locks / LockFileName(DevicePathOf(peer.SlavePath()));
    ChildProcess owner({"sleep", "30"});
    TempDir::WriteFile(file, LockText(owner.Pid()));
    CSerialCOM port(peer.SlavePath(), 115200);
    EXPECT_FALSE(port.Open());
    ASSERT_TRUE(port.Holder().has_value());
    EXPECT_EQ(port.Holder()->pid, owner.Pid());
    ExpectLineUntouched();

    // A lock left by a program that has ended is cleared away and replaced by ours.
    owner.Stop();
    ASSERT_TRUE(port.Open());
    EXPECT_EQ(TempDir::ReadFile(file), LockText(::getpid()));
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(HeldPortTest, TheProgramThatMadeAPseudoTerminalDoesNotHoldIt) {
    // The peer of this very process holds the master and keeps the slave open; a virtual
    // controller or socat in another process does the same, and is found through the master.
    EXPECT_FALSE(FindOpenHolder(peer.SlavePath()).has_value());
    ChildProcess relay(
        {"socat", "PTY,link=" + (locks / "tty").string() + ",raw,echo=0", "EXEC:sleep 30"});
    for (int waited = 0; waited < 5000 && !std::filesystem::exists(locks / "tty"); waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(locks / "tty")) << relay.Output();
    EXPECT_FALSE(FindOpenHolder(DevicePathOf((locks / "tty").string())).has_value());
    CSerialCOM port((locks / "tty").string(), 115200);
    EXPECT_TRUE(port.Open());
}

} // namespace
} // namespace kestrova
