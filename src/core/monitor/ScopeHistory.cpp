/*
 * Keeps the strip chart's columns in a deque capped by a limit that only grows, and tells replay
 * where the visible columns start.
 */
#include "monitor/ScopeHistory.h"

#include <algorithm>

namespace kestrova {

ScopeHistory::ScopeHistory() {
    ScopeColumn empty;
    empty.fill(kNoValue);
    m_columns.push_back(empty);
}

void ScopeHistory::Append(const ScopeColumn& column) {
    m_columns.push_back(column);
    while (m_columns.size() > m_limit) {
        m_columns.pop_front();
    }
}

void ScopeHistory::RaiseLimit(size_t limit) {
    m_limit = std::max(m_limit, limit);
}

size_t ScopeHistory::ReplayStart(int plotWidth, int shift) const {
    const size_t n = m_columns.size();
    if (shift <= 0) {
        // A shift of zero or less replays only the newest column.
        return n == 0 ? 0 : n - 1;
    }
    // With a plot width of 300 and a shift of 2, 151 columns are visible, so 1024 columns replay
    // from 873 and fewer than 151 replay from 0.
    const size_t visible = static_cast<size_t>(std::max(plotWidth, 0) / shift) + 1;
    return n - std::min(visible, n);
}

} // namespace kestrova
