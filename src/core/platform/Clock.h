// Monotonic millisecond clock and sleeping.
#pragma once

#include <cstdint>

namespace kestrova {

// Milliseconds since an arbitrary start, never going backwards.
uint64_t TickCountMs();
// Microsecond resolution for benchmarks and fine deadlines.
uint64_t TickCountUs();
void SleepMs(int milliseconds);

} // namespace kestrova
