/*
 * Pure helpers for the script page: path normalization for saving and opening, decoding of a
 * packed message position, and a cursor that pages the variable list's refresh. Only
 * VariablePollCursor keeps state, its next row.
 */
#include "script/ScriptPageRules.h"

namespace kestrova {
namespace {

constexpr std::string_view kScriptExtension = ".scr";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

std::string ScriptSavePath(std::string_view path) {
    std::string result(path);
    // Any "." anywhere counts, directories included: "dir.v/main" is kept as it is.
    if (!result.empty() && result.find('.') == std::string::npos) {
        result += kScriptExtension;
    }
    return result;
}

std::string ScriptOpenPath(std::string_view chosen, std::string_view directory) {
    std::string result(chosen);
    // The size check keeps a lone "/" so the root directory still matches.
    while (directory.size() > 1 && IsSeparator(directory.back())) {
        directory.remove_suffix(1);
    }
    // Linux file names are case-sensitive, so the directory must match exactly.
    if (!directory.empty() && chosen.size() > directory.size() + 1 &&
        chosen.substr(0, directory.size()) == directory &&
        (IsSeparator(chosen[directory.size()]) || IsSeparator(directory.back()))) {
        const size_t skip = IsSeparator(directory.back()) ? directory.size() : directory.size() + 1;
        result = std::string(chosen.substr(skip));
    }
    // Unlike saving, only the last path component is checked for a ".".
    const size_t nameStart = result.find_last_of("/\\");
    const std::string_view name =
        std::string_view(result).substr(nameStart == std::string::npos ? 0 : nameStart + 1);
    if (name.find('.') == std::string_view::npos) {
        result += kScriptExtension;
    }
    return result;
}

std::optional<MessageLocation> DecodeMessagePosition(int64_t positionWord) {
    if (positionWord < 0) {
        return std::nullopt;
    }
    return MessageLocation{static_cast<int>(positionWord / 65536),
                           static_cast<int>(positionWord % 65536)};
}

// With 25 rows, the ticks give 0–9, then 10–19, then 20–24; that third tick also resets the
// cursor. With 20 rows, the third tick finds the cursor at the end and returns nothing. A list
// that shrank below the cursor restarts it the same way.
std::vector<int> VariablePollCursor::NextRows(int rowCount) {
    std::vector<int> rows;
    for (int i = 0; i < kRowsPerTick; ++i) {
        if (m_position >= rowCount) {
            m_position = 0;
            break;
        }
        rows.push_back(m_position++);
    }
    return rows;
}

} // namespace kestrova
