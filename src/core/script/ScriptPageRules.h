// The script page's rules that need no window: file names, message positions and the paging of
// the variable list's refresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Saving: a path without any "." gets ".scr"; an empty path stays empty.
std::string ScriptSavePath(std::string_view path);

// Opening: a file inside `directory` (or below it) is kept relative to it, anything else whole;
// a file name without an extension gets ".scr".
std::string ScriptOpenPath(std::string_view chosen, std::string_view directory);

// Where a build message points: line and column from 1. None for the page's own messages (-1).
struct MessageLocation {
    int line;
    int column;
};
std::optional<MessageLocation> DecodeMessagePosition(int64_t positionWord);

// The variable list is refreshed a few rows per tick, so a long list never stalls the page.
class VariablePollCursor {
public:
    static constexpr int kRowsPerTick = 10;

    // The rows to read in this tick, in order. The tick that finds the cursor at the end starts
    // over at row 0 for the next tick and reads nothing more.
    std::vector<int> NextRows(int rowCount);
    int Position() const { return m_position; }
    void Reset() { m_position = 0; }

private:
    int m_position = 0;
};

} // namespace kestrova
