// Ctrl-C held back while a long command runs, so it ends the command between two exchanges
// instead of killing the process in the middle of one (and leaving a port or a transfer half
// done).
#pragma once

#include <csignal>
#include <cstdint>

namespace kestrova::cli {

class HeldInterrupt {
public:
    HeldInterrupt();
    // A Ctrl-C that came after the last look belongs to the command, which is over: it is
    // consumed, then Ctrl-C has its usual meaning again.
    ~HeldInterrupt();
    HeldInterrupt(const HeldInterrupt&) = delete;
    HeldInterrupt& operator=(const HeldInterrupt&) = delete;

    // Waits up to this long for Ctrl-C; true when it came (it is consumed).
    bool TakeWithin(uint64_t microseconds);
    // True when a Ctrl-C was waiting; it is consumed.
    bool TakePending() { return TakeWithin(0); }

private:
    sigset_t m_previousMask{};
};

} // namespace kestrova::cli
