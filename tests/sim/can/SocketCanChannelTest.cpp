// The SocketCAN channel through its socket seam: an AF_UNIX sequenced-packet pair carrying the
// kernel's can_frame records, with virtual controllers answering on the other end.
#include "comm/can/SocketCanChannel.h"

#include "CanBusAnswer.h"
#include "ControllerBus.h"
#include "FlashMemory.h"
#include "KOVA/KOVA_CAN.h"
#include "comm/scan/ScanDevices.h"
#include "comm/scan/ScanStepText.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/can.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrova::sim {
namespace {

// Runs the SocketCAN channel against virtual controllers over a Unix socket pair that carries
// can_frame records. The channel gets one end through the hooks of a CanSocketMaker. A server
// thread reads each record from the other end, asks the ControllerBus for an answer and writes it
// back as a can_frame. Sequenced packets keep each send a separate record, so a test can put cut
// or malformed records ahead of an answer. The hooks record the names opened and the id filters
// set, and report interfaceBitRate as the running rate. FrameOf copies only the first length data
// bytes and leaves the rest zero.
can_frame FrameOf(const CanMessage& message) {
    can_frame frame{};
    frame.can_id = message.identifier;
    frame.can_dlc = message.length;
    std::copy_n(message.data.begin(), message.length, frame.data);
    return frame;
}

// Controllers 1 (model 102) and 5 (model 1102) on a bus at 1000 kbit/s, served from a thread.
// Records it is told to send first go out before each answer, as other traffic would.
class SocketCanChannelTest : public ::testing::Test {
protected:
    // The socket pair must exist before Open() hands m_clientFd to a channel, and the bus must
    // exist before the server thread starts, since Serve uses both.
    void SetUp() override {
        int fds[2];
        // SOCK_SEQPACKET keeps record boundaries: one send is one recv, so a 7-byte record reaches
        // the channel as a cut frame and does not merge with the answer behind it.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        m_clientFd = fds[0];
        m_busFd = fds[1];
        SimConfig config;
        config.controllers = {{1, 102}, {5, 1102}};
        config.adapter = true;
        m_bus = std::make_unique<ControllerBus>(config, m_flash, nullptr);
        // Serve keeps running until m_stop is set or the bus end is closed.
        m_server = std::thread([this] { Serve(); });
    }

    // m_stop is set before join, so the server leaves its loop within one 5 ms poll. Only the bus
    // end is closed here, because the client end was given to the channel through the open hook.
    void TearDown() override {
        m_stop = true;
        m_server.join();
        if (m_busFd >= 0) {
            ::close(m_busFd);
        }
    }

    // Builds a channel on can0. Its open hook returns the client end of the pair. Its filter hook
    // only records the ids and succeeds. Its rate hook reports interfaceBitRate.
    std::unique_ptr<CSocketCanChannel> Open() {
        CanSocketMaker maker;
        maker.open = [this](std::string_view name) {
            opened.push_back(std::string(name));
            return CanSocketOpen{m_clientFd, {}};
        };
        maker.filter = [this](int, std::span<const uint32_t> ids) {
            filters.emplace_back(ids.begin(), ids.end());
            return true;
        };
        maker.bitRate = [this](std::string_view) { return interfaceBitRate; };
        return std::make_unique<CSocketCanChannel>("can0", maker, 50);
    }

    // Records queued here go out ahead of every answer until they are replaced, and tests pass an
    // empty list to stop them. The lock keeps Serve from reading the list while it is being
    // swapped.
    void SendFirst(std::vector<std::vector<uint8_t>> records) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_before = std::move(records);
    }

    // Closes the bus end under the lock, so Serve is not polling that descriptor at the time.
    // Serve then sees -1 and returns, and the channel's next send fails.
    void CloseBusSide() {
        std::lock_guard<std::mutex> lock(m_mutex);
        ::close(m_busFd);
        m_busFd = -1;
    }

