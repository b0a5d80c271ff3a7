/*
 * Tests CKOVA_CAN, the controller connection that carries object reads and writes as CAN messages
 * through a CCan2Usb adapter. The adapter owns a ScriptedLink, and an AdapterPeer attached to that
 * link plays the adapter's far side: it records each CAN message sent and answers with whatever
 * its bus function returns. Tests that need the raw line queue or script bytes on the link
 * directly. The tests cover the request layout, how answers are matched and typed, which failures
 * purge the line, and how faults of the line are named.
 */
#include "KOVA/KOVA_CAN.h"

#include "AdapterPeer.h"
#include "ScriptedLink.h"
#include "comm/can_adapter/Can2Usb.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

using test::AdapterPeer;
using test::Bytes;
using test::ScriptedLink;
using test::ToBytes;

// Builds an answer as the bus would send it. EncodeCanPayload packs the object fields into the
// data bytes, while identifier and length are set separately, so a test can make them disagree
// with the request.
CanMessage Answer(uint32_t identifier, uint8_t length, uint8_t command, uint16_t index,
                  uint8_t subIndex, ValueBytes value) {
    CanMessage message;
    message.identifier = identifier;
    message.length = length;
    ObjectMessage content;
    content.command = command;
    content.index = index;
    content.subIndex = subIndex;
    content.value = value;
    message.data = EncodeCanPayload(content);
    return message;
}

// A CAN connection to device 5 behind an adapter whose bus the test scripts.
class KovaCanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ownership of the link passes to the adapter; the fixture keeps a raw pointer to it so
        // tests can count purges and queue bytes.
        auto owned = std::make_unique<ScriptedLink>();
        link = owned.get();
        peer.AttachTo(*link);
        adapter = std::make_unique<CCan2Usb>(std::move(owned), AdapterLinkKind::Ftdi);
        // Device id 5 is the identifier the connection sends to and expects answers from.
        connection = std::make_unique<CKOVA_CAN>(*adapter, "QX adapter [QX01]", 5, 30);
    }

    // The bus answers every request with what `make` builds from it.
    void AnswerWith(std::function<CanMessage(const ObjectMessage& request)> make) {
        // The request's data is decoded back into object fields before make sees it, so an answer
        // can echo its index and sub-index.
        peer.bus = [make](const CanMessage& request) {
            return std::vector<CanMessage>{make(DecodeCanPayload(request.data))};
        };
    }

    ScriptedLink* link = nullptr;
    AdapterPeer peer;
    std::unique_ptr<CCan2Usb> adapter;
    std::unique_ptr<CKOVA_CAN> connection;
};

TEST_F(KovaCanTest, ReadSendsFourBytesToTheDeviceIdAndDecodesByTheAnswersType) {
    AnswerWith([](const ObjectMessage& request) {
        return Answer(5, 8, kClassReadAnswer | kProtoInt16, request.index, request.subIndex,
                      EncodeValue(kProtoInt16, -300));
    });
    float value = 0;
    // The caller asks for a float, so the request carries the float type. The answer's own type, a
    // 16-bit integer, decides how its bytes are read, and -300 is then converted to float.
    ASSERT_TRUE(connection->GetVal(value, 124, 2));
    EXPECT_EQ(value, -300.0f);

    const CanMessage& sent = peer.sentMessages.back();
    EXPECT_EQ(sent.identifier, 5u);
    // A read sends four data bytes: the command, the index low byte then high byte, and the
    // sub-index.
    EXPECT_EQ(sent.length, 4);
    EXPECT_FALSE(sent.flag40);
    EXPECT_FALSE(sent.flag20);
    EXPECT_EQ(sent.data[0], kClassRead | kProtoFloat);
    EXPECT_EQ(sent.data[1], 124);
    EXPECT_EQ(sent.data[2], 0);
    EXPECT_EQ(sent.data[3], 2);
}

TEST_F(KovaCanTest, WriteSendsEightBytesAndHandsBackTheAcknowledgedValue) {
    AnswerWith([](const ObjectMessage& request) {
        // The controller limits the set-point to 1000.
        return Answer(5, 8, kClassAck | kProtoInt32, request.index, request.subIndex,
                      EncodeValue(kProtoInt32, 1000));
    });
    int32_t value = 1500;
    // The caller's variable takes the value in the acknowledgement, 1000, instead of keeping the
    // 1500 that was sent.
    ASSERT_TRUE(connection->SetVal(value, 0x1234, 1));
    EXPECT_EQ(value, 1000);
    const CanMessage& sent = peer.sentMessages.back();
    EXPECT_EQ(sent.length, 8);
    // 0x1234 travels low byte first as 0x34, 0x12, and 1500 (0x05DC) travels as 0xDC, 0x05, 0, 0.
    EXPECT_EQ(sent.data,
              (std::array<uint8_t, 8>{kClassWrite | kProtoInt32, 0x34, 0x12, 1, 0xDC, 0x05, 0, 0}));
}

