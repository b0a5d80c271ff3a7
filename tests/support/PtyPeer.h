// PtyPeer: the far end of a real serial line for tests and benchmarks.
//
// It opens a pseudo-terminal pair. The code under test opens SlavePath() like any serial device
// (so termios, exclusive open, FIONREAD, poll and flushes all run for real); a thread of the peer
// sits on the master side and answers with a handler.
//
//   PtyPeer peer([](std::vector<uint8_t>& pending) {
//       PtyPeer::Answer answer;
//       if (pending.size() < 13) return answer;       // wait for more: keep the bytes
//       pending.erase(pending.begin(), pending.begin() + 13);
//       answer.push_back({bytes, 0ms});               // one piece, at once
//       answer.push_back({more, 5ms});                // a second piece 5 ms later
//       return answer;                                 // empty: say nothing
//   });
//   CSerialCOM port(peer.SlavePath(), 115200);
//
// The handler runs on the peer thread each time bytes arrive. `pending` holds every byte
// received and not yet removed by the handler; it removes what it has dealt with and leaves a
// partial message for the next call. The pieces of the answer are written in order, each after
// its delay; while the peer waits or writes it does not read, as a slow device would not.
//
// The slave side stays open inside the peer for its whole life, so the line never hangs up while
// the code under test closes and reopens it. The destructor stops the thread (also while it
// waits out a delay) and closes both sides.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

class PtyPeer {
public:
    struct Piece {
        std::vector<uint8_t> bytes;
        std::chrono::milliseconds delay{0}; // waited before these bytes are written
    };
    using Answer = std::vector<Piece>;
    using Handler = std::function<Answer(std::vector<uint8_t>& pending)>;

    // A peer that never answers when no handler is given.
    explicit PtyPeer(Handler handler = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // False when no pseudo-terminal could be created; SlavePath() is then empty.
    bool IsReady() const { return m_masterFd >= 0; }
    const std::string& SlavePath() const { return m_slavePath; }

    // Swaps the handler; the next arriving bytes see the new one. Called from another thread it
    // waits for a running call of the old handler to end, so that handler's owner may go away.
    void SetHandler(Handler handler);
    // Writes bytes from the test's thread, e.g. garbage already waiting before a request.
    bool Send(std::span<const uint8_t> bytes);
    // Every byte that has arrived from the code under test so far, in order.
    std::vector<uint8_t> Received() const;
    // Waits until at least `count` bytes have arrived in total, or the time-out passed.
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;

private:
    void Serve();
    // Sleeps for `delay` unless asked to stop; false when stopping.
    bool Pause(std::chrono::milliseconds delay);
    bool WriteAll(std::span<const uint8_t> bytes);

    int m_masterFd = -1;
    int m_slaveFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::string m_slavePath;
    mutable std::mutex m_mutex;
    // Held while the handler runs; recursive so a handler may swap itself.
    std::recursive_mutex m_callMutex;
    Handler m_handler;
    std::vector<uint8_t> m_received;
    std::thread m_thread;
};

} // namespace kestrova::test
