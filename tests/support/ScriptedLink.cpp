/*
 * Simulates a peer for tests of framed exchanges. Queue and QueueInPieces put pieces in m_queued,
 * each BytesAvailable poll moves one piece (or one noise byte) into m_arrived, and Read takes
 * bytes only from m_arrived, so a reader must poll before queued bytes become readable. Write
 * records each accepted block in m_written and then calls the responder, which can queue the
 * peer's answer before Write returns. Open and Close only set m_handle.
 */
#include "ScriptedLink.h"

#include "platform/Clock.h"

#include <algorithm>

namespace kestrova::test {

namespace {
constexpr int kOpenHandle = 1;
constexpr uint64_t kNoiseLimitMs = 2000;
} // namespace

ScriptedLink::ScriptedLink(bool open) : CCommInterface("scripted") {
    if (open) {
        m_handle = kOpenHandle;
    }
}

void ScriptedLink::Queue(Bytes piece) {
    m_queued.push_back(std::move(piece));
}

// Sizes are clipped to the data: 10 bytes with sizes {3, 4} give pieces of 3 and 4, plus a last
// piece of 3; a size past the end gives an empty piece that still uses up one poll.
void ScriptedLink::QueueInPieces(const Bytes& bytes, std::initializer_list<size_t> pieceSizes) {
    size_t offset = 0;
    for (size_t size : pieceSizes) {
        const size_t end = std::min(bytes.size(), offset + size);
        Queue(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end)));
        offset = end;
    }
    if (offset < bytes.size()) {
        Queue(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end()));
    }
}

void ScriptedLink::SetEndlessNoise(std::optional<uint8_t> noise) {
    m_noise = noise;
    // The two-second window starts at this call, so calling again restarts it.
    m_noiseEndsMs = TickCountMs() + kNoiseLimitMs;
}

// Noise bytes are not counted until a poll has made them arrive.
size_t ScriptedLink::Pending() const {
    size_t total = m_arrived.size();
    for (const Bytes& piece : m_queued) {
        total += piece.size();
    }
    return total;
}

bool ScriptedLink::Open() {
    m_handle = kOpenHandle;
    return true;
}

bool ScriptedLink::Close() {
    m_handle = -1;
    return true;
}

int ScriptedLink::Read(std::span<uint8_t> buffer) {
    if (!IsOpen()) {
        return -1;
    }
    // An open link with nothing arrived returns 0, not -1.
    const size_t count = std::min(buffer.size(), m_arrived.size());
    std::copy_n(m_arrived.begin(), count, buffer.begin());
    m_arrived.erase(m_arrived.begin(), m_arrived.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<int>(count);
}

int ScriptedLink::Write(std::span<const uint8_t> data) {
    if (!IsOpen() || m_failWrites) {
        return -1;
    }
    // With LimitWrites(4), a 10-byte write records and returns 4, and the responder sees only
    // those 4 bytes.
    const size_t accepted = std::min(data.size(), m_writeLimit.value_or(data.size()));
    m_written.emplace_back(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(accepted));
    if (m_responder) {
        m_responder(m_written.back(), *this);
    }
    return static_cast<int>(accepted);
}

void ScriptedLink::Purge() {
    if (!IsOpen()) {
        return;
    }
    // Purge also drops pieces not yet arrived, so an answer queued before it is lost; a closed
    // link does not count the purge.
    ++m_purges;
    m_arrived.clear();
    m_queued.clear();
}

bool ScriptedLink::SetTimeouts(int readMs, int writeMs, int extra) {
    // The call is recorded even when the link is closed.
    m_timeouts.push_back({readMs, writeMs, extra});
    return IsOpen();
}

int ScriptedLink::BytesAvailable() {
    if (!IsOpen() || m_failPolls) {
        return -1;
    }
    // Noise arrives only while nothing is queued, and the return value counts every unread byte,
    // not just the new ones.
    if (!m_queued.empty()) {
        m_arrived.insert(m_arrived.end(), m_queued.front().begin(), m_queued.front().end());
        m_queued.pop_front();
    } else if (m_noise && TickCountMs() < m_noiseEndsMs) {
        m_arrived.push_back(*m_noise);
    }
    return static_cast<int>(m_arrived.size());
}

} // namespace kestrova::test