TEST_F(KovaCanTest, WholeDeviceIdIsTheIdentifier) {
    // 300 does not fit in a byte, so answering to identifier 300 shows the id is not cut to eight
    // bits.
    CKOVA_CAN wide(*adapter, "x", 300, 30);
    AnswerWith([](const ObjectMessage& request) {
        return Answer(300, 8, kClassReadAnswer | kProtoInt32, request.index, request.subIndex,
                      EncodeValue(kProtoInt32, 9));
    });
    int32_t value = 0;
    ASSERT_TRUE(wide.GetVal(value, 2, 0));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(peer.sentMessages.back().identifier, 300u);
}

TEST_F(KovaCanTest, IdsBeyondAStandardFrameAreNeverSent) {
    AnswerWith([](const ObjectMessage& request) {
        return Answer(2047, 8, kClassReadAnswer | kProtoInt32, request.index, request.subIndex,
                      EncodeValue(kProtoInt32, 9));
    });
    // 2047 is the largest identifier an 11-bit standard frame can hold; 2048 is refused as NotSent
    // before any message reaches the adapter.
    CKOVA_CAN largest(*adapter, "x", 2047, 30);
    int32_t value = 0;
    ASSERT_TRUE(largest.GetVal(value, 2, 0));
    const size_t sentBefore = peer.sentMessages.size();
    CKOVA_CAN beyond(*adapter, "x", 2048, 30);
    EXPECT_FALSE(beyond.GetVal(value, 2, 0));
    EXPECT_EQ(beyond.LastFailure(), ExchangeFailure::NotSent);
    EXPECT_EQ(peer.sentMessages.size(), sentBefore);
}

struct AnswerCase {
    const char* what;
    uint32_t identifier;
    uint8_t length;
    uint8_t commandClass;
    int indexOffset;
    int subIndexOffset;
    bool purged;
    ExchangeFailure reason;
};

TEST_F(KovaCanTest, AnswerChecksFailAndPurgeByTheRules) {
    // The error answer is the one rejected answer that leaves the line unpurged; every other
    // mismatch here purges exactly once.
    const AnswerCase cases[] = {
        {"another identifier", 6, 8, kClassAck, 0, 0, true, ExchangeFailure::OtherDevice},
        {"write answer of one byte", 5, 1, kClassAck, 0, 0, true, ExchangeFailure::BadFrame},
        {"error answer", 5, 8, kClassError, 0, 0, false, ExchangeFailure::ErrorAnswer},
        {"read answer to a write", 5, 8, kClassReadAnswer, 0, 0, true, ExchangeFailure::BadFrame},
        {"another index", 5, 8, kClassAck, 1, 0, true, ExchangeFailure::WrongObject},
        {"another sub-index", 5, 8, kClassAck, 0, 1, true, ExchangeFailure::WrongObject},
    };
    for (const AnswerCase& c : cases) {
        AnswerWith([c](const ObjectMessage& request) {
            return Answer(c.identifier, c.length, c.commandClass | kProtoInt32,
                          static_cast<uint16_t>(request.index + c.indexOffset),
                          static_cast<uint8_t>(request.subIndex + c.subIndexOffset),
                          EncodeValue(kProtoInt32, 77));
        });
        const int purgesBefore = link->PurgeCount();
        int32_t value = 1;
        EXPECT_FALSE(connection->SetVal(value, 101, 1)) << c.what;
        // On every failure the caller's value stays at 1, and the 77 carried by the answer is
        // never taken.
        EXPECT_EQ(value, 1) << c.what;
        EXPECT_EQ(link->PurgeCount() - purgesBefore, c.purged ? 1 : 0) << c.what;
        EXPECT_EQ(connection->LastFailure(), c.reason) << c.what;
    }
}

TEST_F(KovaCanTest, ShortReadAnswerKeepsTheRequestsValueBytes) {
    // Four bytes answer a read: the value bytes are the request's zeros.
    AnswerWith([](const ObjectMessage& request) {
        // A length of 4 covers only the command, index and sub-index, so the 55 packed after them
        // is never read.
        return Answer(5, 4, kClassReadAnswer | kProtoInt32, request.index, request.subIndex,
                      EncodeValue(kProtoInt32, 55));
    });
    int32_t value = 1;
    ASSERT_TRUE(connection->GetVal(value, 60, 0));
    EXPECT_EQ(value, 0);
}

