/*
 * Tests the YMODEM receiver by building sender frames by hand and checking the exact bytes it
 * answers. Block, Header and DataBlocks produce the frames, and each test feeds them to Receive or
 * Poll with a caller-supplied time in milliseconds. A full transfer runs in this order: C
 * requests, the header block 0, numbered data blocks, EOT, then an empty block 0. The tests also
 * cover what the receiver refuses or repeats, and how it handles silence and cancels.
 */
#include "YmodemReceiver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kestrova::sim {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kAck = YmodemReceiver::kAck;
constexpr uint8_t kNak = YmodemReceiver::kNak;
constexpr uint8_t kC = YmodemReceiver::kCrcRequest;

// Frame layout: start byte, block number, its complement (number 1 gives 0xFE), the data, then a
// big-endian CRC taken over the data alone.
Bytes Block(uint8_t start, uint8_t number, const Bytes& data) {
    Bytes block = {start, number, static_cast<uint8_t>(0xFF - number)};
    block.insert(block.end(), data.begin(), data.end());
    const uint16_t crc = Crc16Xmodem(data);
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc));
    return block;
}

// Header block 0 carries the name, a NUL, the decimal size and a space, zero-filled to 128 bytes.
// "fw.bin" with size 100 fills 11 bytes, and the text must fit in 128.
Bytes Header(const std::string& name, size_t size) {
    Bytes data(128, 0);
    const std::string text = name + '\0' + std::to_string(size) + ' ';
    std::memcpy(data.data(), text.data(), text.size());
    return Block(YmodemReceiver::kSoh, 0, data);
}

