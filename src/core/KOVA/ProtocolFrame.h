// Pure codecs of the controller protocol: command byte, value bytes, 13-byte serial frame and
// 8-byte CAN payload. Shared by the connections and the virtual controller.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrova {

// Protocol type codes (low nibble of the command byte).
constexpr uint8_t kProtoInt8 = 0;
constexpr uint8_t kProtoInt16 = 4;
constexpr uint8_t kProtoInt32 = 8;
constexpr uint8_t kProtoFloat = 12;

// Command classes (high nibble of the command byte).
constexpr uint8_t kClassWrite = 0x10;
constexpr uint8_t kClassAck = 0x20;
constexpr uint8_t kClassRead = 0x30;
constexpr uint8_t kClassReadAnswer = 0x40;
constexpr uint8_t kClassError = 0x80;

constexpr uint8_t kFrameStart = 0x02;
constexpr uint8_t kFrameEnd = 0x03;
constexpr uint8_t kSerialFrameLengthByte = 9;
constexpr size_t kSerialFrameSize = 13;
constexpr size_t kCanPayloadSize = 8;

using ValueBytes = std::array<uint8_t, 4>;
using SerialFrame = std::array<uint8_t, kSerialFrameSize>;

constexpr uint8_t CommandClassOf(uint8_t command) {
    return command & 0xF0;
}
constexpr uint8_t TypeCodeOf(uint8_t command) {
    return command & 0x0F;
}

// A value as the wire carries it, decoded by its type code.
struct WireValue {
    bool isFloat = false;
    int32_t integer = 0;
    float real = 0.0f;

    // Integer to float rounds to the nearest float; float to integer truncates toward zero
    // (saturating, and NaN reads 0, so a hostile answer cannot cause undefined behaviour).
    int32_t AsInt32() const;
    float AsFloat() const;
};

// Lays a value out in the form of the type code: 1, 2 or 4 little-endian bytes, the rest 0.
// An integer written as a float type is converted; a float written as an integer type truncates.
ValueBytes EncodeValue(uint8_t typeCode, int32_t value);
ValueBytes EncodeValue(uint8_t typeCode, float value);
// Decodes by type code: 0 int8, 4 int16, 8 int32, 12 float, anything else 0.
WireValue DecodeValue(uint8_t typeCode, std::span<const uint8_t, 4> bytes);

// The content shared by serial frames and CAN payloads.
struct ObjectMessage {
    uint8_t command = 0;
    uint16_t index = 0;
    uint8_t subIndex = 0;
    ValueBytes value{};
};

// Sum of the bytes at offsets 2 to 10, modulo 256.
uint8_t SerialChecksum(std::span<const uint8_t, kSerialFrameSize> frame);
SerialFrame EncodeSerialFrame(uint8_t deviceId, const ObjectMessage& message);
// Fields of a 13-byte frame, without any check.
ObjectMessage SerialFrameMessage(std::span<const uint8_t, kSerialFrameSize> frame);

// A stream scanner for the side that receives requests (the virtual controller, tests):
// resynchronises on the start byte and checks length, checksum and end byte.
struct SerialScan {
    enum Kind { NeedMore, Skip, Frame } kind;
    size_t count; // bytes to drop (Skip) or the frame's length (Frame)
};
SerialScan ScanSerialStream(std::span<const uint8_t> buffer);

// CAN payload: command, index (low byte first), sub-index, value. A read request uses 4 bytes.
std::array<uint8_t, kCanPayloadSize> EncodeCanPayload(const ObjectMessage& message);
ObjectMessage DecodeCanPayload(std::span<const uint8_t> payload);

} // namespace kestrova
