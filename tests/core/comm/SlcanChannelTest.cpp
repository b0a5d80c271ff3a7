/*
 * Drives CSlcanChannel over a ScriptedLink whose responder sees each block the channel writes and
 * queues the adapter's reply, so every command line sent and every answer read can be checked. The
 * fixture's Start builds a fresh link and channel for each case and keeps a raw pointer to the
 * link the channel now owns. The tests cover bit-rate set-up, a stale reply left by an earlier
 * session, the outcomes of receiving a frame, the close sent on destruction, and a link that never
 * opened.
 */
#include "comm/can/SlcanChannel.h"

#include "ScriptedLink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace kestrova {
namespace {

using test::Bytes;
using test::ScriptedLink;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string TextOf(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// An adapter whose answer to each command line the test gives; lines it has none for go
// unanswered.
class SlcanChannelTest : public ::testing::Test {
protected:
    // answers is captured by value, so the responder keeps working after Start returns; a reply
    // matches only the exact written text, CR included.
    void Start(std::map<std::string, std::string> answers) {
        auto owned = std::make_unique<ScriptedLink>();
        // The pointer is taken before the unique_ptr moves into the channel, and it stays valid
        // only while channel lives; a later Start replaces both.
        link = owned.get();
        link->SetResponder([answers](const Bytes& written, ScriptedLink& peer) {
            if (const auto found = answers.find(TextOf(written)); found != answers.end()) {
                peer.Queue(BytesOf(found->second));
            }
        });
        channel = std::make_unique<CSlcanChannel>(std::move(owned));
    }

    std::vector<std::string> Written() const {
        std::vector<std::string> lines;
        for (const Bytes& block : link->Written()) {
            lines.push_back(TextOf(block));
        }
        return lines;
    }

    ScriptedLink* link = nullptr;
    std::unique_ptr<CSlcanChannel> channel;
};

TEST_F(SlcanChannelTest, BitRateSetUpAndTheAdaptersRefusals) {
    struct Case {
        const char* what;
        int32_t bitRate;
        std::map<std::string, std::string> answers;
        bool ok;
        std::string failure;
        std::vector<std::string> written;
    };
    // Set-up writes C, then S with the rate's digit, then O: 1000000 gives S8 and 125000 gives S4.
    // A bell answer to C still passes, since a closed channel refuses C. A refused S runs the C
    // and S pair once more before failing, while a refused O or silence fails at once.
    const Case cases[] = {
        {"accepted; a closed channel refuses C",
         1000000,
         {{"C\r", "\a"}, {"S8\r", "\r"}, {"O\r", "\r"}},
         true,
         "",
         {"C\r", "S8\r", "O\r"}},
        {"bus traffic before the CR of a command",
         125000,
         {{"C\r", "\r"}, {"S4\r", "t1230\rz\r\r"}, {"O\r", "\r"}},
         true,
         "",
         {"C\r", "S4\r", "O\r"}},
        {"a rate the protocol lacks is never sent",
         25000,
         {},
         false,
         "has no 25 kbit/s rate (serial-line CAN adapters run at 10 20 50 100 125 250 500 800 "
         "1000 kbit/s)",
         {}},
        {"rate refused, asked again once",
         500000,
         {{"C\r", "\r"}, {"S6\r", "\a"}},
         false,
         "refused the bit rate command S6",
         {"C\r", "S6\r", "C\r", "S6\r"}},
        {"open refused",
         1000000,
         {{"C\r", "\r"}, {"S8\r", "\r"}, {"O\r", "\a"}},
         false,
         "refused to open the CAN channel (O)",
         {"C\r", "S8\r", "O\r"}},
        {"not an adapter at all",
         1000000,
         {},
         false,
         "did not answer S8 (is it a serial-line CAN adapter?)",
         {"C\r", "S8\r"}},
    };
    for (const Case& c : cases) {
        Start(c.answers);
        const CanSetUp setUp = channel->SetUpBitRate(c.bitRate);
        EXPECT_EQ(setUp.ok, c.ok) << c.what;
        EXPECT_EQ(setUp.failure, c.failure) << c.what;
        EXPECT_EQ(Written(), c.written) << c.what;
    }
}

// The answer to the close an earlier program sent on leaving comes late, after this program
// has dropped what was waiting: it is taken for this close's answer, and this close's refusal
// (the channel is closed) for the rate's. The set-up must see through it.
TEST_F(SlcanChannelTest, ALateAnswerToAnEarlierCloseIsNotTakenForARefusedRate) {
    Start({});
    bool open = false;
    bool first = true;
    std::string delayed;
    // Trace: C gets the earlier close's CR while this C's bell is held back. S8 then reads that
    // bell first, so the rate looks refused, and the retry C, S8, O runs on a closed channel
    // answering bell, CR, CR, which leaves open true.
    link->SetResponder([&](const Bytes& written, ScriptedLink& peer) {
        const std::string line = TextOf(written);
        std::string answer = "\a";
        if (line == "C\r") {
            answer = open ? "\r" : "\a";
            open = false;
        } else if (line.starts_with("S")) {
            answer = open ? "\a" : "\r";
        } else if (line == "O\r") {
            answer = open ? "\a" : "\r";
            open = true;
        }
        if (first) {
            first = false;
            peer.Queue(BytesOf("\r")); // the earlier program's close
            delayed = answer;
            return;
        }
        if (!delayed.empty()) {
            peer.Queue(BytesOf(delayed));
            delayed.clear();
        }
        peer.Queue(BytesOf(answer));
    });
    const CanSetUp setUp = channel->SetUpBitRate(1000000);
    EXPECT_TRUE(setUp.ok) << setUp.failure;
    EXPECT_TRUE(open);
    EXPECT_EQ(Written(), (std::vector<std::string>{"C\r", "S8\r", "C\r", "S8\r", "O\r"}));
    // Leaving closes the channel again (the responder's state dies with this test).
    channel.reset();
    EXPECT_FALSE(open);
}

TEST_F(SlcanChannelTest, ReceiveOutcomes) {
    struct Case {
        const char* what;
        std::string answer; // to the request below
        CanReceive outcome;
        std::vector<uint8_t> data = {};
    };
    // Each answer follows the request t005401020304 (id 5, length 4, four data bytes); the 0xEE
    // bytes past the length stay off the wire. Acknowledgements, other frame kinds and a 4-digit
    // timestamp are passed over on the way to the standard frame. A bell means the link failed,
    // lines that end with no frame mean no answer, and a cut or non-hex frame is Incomplete or
    // BadFrame.
    const Case cases[] = {
        {"acknowledged, then the answer",
         "z\rt0058407C000100002041\r",
         CanReceive::Received,
         {0x40, 0x7C, 0, 1, 0, 0, 0x20, 0x41}},
        {"no acknowledgement", "t005244AA\r", CanReceive::Received, {0x44, 0xAA}},
        {"with a timestamp", "z\rt005244AA12EF\r", CanReceive::Received, {0x44, 0xAA}},
        {"other frames first", "T000000051AA\rr0050\rt005101\r", CanReceive::Received, {0x01}},
        {"frame refused", "\a", CanReceive::LinkFailed},
        {"acknowledged, nobody answers", "z\r", CanReceive::NoAnswer},
        {"silence", "", CanReceive::NoAnswer},
        {"cut short", "z\rt00584", CanReceive::Incomplete},
        {"not hex", "t00G101\r", CanReceive::BadFrame},
    };
    for (const Case& c : cases) {
        Start({{"t005401020304\r", c.answer}});
        CanMessage message;
        message.identifier = 5;
        message.length = 4;
        message.data = {1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE};
        // The same record is sent and then overwritten by the answer, so the bytes the answer
        // leaves unset can be checked against the request's.
        ASSERT_TRUE(channel->SendCanMessage(message)) << c.what;
        EXPECT_EQ(channel->TryReceiveCanMessage(message), c.outcome) << c.what;
        if (c.outcome == CanReceive::Received) {
            EXPECT_EQ(message.identifier, 5u) << c.what;
            ASSERT_EQ(message.length, c.data.size()) << c.what;
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), message.data.begin())) << c.what;
            // Bytes the answer does not carry keep the request's.
            if (c.data.size() < 8) {
                EXPECT_EQ(message.data[7], 0xEE) << c.what;
            }
        }
        // After a partial or bad frame the channel must purge the link, dropping whatever rest of
        // that frame may still arrive.
        if (c.outcome == CanReceive::Incomplete || c.outcome == CanReceive::BadFrame) {
            EXPECT_GT(link->PurgeCount(), 0) << c.what;
        }
    }
}

