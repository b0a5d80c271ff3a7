/*
 * Records, per object, until when a late answer may still arrive, in a fixed table of eight slots.
 * Missed fills a slot and WaitBefore reads it, both on times the caller gives in milliseconds.
 */
#include "KOVA/LateAnswerGuard.h"

#include <algorithm>

namespace kestrova {

void LateAnswerGuard::Missed(int index, int subIndex, uint64_t nowMs) {
    const uint64_t until = nowMs + static_cast<uint64_t>(m_windowMs);
    auto slot = std::find_if(m_owed.begin(), m_owed.end(), [&](const Owed& owed) {
        return owed.index == index && owed.subIndex == subIndex;
    });
    // A repeated miss refreshes its own slot. Otherwise the slot with the earliest end is reused,
    // and unused slots go first, since they end at 0.
    if (slot == m_owed.end()) {
        slot = std::min_element(m_owed.begin(), m_owed.end(),
                                [](const Owed& a, const Owed& b) { return a.untilMs < b.untilMs; });
    }
    *slot = {index, subIndex, until};
}

int LateAnswerGuard::WaitBefore(int index, int subIndex, uint64_t nowMs) const {
    for (const Owed& owed : m_owed) {
        if (owed.index == index && owed.subIndex == subIndex && owed.untilMs > nowMs) {
            return static_cast<int>(owed.untilMs - nowMs);
        }
    }
    return 0;
}

} // namespace kestrova
