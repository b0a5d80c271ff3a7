/*
 * Builds the bytes of each YMODEM block. A CRC-16 table computed at compile time feeds
 * Crc16Xmodem, and FrameBlock wraps any data field in a start byte, a block number, its complement
 * and the CRC. The header, data and end-of-batch builders only fill the field and choose the start
 * byte. The header builder first settles the name through HeaderFileName, which falls back from
 * the full name to its last path component.
 */
#include "firmware/YmodemBlocks.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace kestrova::ymodem {
namespace {

// Each entry is the CRC of one byte after eight shift steps, top bit first, with polynomial
// 0x1021, so Crc16Xmodem handles one byte per lookup instead of eight shifts.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        uint16_t crc = static_cast<uint16_t>(value << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<uint16_t>(crc << 1);
        }
        table[value] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// Start byte, number, complement, then the data field and its CRC high byte first.
std::vector<uint8_t> FrameBlock(uint8_t start, uint8_t number, std::span<const uint8_t> field) {
    std::vector<uint8_t> block;
    block.reserve(field.size() + kBlockOverhead);
    block.push_back(start);
    block.push_back(number);
    // The complement lets the receiver check the number: block 1 gives 0xFE, block 0 gives 0xFF.
    block.push_back(static_cast<uint8_t>(0xFF - number));
    block.insert(block.end(), field.begin(), field.end());
    // The CRC covers only the data field, padding included, and not the three leading bytes.
    const uint16_t crc = Crc16Xmodem(field);
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
    return block;
}

// Example: "fw.bin" of 180224 bytes needs 6 + 1 + 6 + 1 = 14 bytes, well inside 128. An empty name
// is refused, since its field would start with a zero byte like the end-of-batch block.
bool FitsHeaderField(std::string_view name, size_t fileSize) {
    // The name's zero byte and the space after the size.
    return !name.empty() && name.size() + 1 + std::to_string(fileSize).size() + 1 <= kShortDataSize;
}

} // namespace

uint16_t Crc16Xmodem(std::span<const uint8_t> data) {
    uint16_t crc = 0;
    for (const uint8_t byte : data) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
    }
    return crc;
}

std::optional<std::string> HeaderFileName(std::string_view fileName, size_t fileSize) {
    if (FitsHeaderField(fileName, fileSize)) {
        return std::string(fileName);
    }
    const std::string baseName = std::filesystem::path(fileName).filename().string();
    if (FitsHeaderField(baseName, fileSize)) {
        return baseName;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> BuildHeaderBlock(std::string_view fileName, size_t fileSize) {
    const std::optional<std::string> name = HeaderFileName(fileName, fileSize);
    if (!name) {
        return std::nullopt;
    }
    std::array<uint8_t, kShortDataSize> field{};
    // The array starts all zero, so every byte after the space stays zero; FitsHeaderField has
    // already made sure the text fits the field.
    const std::string text = *name + '\0' + std::to_string(fileSize) + ' ';
    std::copy(text.begin(), text.end(), field.begin());
    return FrameBlock(kSoh, 0, field);
}

DataBlock BuildDataBlock(std::span<const uint8_t> remaining, uint8_t blockNumber) {
    // Example: with 1500 bytes left this gives a 1024-byte STX block; the 476 after it go in three
    // full 128-byte SOH blocks and a last one carrying 92 bytes plus 36 pad bytes.
    const bool isLong = remaining.size() >= kLongDataSize;
    const size_t fieldSize = isLong ? kLongDataSize : kShortDataSize;
    const size_t carried = std::min(remaining.size(), fieldSize);
    std::vector<uint8_t> field(fieldSize, kPad);
    std::copy_n(remaining.begin(), carried, field.begin());
    return {FrameBlock(isLong ? kStx : kSoh, blockNumber, field), carried};
}

std::vector<uint8_t> BuildEndOfBatchBlock() {
    const std::array<uint8_t, kShortDataSize> empty{};
    return FrameBlock(kSoh, 0, empty);
}

} // namespace kestrova::ymodem
