/*
 * Turns byte offsets of the source into line and column, and formats every build error through one
 * routine. LineIndex scans the text once and records each line break with where it starts and
 * ends. ReportErrorV builds that index at the first error and locates the offset. It writes
 * "file(line) : Error : message", cut to fit, adds CR LF, hands the result and its position word
 * to the sink, and counts the error. ReportError is the variadic entry that forwards to it.
 */
#include "script/ScriptBuild.h"

#include <algorithm>
#include <cstdio>

namespace kestrova {
namespace {

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

LineIndex::LineIndex(std::string_view source) {
    for (size_t i = 0; i < source.size(); ++i) {
        if (!IsLineBreak(source[i])) {
            continue;
        }
        // A second break character pairs only when it differs from the first, so "\r\n" and "\n\r"
        // are one break while "\n\n" is two.
        const bool paired =
            i + 1 < source.size() && IsLineBreak(source[i + 1]) && source[i + 1] != source[i];
        m_breaks.push_back({i, paired ? i + 2 : i + 1});
        if (paired) {
            // Skips the second character of a pair so that it is not recorded as a break of its
            // own.
            ++i;
        }
    }
}

SourceLocation LineIndex::Locate(size_t position) const {
    // Breaks whose first character lies before the position have been passed.
    const auto passed = std::partition_point(
        m_breaks.begin(), m_breaks.end(), [&](const LineBreak& b) { return b.offset < position; });
    SourceLocation location;
    location.line = static_cast<int32_t>(1 + (passed - m_breaks.begin()));
    const size_t lineStart = passed == m_breaks.begin() ? 0 : std::prev(passed)->end;
    // Between the two characters of a CR LF pair the new line has begun but has no column yet.
    location.column = static_cast<int32_t>(position > lineStart ? 1 + (position - lineStart) : 1);
    return location;
}

uint32_t PositionWord(SourceLocation location) {
    return static_cast<uint32_t>(location.line) * 65536u +
           (static_cast<uint32_t>(location.column) % 65536u);
}

ScriptBuild::ScriptBuild(std::string fileName, std::string_view text, ScriptMessageSink sink)
    : m_fileName(std::move(fileName)), m_source(text), m_sink(std::move(sink)) {}

void ReportErrorV(ScriptBuild& build, size_t position, const char* format, va_list arguments) {
    if (!build.m_lines) {
        build.m_lines = std::make_unique<LineIndex>(build.m_source);
    }
    const SourceLocation location = build.m_lines->Locate(position);

    // The CR LF always ends the text; what does not fit before it is cut.
    char text[kMaxScriptMessageLength - 1];
    // The buffer holds 1023 bytes, that is at most 1022 characters and a NUL. With CR LF appended
    // the message stays within the 1024-character limit.
    int length = std::snprintf(text, sizeof text, "%s(%d) : Error : ", build.m_fileName.c_str(),
                               location.line);
    // snprintf returns the length it wanted, which can exceed the buffer, or a negative value;
    // clamping keeps the next write inside the buffer.
    length = std::clamp(length, 0, static_cast<int>(sizeof text) - 1);
    const int message =
        std::vsnprintf(text + length, sizeof text - static_cast<size_t>(length), format, arguments);
    // vsnprintf also returns the untruncated length, so the sum is clamped again to the characters
    // actually held.
    length = std::clamp(length + std::max(message, 0), 0, static_cast<int>(sizeof text) - 1);

    std::string delivered(text, static_cast<size_t>(length));
    delivered += "\r\n";
    if (build.m_sink) {
        build.m_sink(delivered, PositionWord(location));
    }
    // The error is counted even without a sink, because the count alone decides whether the build
    // succeeds.
    ++build.m_errorCount;
}

void ReportError(ScriptBuild& build, size_t position, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    ReportErrorV(build, position, format, arguments);
    va_end(arguments);
}

} // namespace kestrova