    std::vector<std::string> opened;
    std::vector<std::vector<uint32_t>> filters;
    // The bitRate hook reads this on every call, so a test may change it between SetUpBitRate
    // calls or scans. nullopt means the running rate is unknown.
    std::optional<uint32_t> interfaceBitRate = 1000000;

private:
    // Holds the lock for one poll-and-answer round at a time. The 5 ms poll timeout bounds how
    // long SendFirst and CloseBusSide wait for the lock and how long TearDown's join waits.
    void Serve() {
        while (!m_stop) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_busFd < 0) {
                return;
            }
            pollfd fd{m_busFd, POLLIN, 0};
            if (::poll(&fd, 1, 5) <= 0) {
                continue;
            }
            can_frame frame{};
            // Anything other than a record exactly the size of a can_frame is ignored, and no
            // answer is sent for it.
            if (::recv(m_busFd, &frame, sizeof frame, 0) != sizeof frame) {
                continue;
            }
            CanMessage request;
            request.identifier = frame.can_id;
            request.length = frame.can_dlc;
            std::copy_n(frame.data, frame.can_dlc, request.data.begin());
            // The queued records go out before the answer for each request, so the channel has to
            // skip or reject them while it waits.
            for (const std::vector<uint8_t>& record : m_before) {
                ::send(m_busFd, record.data(), record.size(), 0);
            }
            // No frame is sent when no controller answers, and the channel then reports NoAnswer
            // after its wait.
            if (const std::optional<CanMessage> answer = AnswerCanMessage(*m_bus, request, 1000)) {
                const can_frame reply = FrameOf(*answer);
                ::send(m_busFd, &reply, sizeof reply, 0);
            }
        }
    }

    FlashMemory m_flash;
    std::unique_ptr<ControllerBus> m_bus;
    int m_clientFd = -1;
    int m_busFd = -1;
    std::thread m_server;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_before;
};

// Serializes a whole can_frame, sizeof(can_frame) bytes, so a test can cut it short or rewrite one
// field such as can_dlc before it is sent.
std::vector<uint8_t> Record(uint32_t canId, std::vector<uint8_t> data) {
    CanMessage message;
    message.identifier = canId;
    message.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), message.data.begin());
    const can_frame frame = FrameOf(message);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&frame);
    return {bytes, bytes + sizeof frame};
}

// One channel serves several connections. Controller 5 is identified, written and read back, then
// controller 1 uses the same channel. Id 7 has no controller and gets no answer.
TEST_F(SocketCanChannelTest, ControllersAnswerThroughTheSocketWithAFilterOnTheIdAsked) {
    auto channel = Open();
    ASSERT_TRUE(channel->IsLinkOpen());
    EXPECT_EQ(opened, std::vector<std::string>{"can0"});
    CKOVA_CAN five(*channel, "can0", 5, 30);
    ASSERT_TRUE(five.Identify());
    EXPECT_EQ(five.Identity().productId, 1102);
    int32_t outputs = 3;
    ASSERT_TRUE(five.SetVal(outputs, obj::kDoAllValues, 0));
    int32_t readBack = 0;
    ASSERT_TRUE(five.GetVal(readBack, obj::kDoAllValues, 0));
    EXPECT_EQ(readBack, 3);
    CKOVA_CAN one(*channel, "can0", 1, 30);
    ASSERT_TRUE(one.Identify());
    EXPECT_EQ(one.Identity().productId, 102);
    // Set once per id asked, not once per message.
    EXPECT_EQ(filters, (std::vector<std::vector<uint32_t>>{{5}, {1}}));
    // No controller has id 7, so Serve sends nothing back and Identify fails with NoAnswer.
    CKOVA_CAN absent(*channel, "can0", 7, 30);
    EXPECT_FALSE(absent.Identify());
    EXPECT_EQ(absent.LastFailure(), ExchangeFailure::NoAnswer);
}