TEST(SlcanChannelLifeTest, RefusesExtendedIdsAndClosesTheChannelWhenDone) {
    // The log is shared rather than local to the responder, so it outlives the link that the
    // channel owns and destroys at reset.
    auto written = std::make_shared<std::vector<std::string>>();
    auto owned = std::make_unique<ScriptedLink>();
    owned->SetResponder(
        [written](const Bytes& block, ScriptedLink&) { written->push_back(TextOf(block)); });
    auto channel = std::make_unique<CSlcanChannel>(std::move(owned));
    CanMessage message;
    // 2048 is 0x800, one past the largest 11-bit identifier 0x7FF, so the frame is refused before
    // anything is written.
    message.identifier = 2048;
    message.length = 4;
    EXPECT_FALSE(channel->SendCanMessage(message));
    EXPECT_TRUE(written->empty());
    channel.reset();
    // Destruction writes C to close the adapter's channel, even when nothing else was sent.
    EXPECT_EQ(*written, std::vector<std::string>{"C\r"});
}

TEST_F(SlcanChannelTest, AStreamThatDidNotOpenFailsEveryCall) {
    // ScriptedLink(false) gives a link the channel sees as not open, and each call fails without
    // waiting for an answer.
    CSlcanChannel closed(std::make_unique<ScriptedLink>(false));
    CanMessage message;
    message.identifier = 1;
    EXPECT_FALSE(closed.IsLinkOpen());
    EXPECT_FALSE(closed.SendCanMessage(message));
    EXPECT_EQ(closed.TryReceiveCanMessage(message), CanReceive::LinkFailed);
    EXPECT_FALSE(closed.SetUpBitRate(1000000).ok);
}

} // namespace
} // namespace kestrova
