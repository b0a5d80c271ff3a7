/*
 * Exercises CSerialCOM on pseudo-terminals, most of them served by a PtyPeer that records what
 * arrives and can answer writes with timed pieces. The tests cover failed opens and their errno,
 * one opener per device, raw eight-bit line settings, byte transparency, and BytesAvailable with
 * Purge. They also cover how SetTimeouts shapes reads and writes: the first value bounds a read,
 * the second a write, and the third ends a read once the gap between bytes exceeds it. Two tests
 * use a bare master that never reads or is closed, to fill the line or hang it up.
 */
#include "comm/transport/SerialCOM.h"

#include "PtyPeer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::PtyPeer;

// Each int is narrowed to a byte, so values above 255 wrap.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) {
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

// Collects what the peer sends until `count` bytes are there or a second has passed.
std::vector<uint8_t> ReadAtLeast(CSerialCOM& port, size_t count) {
    std::vector<uint8_t> got;
    const uint64_t deadline = TickCountMs() + 1000;
    while (got.size() < count && TickCountMs() < deadline) {
        // Waiting first keeps the loop from spinning while nothing has come; Read then takes at
        // most 64 bytes per pass.
        port.WaitForInput(50);
        uint8_t buffer[64];
        const int n = port.Read(buffer);
        if (n > 0) {
            got.insert(got.end(), buffer, buffer + n);
        }
    }
    return got;
}

TEST(SerialCOMClosedTest, AMissingPortStaysClosedAndEveryOperationFails) {
    CSerialCOM port("/dev/kestrova-no-such-port", 115200);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.IsOpen());
    // Open keeps the errno of its failure; the other calls report failure with -1 or false, while
    // Purge and WaitForInput return quietly.
    EXPECT_EQ(port.LastErrno(), ENOENT);
    const uint8_t data[3] = {1, 2, 3};
    uint8_t buffer[3];
    EXPECT_EQ(port.Write(data), -1);
    EXPECT_EQ(port.Read(buffer), -1);
    EXPECT_EQ(port.BytesAvailable(), -1);
    EXPECT_FALSE(port.SetTimeouts(100, 100, 0));
    port.Purge();
    port.WaitForInput(5);
    // Close on a port that never opened still returns true.
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialCOMClosedTest, APathThatIsNotATerminalDoesNotOpen) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / "kestrova-serial-not-a-tty";
    std::FILE* handle = std::fopen(file.c_str(), "w");
    ASSERT_NE(handle, nullptr);
    std::fclose(handle);
    // A regular file and /dev/null are both not terminals, so Open fails with ENOTTY.
    for (const char* path : {file.c_str(), "/dev/null"}) {
        CSerialCOM port(path, 115200);
        EXPECT_FALSE(port.Open()) << path;
        EXPECT_FALSE(port.IsOpen()) << path;
        EXPECT_EQ(port.LastErrno(), ENOTTY) << path;
    }
    std::filesystem::remove(file);
}

TEST(SerialCOMClosedTest, OnlyStandardBaudRatesAreSupported) {
    for (uint32_t rate : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u, 460800u, 921600u}) {
        EXPECT_TRUE(IsSupportedBaudRate(rate)) << rate;
    }
    // Zero, odd values and rates between or above the standard ones are all refused.
    for (uint32_t rate : {0u, 1u, 12345u, 100000u, 5000000u}) {
        EXPECT_FALSE(IsSupportedBaudRate(rate)) << rate;
    }
}

class SerialCOMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.IsReady());
        ASSERT_TRUE(port.Open()) << port.LastErrno();
    }

    PtyPeer peer;
    // Declared after peer, so the slave path exists when the port is built.
    CSerialCOM port{peer.SlavePath(), 115200};
};

TEST_F(SerialCOMTest, OpenTwiceKeepsTheSameLink) {
    const int handle = port.Handle();
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(port.Handle(), handle);
    EXPECT_EQ(port.Name(), peer.SlavePath());
}