// Each case queues records that arrive ahead of controller 5's real answer. It then states whether
// the read still succeeds and which failure the connection keeps.
TEST_F(SocketCanChannelTest, FramesThatAreNotAnswersArePassedOver) {
    auto channel = Open();
    CKOVA_CAN five(*channel, "can0", 5, 30);
    // The frame is cut to 7 bytes, which ends it before the data field, so it is shorter than any
    // full frame.
    std::vector<uint8_t> shortRecord = Record(5, {1, 2});
    shortRecord.resize(7);
    std::vector<uint8_t> longRecord = Record(5, {});
    // The length byte is rewritten to 9, above the 8 data bytes a classic frame can hold.
    longRecord[offsetof(can_frame, can_dlc)] = 9;
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> before;
        bool answered;
        ExchangeFailure failure;
    };
    // Error, remote and extended frames are passed over, and the answer behind them is taken. A
    // standard frame from id 9 ends the exchange as OtherDevice. A cut record or a length above 8
    // ends it as BadFrame, even though the real answer still follows.
    const Case cases[] = {
        {"error, remote and extended frames",
         {Record(CAN_ERR_FLAG | 5, {0, 0, 0, 0, 0, 0, 0, 0}), Record(CAN_RTR_FLAG | 5, {}),
          Record(CAN_EFF_FLAG | 5, {0x40, 0x02, 0, 0, 0, 0, 0, 0})},
         true,
         ExchangeFailure::None},
        {"another controller's frame",
         {Record(9, {0x42, 0x02, 0, 0, 1, 0, 0, 0})},
         false,
         ExchangeFailure::OtherDevice},
        {"a cut record", {shortRecord}, false, ExchangeFailure::BadFrame},
        {"a length above 8", {longRecord}, false, ExchangeFailure::BadFrame},
    };
    for (const Case& c : cases) {
        // These records repeat before every answer until SendFirst({}) clears them, so the check
        // read below runs without them.
        SendFirst(c.before);
        int32_t product = 0;
        EXPECT_EQ(five.GetVal(product, obj::kProductId, 0), c.answered) << c.what;
        EXPECT_EQ(five.LastFailure(), c.failure) << c.what;
        if (c.answered) {
            EXPECT_EQ(product, 1102) << c.what;
        }
        SendFirst({});
        // Whatever was left over is dropped before the next request.
        ASSERT_TRUE(five.GetVal(product, obj::kProductId, 0)) << c.what;
    }
}

// The scan opens the channel through openCanChannel and asks ids up to scanEnd 6. Only 1 and 5
// answer, so two controllers are found, listed in id order.
TEST_F(SocketCanChannelTest, TheScanFindsTheControllersOnTheInterface) {
    ScanSources sources;
    sources.canChannels = {"socketcan:can0"};
    sources.openCanChannel = [this](std::string_view name) {
        EXPECT_EQ(name, "socketcan:can0");
        return CanChannelOpen{Open(), {}};
    };
    ScanSettings settings;
    settings.scanEnd = 6;
    CConnectionRegistry registry;
    std::vector<std::string> steps;
    // Steps without a device id describe the interface, and only those are kept, so one text is
    // expected for the one channel.
    const ScanProgress progress = [&steps](const ScanStep& step) {
        if (!step.deviceId) {
            steps.push_back(ScanStepText(step));
        }
    };
    ASSERT_EQ(ScanDevices(registry, settings, sources, progress), 2);
    EXPECT_EQ(steps, std::vector<std::string>{"CAN interface can0"});
    const std::vector<ControllerEntry>& found = registry.Controllers();
    EXPECT_EQ(found[0].displayName, "can0 #1 - Orbis KT-32(30V,3A)");
    EXPECT_EQ(found[1].displayName, "can0 #5 - Vela R7");
    for (const ControllerEntry& entry : found) {
        EXPECT_EQ(entry.route.port, "socketcan:can0");
        EXPECT_TRUE(entry.route.overCan);
        EXPECT_EQ(entry.route.canBitrate, 1000000);
    }
    // The registry keeps the channel, and the connections work through it.
    EXPECT_EQ(registry.AdapterCount(), 1u);
    int32_t product = 0;
    ASSERT_TRUE(found[1].connection->GetVal(product, obj::kProductId, 0));
    EXPECT_EQ(product, 1102);
}

// A bus at another rate than configured is the likely reason when the scan finds nothing; the
// warning stays with the scan's result until the next scan.
TEST_F(SocketCanChannelTest, TheScanKeepsTheBitRateWarningWithItsResult) {
    ScanSources sources;
    sources.canChannels = {"socketcan:can0"};
    sources.openCanChannel = [this](std::string_view) { return CanChannelOpen{Open(), {}}; };
    ScanSettings settings;
    settings.scanEnd = 1;
    CConnectionRegistry registry;
    // Set before the scan, so the channel set up during it reads 500000 against the configured
    // 1000 kbit/s and warns.
    interfaceBitRate = 500000;
    ScanDevices(registry, settings, sources);
    ASSERT_EQ(registry.ScanWarnings().size(), 1u);
    EXPECT_TRUE(registry.ScanWarnings()[0].starts_with("can0 runs at 500 kbit/s"));
    // The second scan at the matching rate replaces the warning list and leaves it empty.
    interfaceBitRate = 1000000;
    ScanDevices(registry, settings, sources);
    EXPECT_TRUE(registry.ScanWarnings().empty());
}

