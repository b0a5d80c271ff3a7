/*
 * Drives CCan2Usb over a ScriptedLink to check several behaviours: its start-up sequence, how it
 * rebuilds 18-byte adapter frames from pieces and noise, and when sending CAN messages, receiving
 * them and sending commands succeed, fail or purge the line. The fixture lets an AdapterPeer
 * answer during construction. It then removes the responder so each test queues or answers bytes
 * itself, and counts purges only from that point. Timing checks read TickCountMs around a call to
 * show its waits are bounded.
 */
#include "comm/can_adapter/Can2Usb.h"

#include "AdapterPeer.h"
#include "ScriptedLink.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kestrova {
namespace {

using test::AdapterPeer;
using test::Bytes;
using test::ScriptedLink;
using test::ToBytes;

// Builds the adapter frame that carries a CAN message; at most eight of the given data bytes are
// copied.
Bytes CanFrame(uint32_t identifier, uint8_t length, Bytes data = {}) {
    CanMessage message;
    message.identifier = identifier;
    message.length = length;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), message.data.begin());
    return ToBytes(EncodeCanMessageFrame(message));
}

// An answer frame with the given code and value, as the adapter sends to acknowledge a command or
// query.
Bytes AckFrame(uint8_t code, uint32_t value = 0) {
    return ToBytes(EncodeAdapterFrame(kAdapterAnswer, 0, code, value));
}

// Byte 1 holds the frame kind and byte 3 the command or answer code; anything not exactly one
// adapter frame long never matches.
bool IsFrameOfKind(const Bytes& written, uint8_t kind, uint8_t code) {
    return written.size() == kAdapterFrameSize && written[1] == kind && written[3] == code;
}

int CountFrames(const ScriptedLink& link, uint8_t kind, uint8_t code) {
    int count = 0;
    for (const Bytes& written : link.Written()) {
        count += IsFrameOfKind(written, kind, code) ? 1 : 0;
    }
    return count;
}

// An adapter brought up on a scripted link whose peer answers like a real adapter. Tests then
// queue whatever the line should carry next.
class Can2UsbTest : public ::testing::Test {
protected:
    void SetUp() override { adapter = MakeAdapter(AdapterLinkKind::SerialPort); }

    // Constructing CCan2Usb runs start-up at once, so the peer must be attached before it and
    // detached only afterwards; the open flag chooses whether the link reports itself open.
    std::unique_ptr<CCan2Usb> MakeAdapter(AdapterLinkKind kind, bool open = true) {
        auto owned = std::make_unique<ScriptedLink>(open);
        link = owned.get();
        peer = std::make_unique<AdapterPeer>();
        peer->AttachTo(*link);
        auto made = std::make_unique<CCan2Usb>(std::move(owned), kind);
        // From here on the test scripts the line itself.
        link->SetResponder(nullptr);
        // Start-up purges the line itself, so that purge is recorded here and left out of
        // NewPurges.
        purgesBefore = link->PurgeCount();
        return made;
    }

    int NewPurges() const { return link->PurgeCount() - purgesBefore; }

    ScriptedLink* link = nullptr;
    std::unique_ptr<AdapterPeer> peer;
    std::unique_ptr<CCan2Usb> adapter;
    int purgesBefore = 0;
};

TEST_F(Can2UsbTest, SerialStartUpWakesTheLineThenStartsAndQueriesOnce) {
    // Start-up sets the link timeouts once: 33 ms to read and 100 ms to write, with the extra
    // argument 0 on a serial port.
    ASSERT_EQ(link->TimeoutsCalls().size(), 1u);
    EXPECT_EQ(link->TimeoutsCalls()[0].readMs, 33);
    EXPECT_EQ(link->TimeoutsCalls()[0].writeMs, 100);
    EXPECT_EQ(link->TimeoutsCalls()[0].extra, 0);

    const std::vector<Bytes>& written = link->Written();
    ASSERT_EQ(written.size(), 3u);
    // The serial line gets ten CR LF pairs in a single write before the start command (code 5) and
    // the status query (code 20).
    Bytes wakeUp;
    for (int i = 0; i < 10; ++i) {
        wakeUp.push_back('\r');
        wakeUp.push_back('\n');
    }
    EXPECT_EQ(written[0], wakeUp);
    EXPECT_EQ(written[1], ToBytes(EncodeAdapterFrame(kAdapterCommand, 0, 5, 0)));
    EXPECT_EQ(written[2], ToBytes(EncodeAdapterFrame(kAdapterQuery, 0, 20, 0)));
    EXPECT_EQ(link->PurgeCount(), 1);
}

