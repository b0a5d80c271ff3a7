// The blocks of a YMODEM batch with CRC-16, as pure functions: the sender puts them on the line,
// tests look at them without a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::ymodem {

constexpr uint8_t kSoh = 0x01; // 128-byte block follows
constexpr uint8_t kStx = 0x02; // 1024-byte block follows
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kCrcRequest = 'C'; // the receiver is ready and wants CRC-16 blocks
constexpr uint8_t kPad = 0x1A;

constexpr size_t kShortDataSize = 128;
constexpr size_t kLongDataSize = 1024;
constexpr size_t kBlockOverhead = 5; // start byte, number, complement, two CRC bytes
constexpr size_t kHeaderBlockSize = kShortDataSize + kBlockOverhead;

// The boot loader's flash holds no more than this.
constexpr size_t kMaxImageSize = 180224;

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final inversion.
uint16_t Crc16Xmodem(std::span<const uint8_t> data);

// The name that goes into the header for a file of `fileSize` bytes: `fileName` itself when it
// fits the 128-byte field with its zero byte, the size digits and the space; else its last path
// component when that fits; else nothing.
std::optional<std::string> HeaderFileName(std::string_view fileName, size_t fileSize);

// Block 0: name, zero byte, size in decimal, one space, zero bytes. Nothing when the name does not
// fit the field (see HeaderFileName).
std::optional<std::vector<uint8_t>> BuildHeaderBlock(std::string_view fileName, size_t fileSize);

struct DataBlock {
    std::vector<uint8_t> bytes; // the whole block as it goes on the line
    size_t fileBytes = 0;       // how many bytes of the file it carries
};

// The next block for the file bytes that remain (at least one): 1024 bytes while that many remain,
// else 128, padded with kPad.
DataBlock BuildDataBlock(std::span<const uint8_t> remaining, uint8_t blockNumber);

// The empty header that ends the batch.
std::vector<uint8_t> BuildEndOfBatchBlock();

} // namespace kestrova::ymodem