// Standard frames carry 11-bit ids from 0 to 2047. Of the range 2046 to 2050, only 2046 and 2047
// are asked and filtered, and the other ids produce no step at all.
TEST_F(SocketCanChannelTest, TheScanAsksNoIdBeyondAStandardFrame) {
    ScanSources sources;
    sources.canChannels = {"socketcan:can0"};
    sources.openCanChannel = [this](std::string_view) { return CanChannelOpen{Open(), {}}; };
    ScanSettings settings;
    settings.scanBegin = 2046;
    settings.scanEnd = 2050;
    CConnectionRegistry registry;
    std::vector<int64_t> asked;
    ScanDevices(registry, settings, sources, [&asked](const ScanStep& step) {
        if (step.deviceId) {
            asked.push_back(*step.deviceId);
        }
    });
    EXPECT_EQ(asked, (std::vector<int64_t>{2046, 2047}));
    EXPECT_EQ(filters, (std::vector<std::vector<uint32_t>>{{2046}, {2047}}));
}

// SetUpBitRate only compares the configured rate with the interface's rate. ok stays true in every
// case, an unknown running rate gives no warning, and a mismatch warns with the commands that
// would change the rate.
TEST_F(SocketCanChannelTest, TheInterfacesBitRateIsComparedNeverSet) {
    auto channel = Open();
    struct Case {
        std::optional<uint32_t> running;
        int32_t configured;
        std::string warning;
    };
    const Case cases[] = {
        {1000000, 1000000, ""},
        {std::nullopt, 500000, ""},
        {500000, 1000000,
         "can0 runs at 500 kbit/s, not the configured 1000 kbit/s; the interface's rate is used "
         "(as root: ip link set can0 down && ip link set can0 type can bitrate 1000000 && ip "
         "link set can0 up)"},
    };
    for (const Case& c : cases) {
        interfaceBitRate = c.running;
        // The channel is opened once, so every case reads interfaceBitRate afresh through the rate
        // hook.
        const CanSetUp setUp = channel->SetUpBitRate(c.configured);
        EXPECT_TRUE(setUp.ok);
        EXPECT_EQ(setUp.warning, c.warning);
    }
}

// After one good exchange the bus end is closed. The channel's send on its own end then fails with
// EPIPE, which is reported as NotSent and not as a missing answer.
TEST_F(SocketCanChannelTest, ABusThatWentAwayFailsTheLink) {
    auto channel = Open();
    CKOVA_CAN five(*channel, "can0", 5, 30);
    ASSERT_TRUE(five.Identify());
    CloseBusSide();
    int32_t product = 0;
    EXPECT_FALSE(five.GetVal(product, obj::kProductId, 0));
    EXPECT_EQ(five.LastFailure(), ExchangeFailure::NotSent);
    // The socket's own error reaches the connection's account of the failure.
    EXPECT_EQ(five.LinkFault(), std::strerror(EPIPE));
}

// SystemCanSockets supplies the other hooks and only open is replaced. It returns -1 with a
// reason, and that reason is what every later call reports.
TEST(SocketCanOpenTest, ASocketThatDidNotOpenSaysWhy) {
    CanSocketMaker maker = SystemCanSockets();
    maker.open = [](std::string_view) { return CanSocketOpen{-1, "no network interface"}; };
    CSocketCanChannel channel("can9", maker);
    EXPECT_FALSE(channel.IsLinkOpen());
    EXPECT_EQ(channel.OpenFailure(), "no network interface");
    // SetUpBitRate on a channel that never opened fails and gives the open failure as its reason.
    const CanSetUp setUp = channel.SetUpBitRate(1000000);
    EXPECT_FALSE(setUp.ok);
    EXPECT_EQ(setUp.failure, "no network interface");
    CanMessage message;
    message.identifier = 1;
    // With no socket, sending fails at once and receiving reports LinkFailed.
    EXPECT_FALSE(channel.SendCanMessage(message));
    EXPECT_EQ(channel.TryReceiveCanMessage(message), CanReceive::LinkFailed);
    // A connection built on the failed channel takes its link fault from the open failure.
    EXPECT_EQ(CKOVA_CAN(channel, "can9", 1, 30).LinkFault(), "no network interface");
}

} // namespace
} // namespace kestrova::sim