// The line's own faults are named as the serial connection names them.
TEST_F(KovaCanTest, FaultsOfTheAdapterLineAreNamed) {
    // The encoded frame of a good answer is spoiled by position. Flipping bits of byte 16 makes
    // the checksum fail, zeroing byte 17 spoils the end byte, and keeping only the first 11 bytes
    // makes an incomplete answer.
    const Bytes good = ToBytes(EncodeCanMessageFrame(
        Answer(5, 8, kClassReadAnswer | kProtoInt32, 2, 0, EncodeValue(kProtoInt32, 1))));
    Bytes garbled = good;
    garbled[16] ^= 0x5A;
    Bytes badEnd = good;
    badEnd[17] = 0;
    const struct {
        const char* what;
        Bytes line;
        ExchangeFailure reason;
    } cases[] = {
        {"checksum", garbled, ExchangeFailure::BadChecksum},
        {"cut short", Bytes(good.begin(), good.begin() + 11), ExchangeFailure::IncompleteAnswer},
        {"end byte", badEnd, ExchangeFailure::BadFrame},
        {"silence", {}, ExchangeFailure::NoAnswer},
    };
    for (const auto& c : cases) {
        // Each request written to the line is answered with the scripted bytes, or with nothing in
        // the silent case.
        link->SetResponder([&c](const Bytes&, ScriptedLink& line) {
            if (!c.line.empty()) {
                line.Queue(c.line);
            }
        });
        int32_t value = 0;
        EXPECT_FALSE(connection->GetVal(value, 2, 0)) << c.what;
        EXPECT_EQ(connection->LastFailure(), c.reason) << c.what;
    }
    link->SetResponder([&good](const Bytes&, ScriptedLink& line) { line.Queue(good); });
    int32_t value = 0;
    // The good frame after four failures shows that none of them leaves state that spoils the next
    // exchange.
    EXPECT_TRUE(connection->GetVal(value, 2, 0)) << "the line is usable again";
    EXPECT_EQ(value, 1);
}

TEST_F(KovaCanTest, ALateAnswerWaitingOnTheLineIsNotTakenForTheNextRequest) {
    AnswerWith([](const ObjectMessage& request) {
        return Answer(5, 8, kClassReadAnswer | kProtoInt32, request.index, request.subIndex,
                      EncodeValue(kProtoInt32, 2));
    });
    // The answer to an earlier read of the same object, which came after that read gave up.
    link->Queue(ToBytes(EncodeCanMessageFrame(
        Answer(5, 8, kClassReadAnswer | kProtoInt32, 124, 1, EncodeValue(kProtoInt32, 1)))));
    int32_t value = 0;
    ASSERT_TRUE(connection->GetVal(value, 124, 1));
    EXPECT_EQ(value, 2);
}

TEST_F(KovaCanTest, NoAnswerFailsAfterTheAdaptersTimeOutWithoutPurge) {
    // Without a bus function the peer answers nothing, so the read can only end by time-out.
    peer.bus = nullptr;
    const int purgesBefore = link->PurgeCount();
    int32_t value = 4;
    const uint64_t started = TickCountMs();
    EXPECT_FALSE(connection->GetVal(value, 2, 0));
    const uint64_t elapsed = TickCountMs() - started;
    // One 33 ms wait for the answer, not a wait per try nor a longer default; the upper bound
    // leaves room for a loaded machine.
    EXPECT_GE(elapsed, 33u);
    EXPECT_LT(elapsed, 200u);
    EXPECT_EQ(value, 4);
    // Silence over CAN ends without a purge, and the caller's value stays at 4.
    EXPECT_EQ(link->PurgeCount(), purgesBefore);
    EXPECT_EQ(connection->LastFailure(), ExchangeFailure::NoAnswer);
}

TEST_F(KovaCanTest, IdentifyReadsTheIdentityOverCan) {
    AnswerWith([](const ObjectMessage& request) {
        // Indices 3 and 4 are answered as floats (1.5), index 2 as product 112, and every other
        // index as 2.
        const bool isFloat = request.index == 3 || request.index == 4;
        const int32_t value = request.index == 2 ? 112 : 2;
        return Answer(5, 8, kClassReadAnswer | (isFloat ? kProtoFloat : kProtoInt32), request.index,
                      request.subIndex,
                      isFloat ? EncodeValue(kProtoFloat, 1.5f) : EncodeValue(kProtoInt32, value));
    });
    // With product id 112 the identity reports motor type 1, a value that none of the answers
    // carries.
    ASSERT_TRUE(connection->Identify());
    EXPECT_EQ(connection->Identity().productId, 112);
    EXPECT_EQ(connection->Identity().motorType, 1);
    EXPECT_EQ(connection->Identity().softwareVersion, 1.5f);
    EXPECT_EQ(connection->Identity().motors, 2);
    EXPECT_EQ(peer.sentMessages.size(), 10u);
}

} // namespace
} // namespace kestrova