// Byte i is i*7+3, wrapping at 256, so a block stored at the wrong place changes the file.
Bytes FileBytes(size_t size) {
    Bytes file(size);
    for (size_t i = 0; i < size; ++i) {
        file[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return file;
}

// The data blocks a sender makes: 1024 bytes while that many remain, then 128 padded with 0x1A.
std::vector<Bytes> DataBlocks(const Bytes& file) {
    std::vector<Bytes> blocks;
    size_t at = 0;
    uint8_t number = 1;
    while (at < file.size()) {
        // For 1025 bytes this gives one 1024 block, then one 128 block holding the last byte and
        // 127 padding bytes. For 5000 bytes it gives four 1024 blocks, then eight 128 blocks for
        // the remaining 904.
        const size_t size = file.size() - at >= 1024 ? 1024 : 128;
        Bytes data(size, 0x1A);
        std::copy_n(file.begin() + static_cast<ptrdiff_t>(at), std::min(size, file.size() - at),
                    data.begin());
        blocks.push_back(
            Block(size == 1024 ? YmodemReceiver::kStx : YmodemReceiver::kSoh, number++, data));
        at += size;
    }
    return blocks;
}

TEST(YmodemReceiverTest, CrcHasTheXmodemCheckValue) {
    const std::string digits = "123456789";
    EXPECT_EQ(Crc16Xmodem(Bytes(digits.begin(), digits.end())), 0x31C3);
}

TEST(YmodemReceiverTest, ReceivesAFileOfEverySizeClass) {
    // Sizes chosen to give: one short block only, exactly one long block, one long block plus one
    // short, and a mix of several of each.
    for (size_t size : {size_t{100}, size_t{1024}, size_t{1025}, size_t{5000}}) {
        SCOPED_TRACE(size);
        YmodemReceiver receiver(0);
        EXPECT_EQ(receiver.Poll(YmodemReceiver::kRequestIntervalMs), Bytes{kC});
        // The receiver acknowledges the header and sends C again to ask for the first data block.
        EXPECT_EQ(receiver.Receive(Header("fw.bin", size), 600), (Bytes{kAck, kC}));
        const Bytes file = FileBytes(size);
        for (const Bytes& block : DataBlocks(file)) {
            EXPECT_EQ(receiver.Receive(block, 700), Bytes{kAck});
        }
        EXPECT_EQ(receiver.Receive(Bytes{YmodemReceiver::kEot}, 800), Bytes{kAck});
        // An all-zero block 0 ends the batch, and only then does the receiver report Done.
        EXPECT_EQ(receiver.Receive(Block(YmodemReceiver::kSoh, 0, Bytes(128, 0)), 900),
                  Bytes{kAck});
        EXPECT_EQ(receiver.GetState(), YmodemReceiver::State::Done);
        EXPECT_EQ(receiver.File(), file) << "padding is cut at the announced size";
        EXPECT_EQ(receiver.FileName(), "fw.bin");
    }
}

TEST(YmodemReceiverTest, RepeatedBlocksAfterLostAcknowledgementsAreKeptOnce) {
    YmodemReceiver receiver(0);
    const Bytes file = FileBytes(2100);
    const std::vector<Bytes> blocks = DataBlocks(file);
    EXPECT_EQ(receiver.Receive(Header("fw.bin", file.size()), 1), (Bytes{kAck, kC}));
    // A repeated header must not reset the transfer or be taken as data.
    EXPECT_EQ(receiver.Receive(Header("fw.bin", file.size()), 2), (Bytes{kAck, kC}))
        << "the header's acknowledgement was lost";
    for (const Bytes& block : blocks) {
        EXPECT_EQ(receiver.Receive(block, 3), Bytes{kAck});
        EXPECT_EQ(receiver.Receive(block, 4), Bytes{kAck}) << "sent again, acknowledged again";
    }
    EXPECT_EQ(receiver.Receive(Bytes{YmodemReceiver::kEot}, 5), Bytes{kAck});
    EXPECT_EQ(receiver.Receive(Bytes{YmodemReceiver::kEot}, 6), Bytes{kAck});
    EXPECT_EQ(receiver.Receive(Block(YmodemReceiver::kSoh, 0, Bytes(128, 0)), 7), Bytes{kAck});
    EXPECT_EQ(receiver.File(), file);
}

TEST(YmodemReceiverTest, DamagedOrUnexpectedBlocksAreRefused) {
    YmodemReceiver receiver(0);
    const Bytes file = FileBytes(300);
    const std::vector<Bytes> blocks = DataBlocks(file);
    ASSERT_EQ(receiver.Receive(Header("fw.bin", file.size()), 1), (Bytes{kAck, kC}));

    // Each damaged frame is refused, and the receiver still waits for block 1 afterwards.
    Bytes badCrc = blocks[0];
    badCrc.back() ^= 0x01;
    EXPECT_EQ(receiver.Receive(badCrc, 2), Bytes{kNak});
    Bytes badComplement = blocks[0];
    badComplement[2] = 0x00;
    EXPECT_EQ(receiver.Receive(badComplement, 3), Bytes{kNak});
    EXPECT_EQ(receiver.Receive(blocks[1], 4), Bytes{kNak}) << "block 2 before block 1";
    EXPECT_EQ(receiver.Receive(Bytes{YmodemReceiver::kEot}, 5), Bytes{kNak})
        << "the file is not complete yet";

    // Split across reads, with noise in front: still one block.
    Bytes noisy = {0xFF, 0x00};
    noisy.insert(noisy.end(), blocks[0].begin(), blocks[0].end());
    // 50 bytes is less than the 2 noise bytes plus the 133-byte frame, so nothing is answered
    // until the rest arrives.
    EXPECT_TRUE(receiver.Receive(std::span(noisy).first(50), 6).empty());
    EXPECT_EQ(receiver.Receive(std::span(noisy).subspan(50), 7), Bytes{kAck});
}

TEST(YmodemReceiverTest, HeadersItCannotTakeAreRefused) {
    // Refused in turn: a zero size, one byte over the flash size, and a block 0 with no NUL or
    // size in it.
    const Bytes headers[] = {Header("fw.bin", 0), Header("fw.bin", YmodemReceiver::kFlashSize + 1),
                             Block(YmodemReceiver::kSoh, 0, Bytes(128, 'x'))};
    for (const Bytes& header : headers) {
        YmodemReceiver receiver(0);
        EXPECT_EQ(receiver.Receive(header, 1), Bytes{kNak});
        EXPECT_EQ(receiver.GetState(), YmodemReceiver::State::WaitingForHeader);
    }
    YmodemReceiver largest(0);
    EXPECT_EQ(largest.Receive(Header("fw.bin", YmodemReceiver::kFlashSize), 1), (Bytes{kAck, kC}));
}

TEST(YmodemReceiverTest, TimePassing) {
    YmodemReceiver receiver(1000);
    EXPECT_TRUE(receiver.Poll(1100).empty());
    // With the receiver made at 1000, C appears only at 1500 and 2000.
    EXPECT_EQ(receiver.Poll(1500), Bytes{kC});
    EXPECT_TRUE(receiver.Poll(1600).empty());
    EXPECT_EQ(receiver.Poll(2000), Bytes{kC});

    // Half a block, then silence: dropped and refused, so the sender repeats it.
    const Bytes header = Header("a", 1);
    EXPECT_TRUE(receiver.Receive(std::span(header).first(20), 2100).empty());
    EXPECT_TRUE(receiver.Poll(2500).empty());
    // A partial frame followed by silence is discarded, answered with NAK, and followed by a new C
    // request.
    EXPECT_EQ(receiver.Poll(3100), (Bytes{kNak, kC}));

    EXPECT_FALSE(receiver.Finished());
    // Once the silence limit passes after the last activity, the receiver gives up.
    receiver.Poll(3100 + YmodemReceiver::kSilenceLimitMs);
    EXPECT_EQ(receiver.GetState(), YmodemReceiver::State::Failed);
}

TEST(YmodemReceiverTest, TwoCancelsEndTheTransfer) {
    YmodemReceiver receiver(0);
    // A single CAN does not end the transfer.
    receiver.Receive(Bytes{YmodemReceiver::kCan}, 1);
    EXPECT_FALSE(receiver.Finished());
    receiver.Receive(Bytes{YmodemReceiver::kCan}, 2);
    EXPECT_EQ(receiver.GetState(), YmodemReceiver::State::Failed);
}

} // namespace
} // namespace kestrova::sim
