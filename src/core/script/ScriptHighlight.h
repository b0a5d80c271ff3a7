// What the script editor colours on one line: keywords, object names, built-in calls, numbers and
// comments, read the way the compiler reads them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kestrova {

enum class ScriptTextKind { Keyword, ObjectName, BuiltIn, Number, Comment };

struct ScriptTextSpan {
    size_t start; // byte offset in the line
    size_t length;
    ScriptTextKind kind;
};

// `inBlockComment` carries an open "/*" from one line to the next.
std::vector<ScriptTextSpan> HighlightScriptLine(std::string_view line, bool& inBlockComment);

} // namespace kestrova
