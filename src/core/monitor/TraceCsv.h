// The plot's history as CSV: a header row of trace names, then one row per sample column with one
// column per named trace. A missing value is an empty cell.
#pragma once

#include "monitor/ScopeHistory.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

using ScopeTraceNames = std::array<std::string, kScopeTraceCount>;

// Traces with an empty name are left out; so are leading columns where no named trace has a value
// (the chart's initial empty entry). Values read back exactly.
std::string FormatTraceCsv(const ScopeHistory& history, const ScopeTraceNames& names);

// Written whole or not at all. False when the file could not be written.
bool WriteTraceCsv(const std::filesystem::path& path, const ScopeHistory& history,
                   const ScopeTraceNames& names);

} // namespace kestrova
