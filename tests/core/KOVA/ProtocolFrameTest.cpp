/*
 * Pins down the KOVA wire formats byte by byte. These are the 13-byte serial frame, the 8-byte CAN
 * payload, and the value bytes whose layout follows the type code carried in the command. It also
 * checks that WireValue converts floats to integers without overflow. Finally, it checks that the
 * stream scanner tells its caller to wait for more bytes, to take one whole frame, or to drop a
 * given number of bytes before trying again.
 */
#include "KOVA/ProtocolFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kestrova {
namespace {

TEST(ProtocolFrameTest, ReadRequestFrameLayout) {
    ObjectMessage request;
    request.command = kClassRead | kProtoInt32;
    request.index = 124;
    request.subIndex = 2;
    const SerialFrame frame = EncodeSerialFrame(200, request);
    // 0xC8 is the 200 passed in, the command byte follows, index 124 comes low byte first as 0x7C
    // 0x00, then the sub-index, four zero value bytes for a read, the checksum and the 0x03 end
    // byte.
    const SerialFrame expected = {0x02, 0x09, 0xC8, 0x38, 0x7C, 0x00, 0x02,
                                  0x00, 0x00, 0x00, 0x00, 0x7E, 0x03};
    EXPECT_EQ(frame, expected);
}

TEST(ProtocolFrameTest, WriteRequestCarriesValueInTypeForm) {
    ObjectMessage request;
    request.command = kClassWrite | kProtoFloat;
    request.index = 112;
    request.subIndex = 1;
    request.value = EncodeValue(kProtoFloat, 1500.0f); // 0x44BB8000
    const SerialFrame frame = EncodeSerialFrame(1, request);
    const SerialFrame expected = {0x02, 0x09, 0x01, 0x1C, 0x70, 0x00, 0x01,
                                  0x00, 0x80, 0xBB, 0x44, 0x0D, 0x03};
    EXPECT_EQ(frame, expected);
    // Decoding the encoded frame must give back the same command, index, sub-index and raw value
    // bytes.
    const ObjectMessage back = SerialFrameMessage(frame);
    EXPECT_EQ(back.command, request.command);
    EXPECT_EQ(back.index, request.index);
    EXPECT_EQ(back.subIndex, request.subIndex);
    EXPECT_EQ(back.value, request.value);
}

struct EncodeCase {
    uint8_t type;
    int32_t value;
    ValueBytes bytes;
};

TEST(ProtocolFrameTest, IntegerValuesKeepTheLowBytesOfTheirType) {
    // Integers are cut to the width of their type and stored low byte first with the unused bytes
    // zero, so 0x12345 as Int16 keeps only 0x45 0x23; a float type stores the number as a float,
    // here 7.0f.
    const EncodeCase cases[] = {
        {kProtoInt8, -1, {0xFF, 0, 0, 0}},
        {kProtoInt8, 0x1234, {0x34, 0, 0, 0}},
        {kProtoInt16, -2, {0xFE, 0xFF, 0, 0}},
        {kProtoInt16, 0x12345, {0x45, 0x23, 0, 0}},
        {kProtoInt32, -2, {0xFE, 0xFF, 0xFF, 0xFF}},
        {kProtoInt32, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
        {kProtoFloat, 7, {0x00, 0x00, 0xE0, 0x40}},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(EncodeValue(c.type, c.value), c.bytes) << int(c.type) << " " << c.value;
    }
}

struct DecodeCase {
    uint8_t type;
    ValueBytes bytes;
    int32_t asInt;
    float asFloat;
};

TEST(ProtocolFrameTest, DecodesByTheAnswersTypeCode) {
    // Only the type's width is read and sign-extended, so the 0x7F and 0x11 filler bytes are
    // ignored; AsInt32 truncates floats toward zero (-2.7 gives -2), and type codes 2 and 15 read
    // as zero both ways.
    const DecodeCase cases[] = {
        {kProtoInt8, {0xFF, 0x7F, 0x7F, 0x7F}, -1, -1.0f},
        {kProtoInt16, {0x00, 0x80, 0x11, 0x11}, -32768, -32768.0f},
        {kProtoInt32, {0x07, 0, 0, 0}, 7, 7.0f},
        {kProtoFloat, {0xCD, 0xCC, 0x2C, 0xC0}, -2, -2.7f},
        {kProtoFloat, {0x00, 0x00, 0x00, 0x3F}, 0, 0.5f},
        {2, {0x07, 0, 0, 0}, 0, 0.0f},
        {15, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0.0f},
    };
    for (const DecodeCase& c : cases) {
        const WireValue v = DecodeValue(c.type, c.bytes);
        EXPECT_EQ(v.AsInt32(), c.asInt) << int(c.type);
        EXPECT_FLOAT_EQ(v.AsFloat(), c.asFloat) << int(c.type);
    }
}

TEST(ProtocolFrameTest, HostileFloatsConvertWithoutOverflow) {
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3e9f, -3e9f};
    // NaN becomes zero and anything past the int32 range, infinities included, clamps to the
    // nearest limit instead of overflowing.
    const int32_t expected[] = {
        0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};
    for (size_t i = 0; i < std::size(specials); ++i) {
        WireValue v;
        v.isFloat = true;
        v.real = specials[i];
        EXPECT_EQ(v.AsInt32(), expected[i]) << i;
    }
}

struct ScanCase {
    const char* what;
    std::vector<uint8_t> bytes;
    SerialScan::Kind kind;
    size_t count;
};

TEST(ProtocolFrameTest, StreamScannerResynchronises) {
    ObjectMessage m;
    m.command = kClassRead | kProtoInt32;
    m.index = 1;
    const SerialFrame good = EncodeSerialFrame(1, m);
    std::vector<uint8_t> frame(good.begin(), good.end());
    std::vector<uint8_t> badSum = frame;
    // Byte 11 is the checksum and byte 12 the end marker of the 13-byte frame.
    badSum[11] ^= 1;
    std::vector<uint8_t> badEnd = frame;
    badEnd[12] = 0;
    // Three junk bytes, one of them an end byte, come ahead of a good frame.
    std::vector<uint8_t> garbage = {0x55, 0xAA, 0x03};
    garbage.insert(garbage.end(), frame.begin(), frame.end());

    // Skip counts are the bytes to drop: junk goes up to the next start byte, while a frame
    // failing a check loses only its start byte so a real start inside it can still be found; a
    // wrong length byte is rejected as soon as it arrives.
    const ScanCase cases[] = {
        {"empty", {}, SerialScan::NeedMore, 0},
        {"start only", {0x02}, SerialScan::NeedMore, 0},
        {"half frame", std::vector<uint8_t>(frame.begin(), frame.begin() + 6), SerialScan::NeedMore,
         0},
        {"whole frame", frame, SerialScan::Frame, 13},
        {"garbage before", garbage, SerialScan::Skip, 3},
        {"wrong length byte", {0x02, 0x08, 0x01}, SerialScan::Skip, 1},
        {"bad checksum", badSum, SerialScan::Skip, 1},
        {"bad end", badEnd, SerialScan::Skip, 1},
        {"no start at all", {0x10, 0x20, 0x30}, SerialScan::Skip, 3},
    };
    for (const ScanCase& c : cases) {
        const SerialScan scan = ScanSerialStream(c.bytes);
        EXPECT_EQ(scan.kind, c.kind) << c.what;
        EXPECT_EQ(scan.count, c.count) << c.what;
    }
}

TEST(ProtocolFrameTest, CanPayloadRoundTrip) {
    ObjectMessage m;
    m.command = kClassWrite | kProtoInt16;
    m.index = 0x1234;
    m.subIndex = 7;
    m.value = EncodeValue(kProtoInt16, -3);
    // Payload order is command, index low byte first, sub-index, then the four value bytes, so -3
    // as Int16 becomes 0xFD 0xFF 0x00 0x00.
    const auto payload = EncodeCanPayload(m);
    const std::array<uint8_t, 8> expected = {0x14, 0x34, 0x12, 0x07, 0xFD, 0xFF, 0x00, 0x00};
    EXPECT_EQ(payload, expected);
    const ObjectMessage back = DecodeCanPayload(payload);
    EXPECT_EQ(back.command, m.command);
    EXPECT_EQ(back.index, m.index);
    EXPECT_EQ(back.subIndex, m.subIndex);
    EXPECT_EQ(back.value, m.value);
    // A read request carries only four bytes; the value reads as zero.
    const ObjectMessage shortOne = DecodeCanPayload(std::span(payload).first(4));
    EXPECT_EQ(shortOne.index, 0x1234);
    EXPECT_EQ(shortOne.value, (ValueBytes{0, 0, 0, 0}));
}

} // namespace
} // namespace kestrova
