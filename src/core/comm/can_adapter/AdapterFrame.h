// Pure codec of the USB-CAN adapter's 18-byte frames. Shared by CCan2Usb and the virtual adapter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrova {

constexpr size_t kAdapterFrameSize = 18;
constexpr uint8_t kAdapterStart = 0x02;
constexpr uint8_t kAdapterEnd = 0x03;

enum AdapterFrameKind : uint8_t {
    kAdapterCanMessage = 0x00,
    kAdapterRefusal = 0x10,
    kAdapterQuery = 0x80,
    kAdapterAnswer = 0x81,
    kAdapterCommand = 0x88,
};

constexpr uint8_t kCanFlag40 = 0x40;
constexpr uint8_t kCanFlag20 = 0x20;
constexpr uint8_t kStatusQueryCode = 20;

using AdapterFrameBytes = std::array<uint8_t, kAdapterFrameSize>;

struct CanMessage {
    uint32_t identifier = 0;
    uint8_t length = 0;
    std::array<uint8_t, 8> data{};
    bool flag40 = false;
    bool flag20 = false;
};

// Sum of bytes 1 to 15, modulo 256.
uint8_t AdapterChecksum(std::span<const uint8_t, kAdapterFrameSize> frame);

// kind, byte 2, byte 3, bytes 4-7 little-endian, bytes 8-15; checksum and end byte added.
AdapterFrameBytes EncodeAdapterFrame(uint8_t kind, uint8_t byte2, uint8_t byte3, uint32_t value,
                                     std::span<const uint8_t> data = {});
AdapterFrameBytes EncodeCanMessageFrame(const CanMessage& message);
uint32_t AdapterFrameValue(std::span<const uint8_t, kAdapterFrameSize> frame);

// Fills a message from a CAN message frame: length capped at 8, only the first `length` data
// bytes are written, the others keep what they held.
void DecodeCanMessageFrame(std::span<const uint8_t, kAdapterFrameSize> frame, CanMessage& message);

} // namespace kestrova
