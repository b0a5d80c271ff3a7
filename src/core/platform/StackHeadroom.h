// How far the calling thread's stack may still grow, so that a recursive parser can stop with a
// message before the stack runs out instead of crashing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

class StackHeadroom {
public:
    // Measures the calling thread's stack; `reserve` bytes at its far end stay for whatever runs
    // after the limit is reached (reporting it, unwinding).
    explicit StackHeadroom(size_t reserve);

    // True once the caller's frame lies inside the reserve. Call it on the measured thread only.
    bool Exhausted() const;

private:
    uintptr_t m_limit = 0; // the stack grows down towards this address
};

} // namespace kestrova
