/*
 * Converts values between native numbers and their little-endian wire bytes by type code, and
 * builds and reads the 13-byte serial frame and the 8-byte CAN payload around the same command,
 * index, sub-index and value fields. EncodeSerialFrame fills in the checksum last, over bytes it
 * has already placed. ScanSerialStream checks a receive buffer against the same layout and says
 * how much to drop or take. Every float-to-integer conversion goes through one saturating
 * truncation.
 */
#include "KOVA/ProtocolFrame.h"

#include <bit>
#include <cmath>
#include <limits>

namespace kestrova {
namespace {

int32_t TruncateToInt32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2147483648.0f is 2^31, one past the int32 maximum. -2^31 itself fits, so only values below
    // it saturate. For example, 3e9 gives the maximum and -2.5 truncates to -2.
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Only the low `width` bytes are written and the rest stay 0, so 300 at width 1 yields 2C 00 00
// 00.
ValueBytes LittleEndian(uint32_t bits, int width) {
    ValueBytes bytes{};
    for (int i = 0; i < width; ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    return bytes;
}

uint32_t ReadLittleEndian(std::span<const uint8_t> bytes) {
    uint32_t bits = 0;
    // A shorter span reads as if its missing high bytes were 0.
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return bits;
}

} // namespace

int32_t WireValue::AsInt32() const {
    return isFloat ? TruncateToInt32(real) : integer;
}

float WireValue::AsFloat() const {
    return isFloat ? real : static_cast<float>(integer);
}

ValueBytes EncodeValue(uint8_t typeCode, int32_t value) {
    switch (typeCode) {
    case kProtoInt8:
        return LittleEndian(static_cast<uint32_t>(value), 1);
    case kProtoInt16:
        return LittleEndian(static_cast<uint32_t>(value), 2);
    case kProtoFloat:
        // An integer sent as a float type is first converted to a float, and that float's bit
        // pattern is sent.
        return LittleEndian(std::bit_cast<uint32_t>(static_cast<float>(value)), 4);
    default:
        return LittleEndian(static_cast<uint32_t>(value), 4);
    }
}

ValueBytes EncodeValue(uint8_t typeCode, float value) {
    if (typeCode == kProtoFloat) {
        return LittleEndian(std::bit_cast<uint32_t>(value), 4);
    }
    return EncodeValue(typeCode, TruncateToInt32(value));
}

WireValue DecodeValue(uint8_t typeCode, std::span<const uint8_t, 4> bytes) {
    const uint32_t bits = ReadLittleEndian(bytes);
    WireValue value;
    switch (typeCode) {
    case kProtoInt8:
        // Only the low bytes count, and they are sign-extended: FF 00 00 00 reads -1 as int8 but
        // 255 as int16.
        value.integer = static_cast<int8_t>(bits & 0xFF);
        break;
    case kProtoInt16:
        value.integer = static_cast<int16_t>(bits & 0xFFFF);
        break;
    case kProtoInt32:
        value.integer = static_cast<int32_t>(bits);
        break;
    case kProtoFloat:
        value.isFloat = true;
        value.real = std::bit_cast<float>(bits);
        break;
    // An unknown type code leaves the value as integer 0.
    default:
        break;
    }
    return value;
}

uint8_t SerialChecksum(std::span<const uint8_t, kSerialFrameSize> frame) {
    uint8_t sum = 0;
    for (size_t i = 2; i <= 10; ++i) {
        sum = static_cast<uint8_t>(sum + frame[i]);
    }
    return sum;
}

SerialFrame EncodeSerialFrame(uint8_t deviceId, const ObjectMessage& message) {
    SerialFrame frame{};
    frame[0] = kFrameStart;
    frame[1] = kSerialFrameLengthByte;
    frame[2] = deviceId;
    frame[3] = message.command;
    frame[4] = static_cast<uint8_t>(message.index & 0xFF);
    frame[5] = static_cast<uint8_t>(message.index >> 8);
    frame[6] = message.subIndex;
    for (size_t i = 0; i < 4; ++i) {
        frame[7 + i] = message.value[i];
    }
    // The checksum byte is still 0 at this point, but offset 11 lies outside the summed range
    // anyway.
    frame[11] = SerialChecksum(frame);
    frame[12] = kFrameEnd;
    return frame;
}

ObjectMessage SerialFrameMessage(std::span<const uint8_t, kSerialFrameSize> frame) {
    ObjectMessage message;
    message.command = frame[3];
    message.index = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
    message.subIndex = frame[6];
    for (size_t i = 0; i < 4; ++i) {
        message.value[i] = frame[7 + i];
    }
    return message;
}

SerialScan ScanSerialStream(std::span<const uint8_t> buffer) {
    if (buffer.empty()) {
        return {SerialScan::NeedMore, 0};
    }
    if (buffer[0] != kFrameStart) {
        // When no start byte is at the front, everything up to the next start byte is dropped, or
        // the whole buffer when none follows.
        size_t skip = 1;
        while (skip < buffer.size() && buffer[skip] != kFrameStart) {
            ++skip;
        }
        return {SerialScan::Skip, skip};
    }
    // A wrong length byte drops only the start byte, so scanning resumes at the very next byte.
    if (buffer.size() >= 2 && buffer[1] != kSerialFrameLengthByte) {
        return {SerialScan::Skip, 1};
    }
    if (buffer.size() < kSerialFrameSize) {
        return {SerialScan::NeedMore, 0};
    }
    const auto frame = buffer.first<kSerialFrameSize>();
    // A bad end byte or checksum also drops just one byte, because a real start byte may sit
    // inside the rejected 13.
    if (frame[12] != kFrameEnd || frame[11] != SerialChecksum(frame)) {
        return {SerialScan::Skip, 1};
    }
    return {SerialScan::Frame, kSerialFrameSize};
}

std::array<uint8_t, kCanPayloadSize> EncodeCanPayload(const ObjectMessage& message) {
    std::array<uint8_t, kCanPayloadSize> payload{};
    payload[0] = message.command;
    payload[1] = static_cast<uint8_t>(message.index & 0xFF);
    payload[2] = static_cast<uint8_t>(message.index >> 8);
    payload[3] = message.subIndex;
    for (size_t i = 0; i < 4; ++i) {
        payload[4 + i] = message.value[i];
    }
    return payload;
}

ObjectMessage DecodeCanPayload(std::span<const uint8_t> payload) {
    std::array<uint8_t, kCanPayloadSize> bytes{};
    // A shorter payload, such as a 4-byte read request, leaves the value bytes at 0.
    for (size_t i = 0; i < payload.size() && i < kCanPayloadSize; ++i) {
        bytes[i] = payload[i];
    }
    ObjectMessage message;
    message.command = bytes[0];
    message.index = static_cast<uint16_t>(bytes[1] | (bytes[2] << 8));
    message.subIndex = bytes[3];
    for (size_t i = 0; i < 4; ++i) {
        message.value[i] = bytes[4 + i];
    }
    return message;
}

} // namespace kestrova
