/*
 * Blocks SIGINT for the calling thread while the object lives and restores the previous mask when
 * it is destroyed. Before restoring, the destructor first consumes any pending SIGINT. TakeWithin
 * lets the command check for Ctrl-C with sigtimedwait at points of its choosing.
 */
#include "HeldInterrupt.h"

#include <ctime>
#include <pthread.h>

namespace kestrova::cli {
namespace {

sigset_t InterruptSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

HeldInterrupt::HeldInterrupt() {
    const sigset_t interrupt = InterruptSignal();
    ::pthread_sigmask(SIG_BLOCK, &interrupt, &m_previousMask);
}

HeldInterrupt::~HeldInterrupt() {
    TakePending();
    ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

bool HeldInterrupt::TakeWithin(uint64_t microseconds) {
    const sigset_t interrupt = InterruptSignal();
    // For example, 1500000 µs becomes 1 s and 500000000 ns. A value of zero only polls for a
    // pending signal.
    const timespec wait{static_cast<time_t>(microseconds / 1000000),
                        static_cast<long>((microseconds % 1000000) * 1000)};
    return ::sigtimedwait(&interrupt, nullptr, &wait) == SIGINT;
}

} // namespace kestrova::cli
