/*
 * Encodes and decodes the text form of the serial-line CAN protocol, and keeps no state between
 * calls. The bit-rate table maps each `S` digit to a rate by its position. EncodeSlcanFrame writes
 * standard data frames. ScanSlcanStream cuts received bytes into lines and bells, and
 * DecodeSlcanLine then sorts each line into frame, acknowledgement, other or malformed. Standard
 * and extended frames are both checked by ParseFrameBody.
 */
#include "comm/can/SlcanCodec.h"

#include "comm/can/CanChannel.h"

#include <algorithm>
#include <array>

namespace kestrova {
namespace {

// ORDER: the `S` digits, 0 to 8.
constexpr std::array<int32_t, 9> kSlcanBitrates = {10000,  20000,  50000,  100000, 125000,
                                                   250000, 500000, 800000, 1000000};
constexpr size_t kStandardIdDigits = 3;
constexpr size_t kExtendedIdDigits = 8;
constexpr size_t kTimestampDigits = 4;
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// Any character outside 0-9, A-F and a-f rejects the whole text. Callers pass at most 8 digits (an
// extended id), so the value fits in 32 bits.
std::optional<uint32_t> ParseHex(std::string_view text) {
    uint32_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Writes the low `digits` nibbles in upper case, most significant first, and drops higher bits:
// 0x123 with 3 digits gives "123".
void AppendHex(std::string& text, uint32_t value, size_t digits) {
    for (size_t shift = digits; shift-- > 0;) {
        text += kHexDigits[(value >> (shift * 4)) & 0x0F];
    }
}

// "IIIL DD.. [TTTT]" after the frame letter, with idDigits of identifier.
std::optional<CanMessage> ParseFrameBody(std::string_view body, size_t idDigits,
                                         uint32_t largestId) {
    // Both the identifier digits and the length digit must be present.
    if (body.size() < idDigits + 1) {
        return std::nullopt;
    }
    const std::optional<uint32_t> id = ParseHex(body.substr(0, idDigits));
    const char lengthDigit = body[idDigits];
    // Rejects an id above the largest for this frame type, and any length digit outside 0-8.
    if (!id || *id > largestId || lengthDigit < '0' || lengthDigit > '8') {
        return std::nullopt;
    }
    const size_t length = static_cast<size_t>(lengthDigit - '0');
    const std::string_view rest = body.substr(idDigits + 1);
    // The rest is exactly the data, or the data plus a four-digit timestamp: length 2 accepts 4 or
    // 8 characters.
    if (rest.size() != 2 * length && rest.size() != 2 * length + kTimestampDigits) {
        return std::nullopt;
    }
    CanMessage message;
    message.identifier = *id;
    message.length = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; ++i) {
        const std::optional<uint32_t> byte = ParseHex(rest.substr(2 * i, 2));
        if (!byte) {
            return std::nullopt;
        }
        message.data[i] = static_cast<uint8_t>(*byte);
    }
    // The timestamp is only checked to be hex; its value is dropped.
    if (rest.size() > 2 * length && !ParseHex(rest.substr(2 * length))) {
        return std::nullopt;
    }
    return message;
}

} // namespace

// A rate's index in the table is its digit: 500000 sits at index 6, giving '6'.
std::optional<char> SlcanBitrateDigit(int32_t bitRate) {
    const auto found = std::find(kSlcanBitrates.begin(), kSlcanBitrates.end(), bitRate);
    if (found == kSlcanBitrates.end()) {
        return std::nullopt;
    }
    return static_cast<char>('0' + (found - kSlcanBitrates.begin()));
}

std::optional<int32_t> SlcanBitrateOfDigit(char digit) {
    if (digit < '0' || digit > '8') {
        return std::nullopt;
    }
    return kSlcanBitrates[static_cast<size_t>(digit - '0')];
}

// Lists the table's rates in kbit/s, in the same order; it is not derived from the table.
std::string_view SlcanBitratesText() {
    return "10 20 50 100 125 250 500 800 1000";
}

std::string EncodeSlcanFrame(const CanMessage& message) {
    // Capping at the array size keeps the length digit within 0-8.
    const size_t length = std::min<size_t>(message.length, message.data.size());
    std::string text = "t";
    // Identifier bits above the standard range are dropped, not refused.
    AppendHex(text, message.identifier & kLargestStandardCanId, kStandardIdDigits);
    text += static_cast<char>('0' + length);
    for (size_t i = 0; i < length; ++i) {
        AppendHex(text, message.data[i], 2);
    }
    text += kSlcanEnd;
    return text;
}

SlcanLine DecodeSlcanLine(std::string_view line) {
    // Extended frames are parsed only to tell valid from malformed, and come back as Other.
    // Remote, version and status lines are Other without any check of their body.
    if (line.empty() || line == "z" || line == "Z") {
        return {SlcanLineKind::Acknowledgement, {}};
    }
    const std::string_view body = line.substr(1);
    switch (line[0]) {
    case 't':
        if (const std::optional<CanMessage> message =
                ParseFrameBody(body, kStandardIdDigits, kLargestStandardCanId)) {
            return {SlcanLineKind::Frame, *message};
        }
        return {};
    case 'T':
        if (ParseFrameBody(body, kExtendedIdDigits, 0x1FFFFFFF)) {
            return {SlcanLineKind::Other, {}};
        }
        return {};
    case 'r':
    case 'R':
    case 'V':
    case 'v':
    case 'N':
    case 'F':
        return {SlcanLineKind::Other, {}};
    default:
        return {};
    }
}

// Stops at the first CR or bell. "t1230\r" gives Line with 6 bytes. "t12" then a bell gives Skip
// 3, and the next call sees the bell at the start and gives Bell 1.
SlcanScan ScanSlcanStream(std::span<const uint8_t> buffer) {
    const auto end = std::find_if(buffer.begin(), buffer.end(), [](uint8_t byte) {
        return byte == kSlcanEnd || byte == kSlcanBell;
    });
    if (end == buffer.end()) {
        return {SlcanScan::NeedMore, 0};
    }
    const size_t at = static_cast<size_t>(end - buffer.begin());
    if (*end == kSlcanEnd) {
        return {SlcanScan::Line, at + 1};
    }
    if (at == 0) {
        return {SlcanScan::Bell, 1};
    }
    return {SlcanScan::Skip, at};
}

} // namespace kestrova
