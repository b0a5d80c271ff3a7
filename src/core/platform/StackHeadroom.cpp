#include "platform/StackHeadroom.h"

#include <pthread.h>

namespace kestrova {
namespace {

// Used when the thread's stack cannot be measured: what every thread we run on has at least.
constexpr size_t kAssumedStackSize = 1024 * 1024;

uintptr_t CurrentFrame() {
    // The frame itself, not a local: under AddressSanitizer locals may live on a heap-made
    // "fake stack" while the real frames still use up the thread's stack.
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

} // namespace

StackHeadroom::StackHeadroom(size_t reserve) {
    const uintptr_t here = CurrentFrame();
    uintptr_t lowest = here > kAssumedStackSize ? here - kAssumedStackSize : 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            const auto start = reinterpret_cast<uintptr_t>(address);
            if (start < here && here - start <= size) {
                lowest = start;
            }
        }
        pthread_attr_destroy(&attributes);
    }
    m_limit = here - lowest > reserve ? lowest + reserve : here;
}

bool StackHeadroom::Exhausted() const {
    return CurrentFrame() <= m_limit;
}

} // namespace kestrova
