/*
 * Receive appends line bytes to a pending buffer and cuts whole frames from its front: an EOT, a
 * pair of CAN bytes, or a SOH/STX block with its three-byte head and two-byte CRC, skipping any
 * other byte. TakeBlock checks each block's number complement and CRC, then hands it to
 * TakeHeader, TakeData or a NAK according to the state, which moves from WaitingForHeader through
 * ReceivingData and WaitingForEndOfBatch to Done, or to Failed. Poll, run at the times NextPollMs
 * gives, sends the "C" requests, drops a stalled partial block with a NAK and fails after the
 * silence limit. Both calls return the answer bytes and share m_lastByteMs as the time of the last
 * bytes seen.
 */
#include "YmodemReceiver.h"

#include <algorithm>
#include <charconv>

namespace kestrova::sim {
namespace {

constexpr size_t kHeadSize = 3; // start byte, block number, its complement
constexpr size_t kCrcSize = 2;

// Only SOH and STX reach this from Receive: STX means 1024 data bytes, anything else 128.
size_t DataSizeOf(uint8_t start) {
    return start == YmodemReceiver::kStx ? 1024 : 128;
}

} // namespace

// Works bit by bit, most significant bit first: each byte is xored into the high half, then eight
// shifts follow, each xoring in 0x1021 when a one falls off the top.
uint16_t Crc16Xmodem(std::span<const uint8_t> data) {
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

// Both clocks start now, so the first "C" goes out kRequestIntervalMs later and the silence limit
// counts from construction.
YmodemReceiver::YmodemReceiver(uint64_t nowMs) : m_lastByteMs(nowMs), m_lastRequestMs(nowMs) {}

// Gives the deadline that applies next: the next "C" while idle before a header, the block
// time-out while a partial frame waits, otherwise the silence limit. Example: idle with the last
// request at 2000 gives 2500.
uint64_t YmodemReceiver::NextPollMs() const {
    if (m_state == State::WaitingForHeader && m_pending.empty()) {
        return m_lastRequestMs + kRequestIntervalMs;
    }
    if (!m_pending.empty()) {
        return m_lastByteMs + kBlockTimeoutMs;
    }
    return m_lastByteMs + kSilenceLimitMs;
}

std::vector<uint8_t> YmodemReceiver::Poll(uint64_t nowMs) {
    std::vector<uint8_t> out;
    if (Finished()) {
        return out;
    }
    // Only Receive moves m_lastByteMs, so 60 s with no bytes fails the transfer even while "C"
    // requests keep going out.
    if (nowMs >= m_lastByteMs + kSilenceLimitMs) {
        m_state = State::Failed;
        return out;
    }
    // The partial frame is cleared before the "C" check, so a half header that stalled gets its
    // NAK and, if the interval has passed, a new "C" in the same call.
    if (!m_pending.empty() && nowMs >= m_lastByteMs + kBlockTimeoutMs) {
        m_pending.clear();
        out.push_back(kNak);
    }
    if (m_state == State::WaitingForHeader && m_pending.empty() &&
        nowMs >= m_lastRequestMs + kRequestIntervalMs) {
        out.push_back(kCrcRequest);
        m_lastRequestMs = nowMs;
    }
    return out;
}

// Empty input returns early so it does not reset the silence clock. The loop counts consumed bytes
// in `used` and erases them once at the end, so a frame split over several calls stays buffered
// until it is whole.
std::vector<uint8_t> YmodemReceiver::Receive(std::span<const uint8_t> bytes, uint64_t nowMs) {
    std::vector<uint8_t> out;
    if (bytes.empty() || Finished()) {
        return out;
    }
    m_lastByteMs = nowMs;
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    size_t used = 0;
    while (used < m_pending.size() && !Finished()) {
        const uint8_t start = m_pending[used];
        if (start == kEot) {
            ++used;
            TakeEndOfTransmission(out);
        } else if (start == kCan) {
            // Two cancels in a row end the transfer, as the protocol has it.
            if (used + 1 >= m_pending.size()) {
                break;
            }
            // A CAN followed by any other byte drops both bytes without failing; a lone CAN at the
            // end waits for the next call.
            if (m_pending[used + 1] == kCan) {
                m_state = State::Failed;
            }
            used += 2;
        } else if (start == kSoh || start == kStx) {
            // Example: STX gives 3 + 1024 + 2 = 1029 bytes, SOH 3 + 128 + 2 = 133.
            const size_t blockSize = kHeadSize + DataSizeOf(start) + kCrcSize;
            // An incomplete block stays pending; Poll discards it after kBlockTimeoutMs.
            if (m_pending.size() - used < blockSize) {
                break;
            }
            TakeBlock(std::span<const uint8_t>(m_pending).subspan(used, blockSize), out);
            used += blockSize;
        } else {
            ++used; // line noise between blocks
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(used));
    return out;
}

// The number and its complement must sum to 0xFF in eight bits (block 3 carries 0xFC), and the CRC
// is read big-endian from the last two bytes. A valid block 0 outside ReceivingData is a header,
// block 0 while block 1 is expected is a repeated header, and in ReceivingData any other number
// goes to TakeData.
void YmodemReceiver::TakeBlock(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
    const uint8_t number = block[1];
    const auto data = block.subspan(kHeadSize, block.size() - kHeadSize - kCrcSize);
    const uint16_t crc = static_cast<uint16_t>((block[block.size() - 2] << 8) | block.back());
    if (static_cast<uint8_t>(number + block[2]) != 0xFF || Crc16Xmodem(data) != crc) {
        out.push_back(kNak);
        return;
    }
    if (number == 0 && m_state != State::ReceivingData) {
        TakeHeader(data, out);
    } else if (number == 0 && m_expected == 1) {
        // Our acknowledgement of the header was lost: the sender repeats the header.
        out.push_back(kAck);
        out.push_back(kCrcRequest);
    } else if (m_state == State::ReceivingData) {
        TakeData(number, data, out);
    } else {
        out.push_back(kNak);
    }
}

// The name runs to the first NUL; in WaitingForEndOfBatch only an empty name is accepted and ends
// the transfer, and in WaitingForHeader an empty name is acknowledged but fails it.
void YmodemReceiver::TakeHeader(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
    const auto nameEnd = std::find(data.begin(), data.end(), 0);
    const std::string name(data.begin(), nameEnd);
    if (m_state == State::WaitingForEndOfBatch) {
        if (!name.empty()) {
            out.push_back(kNak); // this boot loader takes one file per transfer
            return;
        }
        out.push_back(kAck);
        m_state = State::Done;
        return;
    }
    if (name.empty()) {
        out.push_back(kAck); // an empty batch: nothing to flash
        m_state = State::Failed;
        return;
    }
    // With no NUL the size range is empty, so the header is NAKed below.
    const auto sizeStart = nameEnd == data.end() ? data.end() : nameEnd + 1;
    const auto sizeEnd =
        std::find_if(sizeStart, data.end(), [](uint8_t byte) { return byte < '0' || byte > '9'; });
    const std::string digits(sizeStart, sizeEnd);
    size_t size = 0;
    // Digits too large for size_t make from_chars report an error rather than wrap.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (digits.empty() || result.ec != std::errc() || size == 0 || size > kFlashSize) {
        out.push_back(kNak);
        return;
    }
    m_name = name;
    m_size = size;
    m_expected = 1;
    m_file.clear();
    // The last block may carry up to 1023 padding bytes past the size: 1500 bytes in 1024-byte
    // blocks arrive as 2048.
    m_file.reserve(size + 1024);
    m_state = State::ReceivingData;
    out.push_back(kAck);
    // The "C" after the ACK asks the sender to start the data blocks.
    out.push_back(kCrcRequest);
}

void YmodemReceiver::TakeData(uint8_t number, std::span<const uint8_t> data,
                              std::vector<uint8_t>& out) {
    // Block numbers are eight-bit and wrap, so the cast keeps "one before" correct across 0.
    // Example: expecting 5, a repeated block 4 is acknowledged and not stored, and block 6 is
    // NAKed.
    if (number == static_cast<uint8_t>(m_expected - 1)) {
        out.push_back(kAck); // a repeat after a lost acknowledgement
        return;
    }
    // Once the announced size is reached, further new blocks are refused.
    if (number != m_expected || m_file.size() >= m_size) {
        out.push_back(kNak);
        return;
    }
    // Padding is kept here and cut at EOT.
    m_file.insert(m_file.end(), data.begin(), data.end());
    ++m_expected;
    out.push_back(kAck);
}

void YmodemReceiver::TakeEndOfTransmission(std::vector<uint8_t>& out) {
    if (m_state == State::WaitingForEndOfBatch) {
        out.push_back(kAck);
        return;
    }
    // An EOT is accepted only once the received bytes cover the announced size.
    if (m_state != State::ReceivingData || m_file.size() < m_size) {
        out.push_back(kNak); // the file is not complete: the size check failed
        return;
    }
    // Cuts the padding: 2048 received bytes for a size of 1500 leave 1500.
    m_file.resize(m_size);
    m_state = State::WaitingForEndOfBatch;
    out.push_back(kAck);
}

} // namespace kestrova::sim
