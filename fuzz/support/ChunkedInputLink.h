// A byte stream for fuzz targets whose peer is the fuzzer's input: the input arrives in chunks,
// each led by one byte that gives its length, one chunk whenever the program writes or finds
// nothing waiting. Nothing ever waits for a clock, so an input runs in microseconds.
#pragma once

#include "KOVA/CommInterface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kestrova::fuzz {

class ChunkedInputLink final : public CCommInterface {
public:
    // `longestChunk` bounds a chunk's length; `availableWhenDone` is what BytesAvailable says once
    // the input is used up (-1: the line failed, so receive loops end at once).
    ChunkedInputLink(std::span<const uint8_t> input, size_t longestChunk, int availableWhenDone)
        : m_input(input), m_longestChunk(longestChunk), m_availableWhenDone(availableWhenDone) {
        m_handle = 0;
    }

    // Queues bytes that arrive before any of the input (a peer's fixed greeting).
    void Prepend(std::span<const uint8_t> bytes) {
        m_prepared.insert(m_prepared.end(), bytes.begin(), bytes.end());
    }
    bool Exhausted() const { return m_waiting.empty() && m_prepared.empty() && m_input.empty(); }
    size_t WrittenBytes() const { return m_written; }

    bool Open() override { return true; }
    bool Close() override { return true; }
    int Read(std::span<uint8_t> buffer) override {
        ArriveIfQuiet();
        const size_t count = std::min(buffer.size(), m_waiting.size());
        std::copy_n(m_waiting.begin(), count, buffer.begin());
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(count));
        return static_cast<int>(count);
    }
    int Write(std::span<const uint8_t> data) override {
        m_written += data.size();
        Arrive();
        return static_cast<int>(data.size());
    }
    void Purge() override { m_waiting.clear(); }
    bool SetTimeouts(int, int, int) override { return true; }
    int BytesAvailable() override {
        ArriveIfQuiet();
        return m_waiting.empty() && Exhausted() ? m_availableWhenDone
                                                : static_cast<int>(m_waiting.size());
    }
    void WaitForInput(int) override {}

private:
    void ArriveIfQuiet() {
        if (m_waiting.empty()) {
            Arrive();
        }
    }
    void Arrive() {
        if (!m_prepared.empty()) {
            m_waiting.insert(m_waiting.end(), m_prepared.begin(), m_prepared.end());
            m_prepared.clear();
            return;
        }
        if (m_input.empty()) {
            return;
        }
        const size_t length =
            std::min<size_t>(m_input[0] % (m_longestChunk + 1), m_input.size() - 1);
        m_waiting.insert(m_waiting.end(), m_input.begin() + 1, m_input.begin() + 1 + length);
        m_input = m_input.subspan(1 + length);
    }

    std::span<const uint8_t> m_input;
    size_t m_longestChunk;
    int m_availableWhenDone;
    std::vector<uint8_t> m_prepared;
    std::deque<uint8_t> m_waiting;
    size_t m_written = 0;
};

} // namespace kestrova::fuzz
