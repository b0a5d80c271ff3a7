/*
 * Drives AdapterEmulator by handing it encoded adapter frames over a ControllerBus of two
 * controllers. An empty optional answer means the adapter stays silent. Fixture state persists
 * within a test, so the order of sends matters. A separate test checks how the stream scanner
 * splits noise from frames.
 */
#include "AdapterEmulator.h"

#include "AdapterStreamScan.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

class AdapterEmulatorTest : public ::testing::Test {
protected:
    // Each pair is a controller id and its product id, as the CAN test shows by reading 1301 from
    // controller 2.
    static SimConfig TwoControllersBehindAnAdapter() {
        SimConfig config;
        config.adapter = true;
        config.controllers = {{1, 102}, {2, 1301}};
        return config;
    }

    std::optional<AdapterFrameBytes> Send(uint8_t kind, uint8_t code, uint32_t value) {
        return m_adapter.HandleFrame(EncodeAdapterFrame(kind, 0, code, value));
    }
    // The CAN length is set apart from the payload, which is always encoded whole. This lets a
    // test claim fewer bytes than the request holds.
    std::optional<AdapterFrameBytes> SendCan(uint32_t identifier, const ObjectMessage& request,
                                             uint8_t length) {
        CanMessage message;
        message.identifier = identifier;
        message.length = length;
        message.data = EncodeCanPayload(request);
        return m_adapter.HandleFrame(EncodeCanMessageFrame(message));
    }
    static ObjectMessage ReadRequest(int index) {
        ObjectMessage request;
        request.command = kClassRead | kProtoInt32;
        request.index = static_cast<uint16_t>(index);
        return request;
    }
    static CanMessage Decoded(const AdapterFrameBytes& frame) {
        CanMessage message;
        DecodeCanMessageFrame(frame, message);
        return message;
    }

    // Members are built in declaration order: config and flash before the bus, the bus before the
    // adapter that keeps it. Reordering them would build one from an unconstructed member.
    SimConfig m_config = TwoControllersBehindAnAdapter();
    FlashMemory m_flash;
    ControllerBus m_bus{m_config, m_flash, nullptr};
    AdapterEmulator m_adapter{m_bus};
};

TEST_F(AdapterEmulatorTest, CommandsAreAcknowledgedOrRefused) {
    struct Case {
        uint8_t kind;
        uint8_t code;
        uint32_t argument;
        uint8_t answerKind;
    };
    // All cases run in turn on one emulator, so they build on each other. Code 3 with 500 sets the
    // bit rate, and the later 300 is refused, which leaves 500 for the final check.
    const Case cases[] = {
        {kAdapterCommand, 5, 0, kAdapterAnswer},
        {kAdapterCommand, 3, 500, kAdapterAnswer},
        {kAdapterCommand, 1, 0, kAdapterAnswer},
        {kAdapterCommand, 2, 0, kAdapterAnswer},
        {kAdapterCommand, 9, 0, kAdapterAnswer},
        {kAdapterCommand, 10, 0, kAdapterAnswer},
        {kAdapterCommand, 5, 1, kAdapterAnswer},
        {kAdapterCommand, 3, 300, kAdapterRefusal},
        {kAdapterCommand, 5, 2, kAdapterRefusal},
        {kAdapterCommand, 4, 0, kAdapterRefusal},
        {kAdapterCommand, 20, 0, kAdapterRefusal},
        {kAdapterQuery, 21, 0, kAdapterRefusal},
        {0x55, 1, 0, kAdapterRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.code));
        const auto answer = Send(c.kind, c.code, c.argument);
        ASSERT_TRUE(answer.has_value());
        // Byte 1 carries the answer kind and byte 3 echoes the code, for answers and refusals
        // alike.
        EXPECT_EQ((*answer)[1], c.answerKind);
        EXPECT_EQ((*answer)[3], c.code) << "the code is repeated";
    }
    EXPECT_EQ(m_adapter.BitrateKbit(), 500);
}

TEST_F(AdapterEmulatorTest, StatusQueryReportsBusAndBitRate) {
    const auto answer = Send(kAdapterQuery, kStatusQueryCode, 0);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ((*answer)[1], kAdapterAnswer);
    EXPECT_EQ((*answer)[3], kStatusQueryCode);
    // On a fresh fixture the upper 16 bits carry 1000, which matches controller 1's kCanBitrate of
    // 1000 in the write test, and the lower 16 bits carry 1.
    EXPECT_EQ(AdapterFrameValue(*answer), (1000u << 16) | 1u);
}