TEST_F(Can2UsbTest, FtdiStartUpSetsLatencyAndSendsNoWakeUpLine) {
    adapter = MakeAdapter(AdapterLinkKind::Ftdi);
    ASSERT_EQ(link->TimeoutsCalls().size(), 1u);
    // Over FTDI the extra timeout argument is 1, and only the start command and the query are
    // written.
    EXPECT_EQ(link->TimeoutsCalls()[0].extra, 1);
    ASSERT_EQ(link->Written().size(), 2u);
    EXPECT_TRUE(IsFrameOfKind(link->Written()[0], kAdapterCommand, 5));
    EXPECT_TRUE(IsFrameOfKind(link->Written()[1], kAdapterQuery, 20));
}

TEST_F(Can2UsbTest, SilentAdapterGetsTenStartTriesAndOneQueryThenFailsEveryCommand) {
    auto owned = std::make_unique<ScriptedLink>();
    ScriptedLink* silent = owned.get();
    // This adapter has its own link with no responder, separate from the fixture's.
    const uint64_t started = TickCountMs();
    CCan2Usb quiet(std::move(owned), AdapterLinkKind::Ftdi);
    const uint64_t elapsed = TickCountMs() - started;

    // With no answer, the start command goes out ten times in all, yet the status query is still
    // sent once.
    EXPECT_EQ(CountFrames(*silent, kAdapterCommand, 5), 10);
    EXPECT_EQ(CountFrames(*silent, kAdapterQuery, 20), 1);
    // Eleven 33 ms waits and nine 10 ms pauses at the least.
    EXPECT_GE(elapsed, 11u * 33u + 9u * 10u);
    EXPECT_FALSE(quiet.SendCommand(3, 1000));
}

TEST_F(Can2UsbTest, StartUpStopsRetryingOnceTheAdapterAnswers) {
    auto owned = std::make_unique<ScriptedLink>();
    ScriptedLink* late = owned.get();
    int startTries = 0;
    // Acknowledging only the third start command shows the retries stop at the first answer rather
    // than running all ten.
    late->SetResponder([&startTries](const Bytes& written, ScriptedLink& on) {
        if (IsFrameOfKind(written, kAdapterCommand, 5) && ++startTries == 3) {
            on.Queue(AckFrame(5));
        }
    });
    CCan2Usb slow(std::move(owned), AdapterLinkKind::Ftdi);
    EXPECT_EQ(CountFrames(*late, kAdapterCommand, 5), 3);
    EXPECT_EQ(CountFrames(*late, kAdapterQuery, 20), 1);
}

TEST_F(Can2UsbTest, ClosedLinkIsLeftAloneAndEveryExchangeFailsAtOnce) {
    // A link that is not open gets no writes and no timeout settings, and each call returns false
    // or empty within 30 ms instead of waiting for an answer.
    adapter = MakeAdapter(AdapterLinkKind::SerialPort, false);
    EXPECT_TRUE(link->Written().empty());
    EXPECT_TRUE(link->TimeoutsCalls().empty());
    const uint64_t started = TickCountMs();
    CanMessage message;
    EXPECT_FALSE(adapter->SendCanMessage(message));
    EXPECT_FALSE(adapter->ReceiveCanMessage(message));
    EXPECT_FALSE(adapter->SendCommand(1, 0));
    EXPECT_FALSE(adapter->QueryStatus().has_value());
    EXPECT_LT(TickCountMs() - started, 30u);
}

struct FrameArrival {
    const char* what;
    Bytes before;                       // bytes on the line ahead of the frame
    std::initializer_list<size_t> cuts; // how the whole line is cut into pieces
};

