// What every step of one script build shares: the file name, the text being compiled, the error
// count that decides success, and the one routine through which every diagnostic passes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Receives one finished message ("file(line) : Error : text\r\n") and its position word
// (line * 65536 + column), from which an editor can put its caret on the fault.
using ScriptMessageSink = std::function<void(std::string_view message, uint32_t positionWord)>;

struct SourceLocation {
    int32_t line = 1;   // from 1
    int32_t column = 1; // from 1; the first character of every line is column 1
};

// Line and column of a byte offset. CR LF and LF CR count as one line break, a lone CR or LF as
// one. Answers from a table of line breaks made once, so a build with many errors stays linear.
class LineIndex {
public:
    explicit LineIndex(std::string_view source);
    SourceLocation Locate(size_t position) const;

private:
    struct LineBreak {
        size_t offset; // of the first break character
        size_t end;    // just past the break sequence (one or two characters)
    };
    std::vector<LineBreak> m_breaks;
};

uint32_t PositionWord(SourceLocation location);

class ScriptBuild {
public:
    // Every byte of the text counts, NUL bytes too: what the editor shows is what is compiled.
    ScriptBuild(std::string fileName, std::string_view text, ScriptMessageSink sink = {});

    const std::string& FileName() const { return m_fileName; }
    // Comment removal blanks characters in place, so offsets stay those of the editor's text.
    std::string& Source() { return m_source; }
    const std::string& Source() const { return m_source; }
    int32_t ErrorCount() const { return m_errorCount; }

private:
    friend void ReportErrorV(ScriptBuild& build, size_t position, const char* format,
                             va_list arguments);

    std::string m_fileName;
    std::string m_source;
    ScriptMessageSink m_sink;
    int32_t m_errorCount = 0;
    std::unique_ptr<LineIndex> m_lines; // made at the first error
};

// Formats one error at a byte offset of the source, hands it to the sink and counts it.
void ReportError(ScriptBuild& build, size_t position, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ReportErrorV(ScriptBuild& build, size_t position, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// Longest message text, CR LF included.
constexpr size_t kMaxScriptMessageLength = 1024;

} // namespace kestrova
