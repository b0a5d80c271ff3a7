// The strip chart's memory: a bounded history of every trace, oldest first, from which the picture
// is rebuilt after a resize or a change of range, and which the plot exports.
#pragma once

#include "monitor/ScopeGeometry.h"

#include <array>
#include <cstddef>
#include <deque>
#include <span>

namespace kestrova {

inline constexpr int kScopeTraceCount = 8;

using ScopeColumn = std::array<double, kScopeTraceCount>;

class ScopeHistory {
public:
    static constexpr size_t kDefaultLimit = 1024;

    // Every trace starts with one no-value entry.
    ScopeHistory();

    // Appends one column and drops the oldest while more than the limit are kept.
    void Append(const ScopeColumn& column);
    // The limit only grows, so a wide chart never loses what a narrower one kept.
    void RaiseLimit(size_t limit);
    size_t Limit() const { return m_limit; }

    size_t Size() const { return m_columns.size(); }
    const ScopeColumn& Column(size_t index) const { return m_columns[index]; }

    // The first column worth replaying on a plot of this width: the newest
    // (plotWidth / shift + 1) columns fill it, older ones would scroll out at once.
    size_t ReplayStart(int plotWidth, int shift) const;

private:
    std::deque<ScopeColumn> m_columns;
    size_t m_limit = kDefaultLimit;
};

} // namespace kestrova
