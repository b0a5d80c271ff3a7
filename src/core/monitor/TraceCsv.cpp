#include "monitor/TraceCsv.h"

#include "platform/AtomicFile.h"

#include <charconv>
#include <vector>

namespace kestrova {
namespace {

// Quoted only when the text would otherwise split or break the row.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string CsvValue(double value) {
    if (!IsDrawable(value)) {
        return {};
    }
    // "%.15g" reads well, "%.17g" only when fifteen digits would not read back exactly; to_chars
    // keeps the point whatever the desktop's locale (a decimal comma would split the column).
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    double back = 0.0;
    std::from_chars(text, result.ptr, back);
    if (back != value) {
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    }
    return std::string(text, result.ptr);
}

} // namespace

std::string FormatTraceCsv(const ScopeHistory& history, const ScopeTraceNames& names) {
    std::vector<int> traces;
    for (int k = 0; k < kScopeTraceCount; ++k) {
        if (!names[k].empty()) {
            traces.push_back(k);
        }
    }
    std::string text;
    for (size_t i = 0; i < traces.size(); ++i) {
        text += (i == 0 ? "" : ",") + CsvField(names[traces[i]]);
    }
    text += '\n';
    bool started = false;
    for (size_t row = 0; row < history.Size(); ++row) {
        const ScopeColumn& column = history.Column(row);
        if (!started) {
            for (const int k : traces) {
                started = started || IsDrawable(column[k]);
            }
            if (!started) {
                continue;
            }
        }
        for (size_t i = 0; i < traces.size(); ++i) {
            text += (i == 0 ? "" : ",") + CsvValue(column[traces[i]]);
        }
        text += '\n';
    }
    return text;
}

bool WriteTraceCsv(const std::filesystem::path& path, const ScopeHistory& history,
                   const ScopeTraceNames& names) {
    return WriteFileAtomically(path, FormatTraceCsv(history, names)).written;
}

} // namespace kestrova
