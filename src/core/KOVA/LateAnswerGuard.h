// Frames carry no sequence number: an answer that comes after its request gave up, while the same
// object is asked again, passes every check and would be taken as the new answer. So after a
// request goes unanswered its object is owed an answer for a while, and asking it again first
// waits that while out, dropping what arrives. Other objects are asked at once: a late answer in
// their wait fails the object check.
#pragma once

#include <array>
#include <cstdint>

namespace kestrova {

class LateAnswerGuard {
public:
    // How long after a request gave up its answer may still come.
    explicit LateAnswerGuard(int windowMs) : m_windowMs(windowMs < 0 ? 0 : windowMs) {}

    // The request for this object gave up waiting at `nowMs`.
    void Missed(int index, int subIndex, uint64_t nowMs);
    // How many ms to wait out before this object may be asked again; 0 when nothing is owed.
    int WaitBefore(int index, int subIndex, uint64_t nowMs) const;

private:
    struct Owed {
        int index = -1;
        int subIndex = -1;
        uint64_t untilMs = 0;
    };
    // A few objects at a time is all a poll cycle misses; the oldest makes room.
    std::array<Owed, 8> m_owed{};
    int m_windowMs;
};

} // namespace kestrova