TEST_F(AdapterEmulatorTest, CanRequestsReachTheControllerWithThatIdentifier) {
    // Four bytes are enough for a read. The reply comes back at length 8 from identifier 2, and
    // the bus logs exactly one request.
    const auto answer = SendCan(2, ReadRequest(obj::kProductId), 4);
    ASSERT_TRUE(answer.has_value());
    const CanMessage message = Decoded(*answer);
    EXPECT_EQ(message.identifier, 2u);
    EXPECT_EQ(message.length, 8);
    EXPECT_FALSE(message.flag20 || message.flag40);
    const ObjectMessage reply = DecodeCanPayload(message.data);
    EXPECT_EQ(reply.command, kClassReadAnswer | kProtoInt32);
    EXPECT_EQ(reply.index, obj::kProductId);
    EXPECT_EQ(DecodeValue(kProtoInt32, reply.value).integer, 1301);
    EXPECT_EQ(m_bus.Requests().size(), 1u);
}

TEST_F(AdapterEmulatorTest, SilenceWhereNoControllerHears) {
    // The steps depend on their order: code 5 with 0 silences the bus until 5 with 1 restores it.
    // After that, 250 kbit differs from the controllers' rate and only 1000 makes them answer
    // again.
    EXPECT_FALSE(SendCan(3, ReadRequest(obj::kProductId), 4)) << "nobody at id 3";
    EXPECT_FALSE(SendCan(1, ReadRequest(obj::kProductId), 3)) << "too short to be a request";
    ASSERT_TRUE(Send(kAdapterCommand, 5, 0));
    EXPECT_FALSE(SendCan(1, ReadRequest(obj::kProductId), 4)) << "bus off";
    ASSERT_TRUE(Send(kAdapterCommand, 5, 1));
    ASSERT_TRUE(Send(kAdapterCommand, 3, 250));
    EXPECT_FALSE(SendCan(1, ReadRequest(obj::kProductId), 4)) << "wrong bit rate";
    ASSERT_TRUE(Send(kAdapterCommand, 3, 1000));
    EXPECT_TRUE(SendCan(1, ReadRequest(obj::kProductId), 4));
}

// An int32 write needs all 8 bytes. At 6 the controller answers with the error class and
// kCanBitrate keeps 1000, while at 8 the same write is acknowledged.
TEST_F(AdapterEmulatorTest, WriteWithoutItsValueBytesIsRefusedAndNotApplied) {
    ObjectMessage write;
    write.command = kClassWrite | kProtoInt32;
    write.index = obj::kCanBitrate;
    write.value = EncodeValue(kProtoInt32, 500);
    const auto refused = SendCan(1, write, 6);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(CommandClassOf(Decoded(*refused).data[0]), kClassError);
    EXPECT_EQ(m_bus.FindByDeviceId(1)->Peek(obj::kCanBitrate, 0)->integer, 1000);
    const auto accepted = SendCan(1, write, 8);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(Decoded(*accepted).data[0], kClassAck | kProtoInt32);
}

TEST(AdapterStreamScanTest, FindsFramesBetweenNoise) {
    const AdapterFrameBytes frame = EncodeAdapterFrame(kAdapterCommand, 0, 5, 0);
    std::vector<uint8_t> stream = {'\r', '\n', '\r', '\n'};
    stream.insert(stream.end(), frame.begin(), frame.end());

    // The four CR LF bytes are skipped in one step, not one at a time.
    AdapterScan scan = ScanAdapterStream(stream);
    EXPECT_EQ(scan.kind, AdapterScan::Skip);
    EXPECT_EQ(scan.count, 4u);
    scan = ScanAdapterStream(std::span(stream).subspan(4));
    EXPECT_EQ(scan.kind, AdapterScan::Frame);
    EXPECT_EQ(scan.count, kAdapterFrameSize);
    // Ten bytes of a frame are not yet wrong, only short, so the scanner asks for more.
    EXPECT_EQ(ScanAdapterStream(std::span(stream).subspan(4, 10)).kind, AdapterScan::NeedMore);

    // Byte 16 holds the checksum, as the fault-injector test checks, and byte 17 the end byte.
    AdapterFrameBytes spoiled = frame;
    spoiled[16] ^= 0xFF;
    scan = ScanAdapterStream(spoiled);
    EXPECT_EQ(scan.kind, AdapterScan::Skip);
    EXPECT_EQ(scan.count, 1u) << "a bad checksum only costs its start byte";
    AdapterFrameBytes badEnd = frame;
    badEnd[17] = 0x04;
    EXPECT_EQ(ScanAdapterStream(badEnd).kind, AdapterScan::Skip);
}

} // namespace
} // namespace kestrova::sim
