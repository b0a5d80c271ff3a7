/*
 * Builds and reads the adapter's fixed 18-byte frames: start byte, kind, two parameter bytes, a
 * little-endian 32-bit value, eight data bytes, checksum and end byte. A CAN message maps onto
 * this layout with its length in byte 2, its two flags in byte 3 and its identifier as the value.
 */
#include "comm/can_adapter/AdapterFrame.h"

#include <algorithm>

namespace kestrova {

uint8_t AdapterChecksum(std::span<const uint8_t, kAdapterFrameSize> frame) {
    uint8_t sum = 0;
    // Bytes 0, 16 and 17 are left out of the sum, which wraps: a total of 0x1F4 gives 0xF4.
    for (size_t i = 1; i <= 15; ++i) {
        sum = static_cast<uint8_t>(sum + frame[i]);
    }
    return sum;
}

AdapterFrameBytes EncodeAdapterFrame(uint8_t kind, uint8_t byte2, uint8_t byte3, uint32_t value,
                                     std::span<const uint8_t> data) {
    AdapterFrameBytes frame{};
    frame[0] = kAdapterStart;
    frame[1] = kind;
    frame[2] = byte2;
    frame[3] = byte3;
    for (size_t i = 0; i < 4; ++i) {
        frame[4 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Data past 8 bytes is dropped; unused data bytes stay zero.
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), frame.begin() + 8);
    // The checksum is taken only after every byte it covers is filled.
    frame[16] = AdapterChecksum(frame);
    frame[17] = kAdapterEnd;
    return frame;
}

AdapterFrameBytes EncodeCanMessageFrame(const CanMessage& message) {
    // The length is capped so that no more than 8 data bytes are copied.
    const uint8_t length = std::min<uint8_t>(message.length, 8);
    const uint8_t flags =
        static_cast<uint8_t>((message.flag40 ? kCanFlag40 : 0) | (message.flag20 ? kCanFlag20 : 0));
    return EncodeAdapterFrame(kAdapterCanMessage, length, flags, message.identifier,
                              std::span<const uint8_t>(message.data.data(), length));
}

uint32_t AdapterFrameValue(std::span<const uint8_t, kAdapterFrameSize> frame) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Little-endian: bytes 23 01 00 00 give 0x123.
        value |= static_cast<uint32_t>(frame[4 + i]) << (8 * i);
    }
    return value;
}

// Does not check the start byte, end byte, kind or checksum.
void DecodeCanMessageFrame(std::span<const uint8_t, kAdapterFrameSize> frame, CanMessage& message) {
    message.flag20 = (frame[3] & kCanFlag20) != 0;
    message.flag40 = (frame[3] & kCanFlag40) != 0;
    message.length = std::min<uint8_t>(frame[2], 8);
    message.identifier = AdapterFrameValue(frame);
    std::copy_n(frame.begin() + 8, message.length, message.data.begin());
}

} // namespace kestrova
