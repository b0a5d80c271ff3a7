// An in-memory transport for unit tests of the framed exchanges: the peer is a script. Bytes the
// peer sends are queued as pieces, and each BytesAvailable poll lets the next piece arrive, so
// frames come in the pieces a test chooses.
#pragma once

#include "KOVA/CommInterface.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova::test {

using Bytes = std::vector<uint8_t>;

struct TimeoutsCall {
    int readMs;
    int writeMs;
    int extra;
};

class ScriptedLink final : public CCommInterface {
public:
    // Called with every block the program writes; it may queue the peer's answer.
    using Responder = std::function<void(const Bytes& written, ScriptedLink& link)>;

    explicit ScriptedLink(bool open = true);

    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    // Queues bytes from the peer; they arrive whole at one poll.
    void Queue(Bytes piece);
    // Queues bytes that arrive in pieces of the given sizes (the rest as a last piece).
    void QueueInPieces(const Bytes& bytes, std::initializer_list<size_t> pieceSizes);
    // Every poll with nothing queued brings one byte of noise: a line that never goes quiet.
    // It does go quiet after two seconds, so a receive loop that ignores its deadline fails
    // its test instead of hanging it.
    void SetEndlessNoise(std::optional<uint8_t> noise);
    // Writes accept at most this many bytes (short writes).
    void LimitWrites(size_t maxBytes) { m_writeLimit = maxBytes; }
    void FailWrites(bool fail) { m_failWrites = fail; }
    void FailPolls(bool fail) { m_failPolls = fail; }

    const std::vector<Bytes>& Written() const { return m_written; }
    int PurgeCount() const { return m_purges; }
    const std::vector<TimeoutsCall>& TimeoutsCalls() const { return m_timeouts; }
    // Bytes arrived or still queued, not yet read.
    size_t Pending() const;

    bool Open() override;
    bool Close() override;
    int Read(std::span<uint8_t> buffer) override;
    int Write(std::span<const uint8_t> data) override;
    void Purge() override;
    bool SetTimeouts(int readMs, int writeMs, int extra) override;
    int BytesAvailable() override;

private:
    Responder m_responder;
    std::deque<Bytes> m_queued;
    Bytes m_arrived;
    std::optional<uint8_t> m_noise;
    uint64_t m_noiseEndsMs = 0;
    std::optional<size_t> m_writeLimit;
    bool m_failWrites = false;
    bool m_failPolls = false;
    std::vector<Bytes> m_written;
    std::vector<TimeoutsCall> m_timeouts;
    int m_purges = 0;
};

} // namespace kestrova::test
