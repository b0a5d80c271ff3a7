/*
 * Tests the YMODEM block builders. They cover the CRC-16/XMODEM value; the header block with name,
 * zero byte, decimal size, space and zero fill; data blocks of 1024 or 128 field bytes with pad
 * bytes; the block-number complement; and the empty end-of-batch header. The helpers below read a
 * block's CRC and field, so every test can check the CRC against the field it covers.
 */
#include "firmware/YmodemBlocks.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace kestrova::ymodem {
namespace {

// Each byte depends on its index (wrapping at 256), so a dropped or shifted byte shows up when the
// carried data is compared with the file.
std::vector<uint8_t> Counting(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return bytes;
}

uint16_t CrcAtEnd(const std::vector<uint8_t>& block) {
    // The CRC is stored high byte first in the last two bytes of a block.
    return static_cast<uint16_t>(block[block.size() - 2] << 8 | block[block.size() - 1]);
}

std::vector<uint8_t> FieldOf(const std::vector<uint8_t>& block) {
    // The field lies between the three-byte prefix (start byte, number, complement) and the
    // two-byte CRC.
    return {block.begin() + 3, block.end() - 2};
}

TEST(YmodemCrc, MatchesTheXmodemCheckValues) {
    const std::string digits = "123456789";
    // 0x31C3 is the known CRC-16/XMODEM check value for "123456789". With an initial value of 0,
    // empty and all-zero inputs give 0. A single 0x01 byte gives the polynomial 0x1021 itself.
    EXPECT_EQ(Crc16Xmodem({reinterpret_cast<const uint8_t*>(digits.data()), digits.size()}),
              0x31C3);
    EXPECT_EQ(Crc16Xmodem({}), 0x0000);
    const std::vector<uint8_t> zeros(128, 0);
    EXPECT_EQ(Crc16Xmodem(zeros), 0x0000);
    const uint8_t single[] = {0x01};
    EXPECT_EQ(Crc16Xmodem(single), 0x1021);
}

TEST(YmodemHeader, CarriesNameZeroSizeAndSpaceThenZeros) {
    const auto block = BuildHeaderBlock("OB_DCX.bin", 180224);
    ASSERT_TRUE(block.has_value());
    ASSERT_EQ(block->size(), kHeaderBlockSize);
    EXPECT_EQ((*block)[0], kSoh);
    // A header block always has number 0 and complement 0xFF.
    EXPECT_EQ((*block)[1], 0x00);
    EXPECT_EQ((*block)[2], 0xFF);
    const std::vector<uint8_t> field = FieldOf(*block);
    const std::string expected = std::string("OB_DCX.bin") + '\0' + "180224 ";
    EXPECT_EQ(std::string(field.begin(), field.begin() + expected.size()), expected);
    EXPECT_TRUE(std::all_of(field.begin() + expected.size(), field.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(CrcAtEnd(*block), Crc16Xmodem(field));
}

struct NameCase {
    std::string given;
    size_t size;
    std::optional<std::string> sent;
};

TEST(YmodemHeader, NamesThatDoNotFitFallBackToTheBaseNameOrAreRefused) {
    // A 100-byte directory makes the full absolute path too long for the field, which forces the
    // fallback to the base name.
    const std::string dir(100, 'd');
    // 125 bytes of name: its zero, one size digit and the space fill the field exactly.
    const std::string longest(124, 'n');
    // The cases run as follows. A relative name with a slash is sent as given. A long absolute
    // path falls back to its base name. A 125-byte name fits with a one-digit size, but a
    // two-digit size (10) needs one byte too many and is refused. A base name that is itself too
    // long is refused, and so is an empty name.
    const NameCase cases[] = {
        {"fw/OB_DCX.bin", 1024, "fw/OB_DCX.bin"},
        {"/" + dir + "/" + std::string(20, 'n') + ".bin", 1024, std::string(20, 'n') + ".bin"},
        {longest + "x", 5, longest + "x"},
        {longest + "x", 10, std::nullopt},
        {"/" + dir + "/" + longest + "x", 10, std::nullopt},
        {"", 10, std::nullopt},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(HeaderFileName(c.given, c.size), c.sent) << c.given;
        // BuildHeaderBlock yields a block exactly when HeaderFileName finds a name to send.
        EXPECT_EQ(BuildHeaderBlock(c.given, c.size).has_value(), c.sent.has_value()) << c.given;
    }
}

struct LayoutCase {
    size_t fileSize;
    std::vector<uint8_t> starts;   // start byte of each data block
    std::vector<size_t> fileBytes; // file bytes each carries
};

TEST(YmodemData, LongBlocksWhileAKilobyteRemainsThenShortPaddedBlocks) {
    // A 1024-byte STX block is built only while at least 1024 bytes remain; otherwise 128-byte SOH
    // blocks are padded with kPad. For 2047 bytes this gives one long block, then 1023 = 7×128 +
    // 127, so eight short blocks, the last carrying 127 bytes and one pad byte.
    const LayoutCase cases[] = {
        {100, {kSoh}, {100}},
        {128, {kSoh}, {128}},
        {1024, {kStx}, {1024}},
        {1025, {kStx, kSoh}, {1024, 1}},
        {2047,
         {kStx, kSoh, kSoh, kSoh, kSoh, kSoh, kSoh, kSoh, kSoh},
         {1024, 128, 128, 128, 128, 128, 128, 128, 127}},
    };
    for (const LayoutCase& c : cases) {
        const std::vector<uint8_t> file = Counting(c.fileSize);
        std::vector<uint8_t> carried;
        size_t offset = 0;
        uint8_t number = 1;
        std::vector<uint8_t> starts;
        std::vector<size_t> fileBytes;
        while (offset < file.size()) {
            // Each block is built from everything still unsent. The block itself reports how many
            // file bytes it took, which advances the offset.
            const DataBlock block = BuildDataBlock(std::span(file).subspan(offset), number);
            // The start byte alone decides the field size, and the whole block adds five bytes to
            // it.
            const size_t fieldSize = block.bytes[0] == kStx ? 1024 : 128;
            ASSERT_EQ(block.bytes.size(), fieldSize + 5) << c.fileSize;
            EXPECT_EQ(block.bytes[1], number);
            EXPECT_EQ(block.bytes[2], 0xFF - number);
            const std::vector<uint8_t> field = FieldOf(block.bytes);
            EXPECT_EQ(CrcAtEnd(block.bytes), Crc16Xmodem(field));
            EXPECT_TRUE(std::all_of(field.begin() + block.fileBytes, field.end(), [](uint8_t b) {
                return b == kPad;
            })) << c.fileSize;
            // Only the file bytes of each field are collected, so comparing with the file proves
            // that none are lost, repeated or mixed with padding.
            carried.insert(carried.end(), field.begin(), field.begin() + block.fileBytes);
            starts.push_back(block.bytes[0]);
            fileBytes.push_back(block.fileBytes);
            offset += block.fileBytes;
            ++number;
        }
        EXPECT_EQ(starts, c.starts) << c.fileSize;
        EXPECT_EQ(fileBytes, c.fileBytes) << c.fileSize;
        EXPECT_EQ(carried, file) << c.fileSize;
    }
}

TEST(YmodemData, BlockNumbersWrapWithTheirComplement) {
    const std::vector<uint8_t> data(10, 0x55);
    // The number byte is taken as given and the complement is 0xFF minus it: 255 gives 0, and 0
    // gives 255. Callers wrap 255 to 0 themselves.
    const DataBlock last = BuildDataBlock(data, 255);
    EXPECT_EQ(last.bytes[1], 255);
    EXPECT_EQ(last.bytes[2], 0);
    const DataBlock wrapped = BuildDataBlock(data, 0);
    EXPECT_EQ(wrapped.bytes[1], 0);
    EXPECT_EQ(wrapped.bytes[2], 255);
}

TEST(YmodemEnd, TheEndOfBatchBlockIsAnEmptyHeader) {
    // Apart from SOH and the 0xFF complement every byte is zero, the CRC too, since the CRC of an
    // all-zero field is 0.
    std::vector<uint8_t> expected(kHeaderBlockSize, 0);
    expected[0] = kSoh;
    expected[2] = 0xFF;
    EXPECT_EQ(BuildEndOfBatchBlock(), expected);
}

} // namespace
} // namespace kestrova::ymodem
