/*
 * Both counts come from std::chrono::steady_clock, so they never go backwards, and the millisecond
 * count is the microsecond count divided down.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace kestrova {

uint64_t TickCountMs() {
    // Truncating division: 1999 µs gives 1 ms.
    return TickCountUs() / 1000;
}

uint64_t TickCountUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(int milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

} // namespace kestrova
