/*
 * Implements the state shared by the expression and statement parsers: the token cursor,
 * diagnostics, the variable table, the nesting guard and the little-endian operand writers. Report
 * ties each message to the current token's offset and falls silent once the compilation is
 * abandoned. NestingLevel counts depth in the shared compiler and, beyond a fixed depth, checks
 * the remaining stack. It abandons at most once, by moving the cursor onto the end token so that
 * every parser loop unwinds.
 */
#include "script/ScriptCompiler.h"

#include <cstdarg>

namespace kestrova {

ScriptCompiler::ScriptCompiler(ScriptBuild& build_, std::vector<ScriptToken>& tokens_)
    : build(build_), tokens(tokens_) {
    // The parser relies on a closing end token, whatever the caller handed in.
    if (tokens.empty() || tokens.back().kind != token::kEnd) {
        // The added end token's offset is the text's length, so an error at the end of the text is
        // located after its last character.
        tokens.push_back({build.Source().size(), token::kEnd, 0, 0.0, {}});
    }
}

int32_t ScriptCompiler::KindAfterCurrent() const {
    // At the end token there is no next token, so kEnd is answered instead of reading past the
    // vector.
    return AtEnd() ? token::kEnd : tokens[cursor + 1].kind;
}

void ScriptCompiler::Advance() {
    if (!AtEnd()) {
        ++cursor;
    }
}

void ScriptCompiler::Report(const char* format, ...) {
    // Once abandoned, further messages are dropped, so the stack-overflow report is the last one.
    if (abandoned) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    ReportErrorV(build, tokens[cursor].position, format, arguments);
    va_end(arguments);
}

void ScriptCompiler::ReportAt(size_t position, const char* format, ...) {
    if (abandoned) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    ReportErrorV(build, position, format, arguments);
    va_end(arguments);
}

void ScriptCompiler::DeclareVariable(std::string_view name) {
    if (variables.find(name) != variables.end()) {
        return;
    }
    // Indices are handed out from 0 in first-declaration order; a name that is declared again
    // returns early and keeps its first index.
    variables.emplace(name, variableCount);
    ++variableCount;
    // The equality makes the report fire only once, at the first declaration beyond kMaxVariables;
    // later declarations are counted without a message.
    if (variableCount == kMaxVariables + 1) {
        Report("too many variables: the limit is %d", kMaxVariables);
    }
}

std::optional<int32_t> ScriptCompiler::FindVariable(std::string_view name) const {
    const auto found = variables.find(name);
    if (found == variables.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

bool StackNearlyUsedUp(ScriptCompiler& compiler) {
    // Shallow nesting is not measured. The headroom object is created once, with
    // kParserStackReserve, the first time the depth passes kUnmeasuredNesting.
    if (compiler.nesting <= kUnmeasuredNesting) {
        return false;
    }
    if (!compiler.stack) {
        compiler.stack.emplace(kParserStackReserve);
    }
    return compiler.stack->Exhausted();
}

} // namespace

NestingLevel::NestingLevel(ScriptCompiler& compiler) : m_compiler(compiler) {
    // The depth is raised even when the level is refused, so the destructor's decrement always
    // balances it.
    ++m_compiler.nesting;
    if (m_compiler.abandoned || !StackNearlyUsedUp(m_compiler)) {
        m_tooDeep = m_compiler.abandoned;
        return;
    }
    m_tooDeep = true;
    // The report comes before abandoned is set, because Report is silent afterwards. The cursor
    // then goes to the last token, the end token the constructor guarantees.
    m_compiler.Report("parser stack overflow, program too complex");
    m_compiler.abandoned = true;
    m_compiler.cursor = m_compiler.tokens.size() - 1;
}

void AppendU16(std::vector<uint8_t>& code, uint32_t value) {
    // Low byte first: 0x1234 is written as 34 12.
    code.push_back(static_cast<uint8_t>(value & 0xFF));
    code.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void AppendU32(std::vector<uint8_t>& code, uint32_t value) {
    // Example: 0x11223344 is written as 44 33 22 11.
    AppendU16(code, value & 0xFFFF);
    AppendU16(code, value >> 16);
}

} // namespace kestrova