TEST_F(Can2UsbTest, ReceiveAdapterFrameReassemblesPiecesAndSkipsLeadingNoise) {
    const Bytes frame = CanFrame(0x123, 3, {7, 8, 9});
    // Each case puts noise and then the frame on the line in differently sized pieces; every one
    // must come back as the full 18 bytes with nothing left pending, so noise before the start
    // byte is dropped even when it shares a piece with the frame.
    const FrameArrival cases[] = {
        {"whole", {}, {}},
        {"byte by byte", {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"three pieces", {}, {1, 5, 12}},
        {"noise in the same piece", {0xFF, 0x03, 0x55}, {}},
        {"noise in its own pieces", {0xFF, 0x03, 0x55, 0x00}, {2, 2, 7}},
        {"start byte mid-piece", {0x11, 0x22}, {6, 14}},
    };
    for (const FrameArrival& c : cases) {
        Bytes line = c.before;
        line.insert(line.end(), frame.begin(), frame.end());
        link->QueueInPieces(line, c.cuts);
        AdapterFrameBytes received{};
        EXPECT_EQ(adapter->ReceiveAdapterFrame(received, 33), 18) << c.what;
        EXPECT_EQ(ToBytes(received), frame) << c.what;
        EXPECT_EQ(link->Pending(), 0u) << c.what;
    }
}

TEST_F(Can2UsbTest, ReceiveAdapterFrameReportsPartialFramesTimeOutsAndLinkFailure) {
    AdapterFrameBytes received{};
    link->Queue({0x02, 0x00, 0x01});
    // The result is the count of bytes of a frame begun but not finished by the deadline (3 here),
    // zero when only noise arrived, and -1 when polling the link fails.
    EXPECT_EQ(adapter->ReceiveAdapterFrame(received, 5), 3);
    link->Queue({0x55, 0x66});
    EXPECT_EQ(adapter->ReceiveAdapterFrame(received, 5), 0);
    link->FailPolls(true);
    EXPECT_EQ(adapter->ReceiveAdapterFrame(received, 5), -1);
}

TEST_F(Can2UsbTest, EndlessNoiseStillEndsAtTheDeadline) {
    // Noise that never stops must not keep the read going; the 33 ms deadline ends it well under a
    // second.
    link->SetEndlessNoise(0x55);
    AdapterFrameBytes received{};
    const uint64_t started = TickCountMs();
    EXPECT_EQ(adapter->ReceiveAdapterFrame(received, 33), 0);
    EXPECT_LT(TickCountMs() - started, 1000u);
}

TEST_F(Can2UsbTest, SendCanMessageLaysOutTheFrame) {
    CanMessage message;
    message.identifier = 0x01020304;
    message.length = 3;
    message.data = {1, 2, 3, 4, 5, 6, 7, 8};
    message.flag40 = true;
    message.flag20 = true;
    ASSERT_TRUE(adapter->SendCanMessage(message));
    // Byte 2 is the length, byte 3 holds flag40 and flag20 as 0x60, the identifier follows low
    // byte first, and data past the length of 3 is sent as zeros.
    const Bytes expected = {0x02, 0x00, 3, 0x60, 0x04, 0x03, 0x02, 0x01, 1,
                            2,    3,    0, 0,    0,    0,    0,    0x73, 0x03};
    EXPECT_EQ(link->Written().back(), expected);
}

TEST_F(Can2UsbTest, SendCanMessageFailures) {
    CanMessage message;
    // A write cut to 10 of 18 bytes leaves half a frame on the line and is purged; a write that
    // fails outright adds no purge, so the count stays at one.
    link->LimitWrites(10);
    EXPECT_FALSE(adapter->SendCanMessage(message));
    EXPECT_EQ(NewPurges(), 1) << "a torn frame is purged";
    link->LimitWrites(18);
    link->FailWrites(true);
    EXPECT_FALSE(adapter->SendCanMessage(message));
    EXPECT_EQ(NewPurges(), 1) << "a failed write is not";
}

struct ReceivedFrameCase {
    const char* what;
    Bytes line;
    CanReceive outcome;
    bool purged;
};

Bytes WithByte(Bytes frame, size_t offset, uint8_t value) {
    frame[offset] = value;
    return frame;
}

TEST_F(Can2UsbTest, ReceiveCanMessageChecksAndPurgesByTheRules) {
    const Bytes good = CanFrame(7, 2, {0x11, 0x22});
    // A bad checksum leaves frame boundaries intact and is not purged. A wrong end byte, a frame
    // of another kind, a refusal or a cut-short frame purges the line. Silence is reported without
    // a purge.
    const ReceivedFrameCase cases[] = {
        {"whole frame", good, CanReceive::Received, false},
        {"wrong checksum", WithByte(good, 16, good[16] ^ 0xFF), CanReceive::BadChecksum, false},
        {"wrong end byte", WithByte(good, 17, 0x04), CanReceive::BadFrame, true},
        {"not a CAN message", AckFrame(5), CanReceive::BadFrame, true},
        {"refusal", ToBytes(EncodeAdapterFrame(kAdapterRefusal, 0, 0, 0)), CanReceive::BadFrame,
         true},
        {"frame cut short", Bytes(good.begin(), good.begin() + 10), CanReceive::Incomplete, true},
        {"nothing", {}, CanReceive::NoAnswer, false},
    };
    for (const ReceivedFrameCase& c : cases) {
        purgesBefore = link->PurgeCount();
        if (!c.line.empty()) {
            link->Queue(c.line);
        }
        CanMessage message;
        EXPECT_EQ(adapter->TryReceiveCanMessage(message), c.outcome) << c.what;
        EXPECT_EQ(NewPurges(), c.purged ? 1 : 0) << c.what;
        // Clears whatever a case left so the next case starts on an empty line.
        link->Purge();
    }
}

TEST_F(Can2UsbTest, WrongChecksumDropsOnlyThatFrame) {
    const Bytes good = CanFrame(7, 1, {0x42});
    link->Queue(WithByte(good, 16, 0));
    link->Queue(good);
    CanMessage message;
    // The frame with the bad checksum fails the first call, but the good frame behind it survives
    // for the second since nothing was purged.
    EXPECT_FALSE(adapter->ReceiveCanMessage(message));
    ASSERT_TRUE(adapter->ReceiveCanMessage(message));
    EXPECT_EQ(message.data[0], 0x42);
}

TEST_F(Can2UsbTest, ReceivedMessageFillsOnlyItsLengthAndCapsLengthAtEight) {
    CanMessage message;
    message.data.fill(0xAA);
    link->Queue(CanFrame(0x321, 2, {1, 2}));
    ASSERT_TRUE(adapter->ReceiveCanMessage(message));
    EXPECT_EQ(message.identifier, 0x321u);
    EXPECT_EQ(message.length, 2);
    // Only the first two data bytes are written; the 0xAA fill beyond the length is untouched.
    EXPECT_EQ(message.data, (std::array<uint8_t, 8>{1, 2, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));

    Bytes twelve = CanFrame(5, 8, {1, 2, 3, 4, 5, 6, 7, 8});
    // Raising the length byte to 12 and recomputing the checksum over all 18 bytes gives a valid
    // frame whose length is then capped at eight.
    twelve[2] = 12;
    twelve[16] = AdapterChecksum(std::span<const uint8_t, 18>(twelve.data(), 18));
    link->Queue(twelve);
    ASSERT_TRUE(adapter->ReceiveCanMessage(message));
    EXPECT_EQ(message.length, 8);
    EXPECT_EQ(message.data, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Can2UsbTest, ReceiveCanMessageWithoutAnswerFailsAfterTheTimeOutWithoutPurge) {
    CanMessage message;
    const uint64_t started = TickCountMs();
    EXPECT_FALSE(adapter->ReceiveCanMessage(message));
    const uint64_t elapsed = TickCountMs() - started;
    // One 33 ms wait for the answer, not a wait per try nor a longer default; the upper bound
    // leaves room for a loaded machine.
    EXPECT_GE(elapsed, 33u);
    EXPECT_LT(elapsed, 200u);
    EXPECT_EQ(NewPurges(), 0);
}

struct CommandAnswerCase {
    const char* what;
    Bytes answer;
    bool acknowledged;
    bool purged;
};

TEST_F(Can2UsbTest, SendCommandAcceptsOnlyItsOwnAcknowledgement) {
    const Bytes ack = AckFrame(3, 1000);
    // An answer counts only if it is an answer frame with the command's own code. A bad checksum
    // is dropped without a purge, and every other miss, including no answer at all, purges the
    // line.
    const CommandAnswerCase cases[] = {
        {"acknowledged", ack, true, false},
        {"refused", ToBytes(EncodeAdapterFrame(kAdapterRefusal, 0, 3, 0)), false, true},
        {"acknowledges another code", AckFrame(4), false, true},
        {"CAN message in between", CanFrame(1, 8), false, true},
        {"wrong end byte", WithByte(ack, 17, 0), false, true},
        {"wrong checksum", WithByte(ack, 16, ack[16] + 1), false, false},
        {"no answer", {}, false, true},
    };
    for (const CommandAnswerCase& c : cases) {
        purgesBefore = link->PurgeCount();
        const Bytes answer = c.answer;
        link->SetResponder([answer](const Bytes&, ScriptedLink& on) {
            if (!answer.empty()) {
                on.Queue(answer);
            }
        });
        EXPECT_EQ(adapter->SendCommand(3, 1000), c.acknowledged) << c.what;
        EXPECT_EQ(NewPurges(), c.purged ? 1 : 0) << c.what;
        // Whatever the answer, the last write is the command frame with code 3 and value 1000.
        EXPECT_EQ(link->Written().back(), ToBytes(EncodeAdapterFrame(kAdapterCommand, 0, 3, 1000)))
            << c.what;
        link->Purge();
    }
}

TEST_F(Can2UsbTest, QueryStatusHandsBackTheValue) {
    // QueryStatus returns the value of an answer to code 20, and nothing when the answer carries
    // another code.
    link->SetResponder([](const Bytes&, ScriptedLink& on) { on.Queue(AckFrame(20, 0xBEEF)); });
    EXPECT_EQ(adapter->QueryStatus(), std::optional<uint32_t>(0xBEEF));
    link->SetResponder([](const Bytes&, ScriptedLink& on) { on.Queue(AckFrame(21, 1)); });
    EXPECT_EQ(adapter->QueryStatus(), std::nullopt);
}

} // namespace
} // namespace kestrova