TEST_F(SerialCOMTest, ASecondOpenOfTheSameDeviceFailsUntilTheFirstCloses) {
    CSerialCOM second(peer.SlavePath(), 115200);
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    // While the first port holds the device, a second opener gets EBUSY.
    EXPECT_EQ(second.LastErrno(), EBUSY);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    // Closing a port that is already closed still returns true.
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(second.Open());
}

TEST_F(SerialCOMTest, AnUnsupportedBaudRateFailsAndReleasesThePort) {
    ASSERT_TRUE(port.Close());
    CSerialCOM odd(peer.SlavePath(), 12345);
    // The bad rate makes Open fail, and the device is released again, so the first port can reopen
    // it.
    EXPECT_FALSE(odd.Open());
    EXPECT_FALSE(odd.IsOpen());
    EXPECT_TRUE(port.Open());
}

TEST_F(SerialCOMTest, LineIsRawEightBitsWithoutFlowControl) {
    termios line{};
    ASSERT_EQ(tcgetattr(port.Handle(), &line), 0);
    // Canonical input, echo, signals and extended processing are off, as are software flow control
    // and newline and carriage-return translation.
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
}

TEST_F(SerialCOMTest, EveryByteValuePassesUnchangedBothWays) {
    std::vector<uint8_t> all;
    // All 256 values, including carriage return, newline and the flow-control characters that a
    // cooked line would change.
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<uint8_t>(value));
    }
    ASSERT_EQ(port.Write(all), 256);
    ASSERT_TRUE(peer.WaitForReceived(256, 2s));
    EXPECT_EQ(peer.Received(), all);

    ASSERT_TRUE(peer.Send(all));
    ASSERT_TRUE(port.SetTimeouts(1000, 100, 0));
    EXPECT_EQ(ReadAtLeast(port, 256), all);
}

TEST_F(SerialCOMTest, BytesAvailableCountsWaitingInputAndPurgeDropsIt) {
    EXPECT_EQ(port.BytesAvailable(), 0);
    ASSERT_TRUE(peer.Send(Bytes({1, 2, 3, 4, 5})));
    port.WaitForInput(1000);
    const uint64_t deadline = TickCountMs() + 1000;
    // The five bytes may arrive in parts, so the test waits until all are counted or a second has
    // passed.
    while (port.BytesAvailable() < 5 && TickCountMs() < deadline) {
        port.WaitForInput(10);
    }
    EXPECT_EQ(port.BytesAvailable(), 5);
    port.Purge();
    EXPECT_EQ(port.BytesAvailable(), 0);
    uint8_t buffer[8];
    // After Purge a read finds nothing and returns 0, not -1: an empty read is not an error.
    EXPECT_EQ(port.Read(buffer), 0);
}

TEST_F(SerialCOMTest, ReadWithoutTimeoutsReturnsAtOnceWithWhatIsThere) {
    uint8_t buffer[16];
    const uint64_t start = TickCountMs();
    // With no timeouts set, Read returns 0 at once when nothing is waiting.
    EXPECT_EQ(port.Read(buffer), 0);
    EXPECT_LT(TickCountMs() - start, 500u);
}

TEST_F(SerialCOMTest, ReadWaitsForItsTotalTimeoutWhenNothingComes) {
    // The first value, 60 ms, is the read's total timeout: an idle read lasts at least that long.
    ASSERT_TRUE(port.SetTimeouts(60, 100, 0));
    uint8_t buffer[16];
    const uint64_t start = TickCountMs();
    EXPECT_EQ(port.Read(buffer), 0);
    const uint64_t elapsed = TickCountMs() - start;
    EXPECT_GE(elapsed, 59u);
    EXPECT_LT(elapsed, 2000u);
}

