/*
 * Checks the serial-line CAN text codec on its own, with no link. It covers the map between bit
 * rates and one-digit rate codes, encoding standard frames into command lines, and decoding
 * received lines into frames, acknowledgements and other kinds. It also covers scanning a byte
 * stream for where the next line or bell ends. Each case table pairs an input with its exact
 * result.
 */
#include "comm/can/SlcanCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// length comes from the vector's size; bytes past it keep CanMessage's default.
CanMessage Message(uint32_t id, std::vector<uint8_t> data) {
    CanMessage message;
    message.identifier = id;
    message.length = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), message.data.begin());
    return message;
}

TEST(SlcanCodecTest, BitRateDigits) {
    // Only the nine listed rates have digits, '0' to '8', and each digit maps back to its rate; a
    // rate in between, zero, negative or above 1 Mbit/s has none.
    const std::pair<int32_t, std::optional<char>> cases[] = {
        {10000, '0'},
        {20000, '1'},
        {50000, '2'},
        {100000, '3'},
        {125000, '4'},
        {250000, '5'},
        {500000, '6'},
        {800000, '7'},
        {1000000, '8'},
        {25000, std::nullopt},
        {0, std::nullopt},
        {-1000000, std::nullopt},
        {2000000, std::nullopt},
    };
    for (const auto& [rate, digit] : cases) {
        EXPECT_EQ(SlcanBitrateDigit(rate), digit) << rate;
        if (digit) {
            EXPECT_EQ(SlcanBitrateOfDigit(*digit), rate) << rate;
        }
    }
    // '/' and '9' sit just below and just above '0' to '8' in ASCII.
    EXPECT_EQ(SlcanBitrateOfDigit('9'), std::nullopt);
    EXPECT_EQ(SlcanBitrateOfDigit('/'), std::nullopt);
}

TEST(SlcanCodecTest, EncodesStandardFramesInUpperCaseHex) {
    // A line is t, three hex digits of identifier, one length digit, two hex digits per byte and a
    // CR: id 5 with four bytes gives t005, 4, 407C0001. Hex goes out upper case.
    const std::pair<CanMessage, std::string> cases[] = {
        {Message(5, {0x40, 0x7C, 0x00, 0x01}), "t0054407C0001\r"},
        {Message(0x7FF, {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xff, 0x10, 0x0a}),
         "t7FF8DEADBEEF00FF100A\r"},
        {Message(0x123, {}), "t1230\r"},
    };
    for (const auto& [message, text] : cases) {
        EXPECT_EQ(EncodeSlcanFrame(message), text);
    }
    // Bytes past the length never go out, whatever the record holds there.
    CanMessage read = Message(1, {1, 2, 3, 4});
    read.data[4] = 0x55;
    EXPECT_EQ(EncodeSlcanFrame(read), "t001401020304\r");
}

TEST(SlcanCodecTest, DecodesLines) {
    struct Case {
        std::string line;
        SlcanLineKind kind;
        uint32_t id = 0;
        std::vector<uint8_t> data = {};
    };
    // Decoding accepts lower-case hex and drops a trailing timestamp. Extended T, remote r and
    // other commands are Other only when well formed, so an extended frame short of its data is
    // Malformed.
    const Case cases[] = {
        {"t0058407C000100002041", SlcanLineKind::Frame, 5, {0x40, 0x7C, 0, 1, 0, 0, 0x20, 0x41}},
        {"t7ff0", SlcanLineKind::Frame, 0x7FF, {}},
        {"t00520aBc", SlcanLineKind::Frame, 5, {0x0A, 0xBC}},
        // A 4-digit timestamp after the data, when the adapter has them switched on.
        {"t00520A0B1F2E", SlcanLineKind::Frame, 5, {0x0A, 0x0B}},
        {"", SlcanLineKind::Acknowledgement},
        {"z", SlcanLineKind::Acknowledgement},
        {"Z", SlcanLineKind::Acknowledgement},
        {"T1234567820102", SlcanLineKind::Other},
        {"r0050", SlcanLineKind::Other},
        {"V1013", SlcanLineKind::Other},
        {"t005", SlcanLineKind::Malformed},        // no length
        {"t00590000", SlcanLineKind::Malformed},   // length 9
        {"t005201", SlcanLineKind::Malformed},     // a byte short
        {"t00520A0B1F", SlcanLineKind::Malformed}, // a timestamp digit short
        {"t0052G00B", SlcanLineKind::Malformed},   // not hex
        {"t8000", SlcanLineKind::Malformed},       // above the standard range
        {"T123456782", SlcanLineKind::Malformed},  // extended, data missing
        {"x", SlcanLineKind::Malformed},
    };
    for (const Case& c : cases) {
        const SlcanLine line = DecodeSlcanLine(c.line);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        if (c.kind == SlcanLineKind::Frame) {
            EXPECT_EQ(line.message.identifier, c.id) << c.line;
            ASSERT_EQ(line.message.length, c.data.size()) << c.line;
            EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), line.message.data.begin()))
                << c.line;
        }
    }
}

TEST(SlcanCodecTest, ScansLinesAndBells) {
    struct Case {
        std::string bytes;
        SlcanScan::Kind kind;
        size_t count;
    };
    // count is how far the caller may consume: through the first CR for Line, the one bell for
    // Bell, and the bytes before a bell for Skip, so t00 followed by a bell skips 3. Only the
    // first line counts, so z then t0050 gives 2, and a line that ends before a bell gives 6 with
    // the bell left over.
    const Case cases[] = {
        {"", SlcanScan::NeedMore, 0},      {"t0054", SlcanScan::NeedMore, 0},
        {"\r", SlcanScan::Line, 1},        {"z\rt0050\r", SlcanScan::Line, 2},
        {"\a\r", SlcanScan::Bell, 1},      {"t00\a", SlcanScan::Skip, 3},
        {"t0050\r\a", SlcanScan::Line, 6},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        const SlcanScan scan = ScanSlcanStream(bytes);
        EXPECT_EQ(scan.kind, c.kind) << c.bytes;
        EXPECT_EQ(scan.count, c.count) << c.bytes;
    }
}

} // namespace
} // namespace kestrova
