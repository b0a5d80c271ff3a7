// The boot loader's side of a YMODEM-CRC batch transfer of one file: asks with "C", takes the
// header block (name, size), data blocks of 128 or 1024 bytes, EOT and the empty end-of-batch
// block, acknowledging each. A block whose acknowledgement was lost and that comes again is
// acknowledged again but kept only once. Pure state machine: bytes in, bytes out, time passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kestrova::sim {

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final inversion.
uint16_t Crc16Xmodem(std::span<const uint8_t> data);

class YmodemReceiver {
public:
    static constexpr uint8_t kSoh = 0x01;
    static constexpr uint8_t kStx = 0x02;
    static constexpr uint8_t kEot = 0x04;
    static constexpr uint8_t kAck = 0x06;
    static constexpr uint8_t kNak = 0x15;
    static constexpr uint8_t kCan = 0x18;
    static constexpr uint8_t kCrcRequest = 'C';

    static constexpr size_t kFlashSize = 180224;
    static constexpr uint64_t kRequestIntervalMs = 500;
    static constexpr uint64_t kBlockTimeoutMs = 1000;
    static constexpr uint64_t kSilenceLimitMs = 60000;

    enum class State { WaitingForHeader, ReceivingData, WaitingForEndOfBatch, Done, Failed };

    explicit YmodemReceiver(uint64_t nowMs);

    // Takes bytes from the line; returns the bytes to answer with.
    std::vector<uint8_t> Receive(std::span<const uint8_t> bytes, uint64_t nowMs);
    // Time passing: repeats "C" while no header came, drops a half block that stopped coming,
    // gives up after a long silence.
    std::vector<uint8_t> Poll(uint64_t nowMs);

    State GetState() const { return m_state; }
    bool Finished() const { return m_state == State::Done || m_state == State::Failed; }
    // Done: the file, exactly as long as the header announced.
    const std::vector<uint8_t>& File() const { return m_file; }
    const std::string& FileName() const { return m_name; }
    // When the next Poll has something to do.
    uint64_t NextPollMs() const;

private:
    void TakeBlock(std::span<const uint8_t> block, std::vector<uint8_t>& out);
    void TakeHeader(std::span<const uint8_t> data, std::vector<uint8_t>& out);
    void TakeData(uint8_t number, std::span<const uint8_t> data, std::vector<uint8_t>& out);
    void TakeEndOfTransmission(std::vector<uint8_t>& out);

    State m_state = State::WaitingForHeader;
    std::vector<uint8_t> m_pending;
    uint64_t m_lastByteMs;
    uint64_t m_lastRequestMs;
    std::string m_name;
    size_t m_size = 0;
    uint8_t m_expected = 1;
    std::vector<uint8_t> m_file;
};

} // namespace kestrova::sim