TEST(SerialCOMWriteTest, WriteGivesUpAfterItsTimeoutWhenTheLineDoesNotDrain) {
    // A pseudo-terminal whose other side never reads: its buffer fills and stays full.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    CSerialCOM port(ptsname(master), 115200);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.SetTimeouts(100, 150, 0));
    // One mebibyte cannot fit in the line's buffer, so Write sends part of it, stops once its 150
    // ms write timeout runs out and returns the partial count.
    const std::vector<uint8_t> flood(1 << 20, 0x55);
    const uint64_t start = TickCountMs();
    const int sent = port.Write(flood);
    const uint64_t elapsed = TickCountMs() - start;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(flood.size()));
    EXPECT_GE(elapsed, 149u);
    EXPECT_LT(elapsed, 2000u);
    port.Close();
    close(master);
}

TEST(SerialCOMHangUpTest, AReadOnALineThatHungUpFailsAtOnce) {
    // The far side goes away (a relay that ended): the read says so instead of polling a line that
    // reports itself readable for the whole time-out.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    CSerialCOM port(ptsname(master), 115200);
    ASSERT_TRUE(port.Open());
    // Closing the master hangs up the line: the read fails with -1 within a second although its
    // timeout is three seconds, and LinkFault then names the cause for the write as well.
    ASSERT_TRUE(port.SetTimeouts(3000, 100, 1));
    EXPECT_EQ(port.LinkFault(), "") << "nothing to say while the line works";
    close(master);
    uint8_t byte = 0;
    const uint64_t start = TickCountMs();
    EXPECT_EQ(port.Read({&byte, 1}), -1);
    EXPECT_LT(TickCountMs() - start, 1000u);
    // What the failed exchange's message adds.
    EXPECT_EQ(port.LinkFault(), "the device was disconnected");
    EXPECT_EQ(port.Write(std::vector<uint8_t>{1}), -1);
    EXPECT_EQ(port.LinkFault(), "the device was disconnected");
}

TEST_F(SerialCOMTest, ReadCollectsPiecesUntilItHasEverything) {
    // The handler answers each write with 1, 2, 3 at once, then 4, 5 after 20 ms, then 6 after 20
    // ms more.
    peer.SetHandler([](std::vector<uint8_t>& pending) {
        pending.clear();
        return PtyPeer::Answer{{{1, 2, 3}, 0ms}, {{4, 5}, 20ms}, {{6}, 20ms}};
    });
    ASSERT_TRUE(port.SetTimeouts(3000, 100, 0));
    ASSERT_EQ(port.Write(Bytes({0})), 1);
    uint8_t buffer[6];
    // With no inter-byte interval, Read keeps collecting across the pauses until the six-byte
    // buffer is full.
    EXPECT_EQ(port.Read(buffer), 6);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), Bytes({1, 2, 3, 4, 5, 6}));
}

TEST_F(SerialCOMTest, ReadReturnsWhenTheGapBetweenBytesExceedsTheInterval) {
    peer.SetHandler([](std::vector<uint8_t>& pending) {
        pending.clear();
        return PtyPeer::Answer{{{7, 8, 9}, 0ms}};
    });
    // The 30 ms inter-byte interval ends the read after the three bytes, long before the 5000 ms
    // total.
    ASSERT_TRUE(port.SetTimeouts(5000, 100, 30));
    ASSERT_EQ(port.Write(Bytes({0})), 1);
    uint8_t buffer[10];
    const uint64_t start = TickCountMs();
    EXPECT_EQ(port.Read(buffer), 3);
    EXPECT_LT(TickCountMs() - start, 2500u);
}

TEST_F(SerialCOMTest, WaitForInputWakesWhenBytesArrive) {
    peer.SetHandler([](std::vector<uint8_t>& pending) {
        pending.clear();
        return PtyPeer::Answer{{{0x55}, 20ms}};
    });
    ASSERT_EQ(port.Write(Bytes({0})), 1);
    const uint64_t start = TickCountMs();
    // WaitForInput returns when the byte arrives about 20 ms later instead of waiting the full
    // 10000 ms.
    port.WaitForInput(10000);
    EXPECT_LT(TickCountMs() - start, 5000u);
    EXPECT_EQ(port.BytesAvailable(), 1);
}

} // namespace
} // namespace kestrova
