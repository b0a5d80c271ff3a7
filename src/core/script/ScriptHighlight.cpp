#include "script/ScriptHighlight.h"

#include "objects/ObjectDictionary.h"
#include "script/ScriptExpression.h"

#include <array>

namespace kestrova {
namespace {

// The same eight words the lexer turns into keyword tokens.
constexpr std::array<std::string_view, 8> kKeywords = {"if",    "else", "do",    "for",
                                                       "while", "goto", "break", "continue"};
// Coloured as numbers because the lexer turns these names into real-valued tokens rather than
// identifiers.
constexpr std::array<std::string_view, 3> kConstants = {"_E", "_PI", "_EULER"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsExponent(char c) {
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

template <size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& table) {
    for (const std::string_view entry : table) {
        if (entry == name) {
            return true;
        }
    }
    return false;
}

// Digits, hex digits, "x" and "." of the number forms; a sign only right after an exponent marker.
size_t NumberEnd(std::string_view line, size_t at) {
    const bool hex =
        line[at] == '0' && at + 1 < line.size() && (line[at + 1] == 'x' || line[at + 1] == 'X');
    size_t end = hex ? at + 2 : at;
    while (end < line.size()) {
        const char c = line[end];
        // In hex mode "e" and "E" are hex digits and are taken here, so the exponent branch below
        // is only reached for decimal text.
        if (IsDigit(c) || c == '.' || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) {
            ++end;
        } else if (!hex && IsExponent(c) && end + 1 < line.size() &&
                   (IsDigit(line[end + 1]) || ((line[end + 1] == '+' || line[end + 1] == '-') &&
                                               end + 2 < line.size() && IsDigit(line[end + 2])))) {
            // For "1.5e-3" the marker and sign are passed together and the loop then takes "3",
            // ending at 6. For "2e" nothing usable follows the marker, so the number ends after
            // "2" and "e" is left to the name scan.
            end += line[end + 1] == '+' || line[end + 1] == '-' ? 2 : 1;
        } else {
            break;
        }
    }
    return end;
}

bool FollowedByOpenParen(std::string_view line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    return at < line.size() && line[at] == '(';
}

// Sets coloured to false and returns an empty span when the name is none of the four kinds, and
// the caller then drops it.
ScriptTextSpan NameSpan(std::string_view line, size_t start, size_t end, bool& coloured) {
    const std::string_view name = line.substr(start, end - start);
    coloured = true;
    if (IsOneOf(name, kKeywords)) {
        return {start, end - start, ScriptTextKind::Keyword};
    }
    if (FindObjectByName(name).found) {
        return {start, end - start, ScriptTextKind::ObjectName};
    }
    if (IsOneOf(name, kConstants)) {
        return {start, end - start, ScriptTextKind::Number};
    }
    // A built-in name counts only when "(" follows after optional spaces or tabs, so the same name
    // used without a call stays uncoloured.
    if (FindBuiltin(name) != nullptr && FollowedByOpenParen(line, end)) {
        return {start, end - start, ScriptTextKind::BuiltIn};
    }
    coloured = false;
    return {};
}

} // namespace

std::vector<ScriptTextSpan> HighlightScriptLine(std::string_view line, bool& inBlockComment) {
    std::vector<ScriptTextSpan> spans;
    size_t at = 0;
    if (inBlockComment) {
        const size_t close = line.find("*/");
        const size_t end = close == std::string_view::npos ? line.size() : close + 2;
        spans.push_back({0, end, ScriptTextKind::Comment});
        inBlockComment = close == std::string_view::npos;
        at = end;
    }
    while (at < line.size()) {
        const char c = line[at];
        if (c == '/' && at + 1 < line.size() && line[at + 1] == '/') {
            spans.push_back({at, line.size() - at, ScriptTextKind::Comment});
            break;
        }
        if (c == '/' && at + 1 < line.size() && line[at + 1] == '*') {
            // The compiler looks for the end from the opener's star, so "/*/" is a whole comment.
            const size_t close = line.find("*/", at + 1);
            const size_t end = close == std::string_view::npos ? line.size() : close + 2;
            spans.push_back({at, end - at, ScriptTextKind::Comment});
            inBlockComment = close == std::string_view::npos;
            at = end;
            continue;
        }
        // A "." starts a number only when a digit follows it; a lone "." is skipped without
        // colour.
        if (IsDigit(c) || (c == '.' && at + 1 < line.size() && IsDigit(line[at + 1]))) {
            const size_t end = NumberEnd(line, at);
            spans.push_back({at, end - at, ScriptTextKind::Number});
            at = end;
            continue;
        }
        if (IsLetter(c)) {
            size_t end = at + 1;
            // Digits after the first letter belong to the name, so "x1" is one name and not a name
            // followed by a number.
            while (end < line.size() && (IsLetter(line[end]) || IsDigit(line[end]))) {
                ++end;
            }
            bool coloured = false;
            const ScriptTextSpan span = NameSpan(line, at, end, coloured);
            if (coloured) {
                spans.push_back(span);
            }
            at = end;
            continue;
        }
        ++at;
    }
    return spans;
}

} // namespace kestrova
