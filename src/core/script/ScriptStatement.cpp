#include "script/ScriptStatement.h"

#include "script/Opcodes.h"
#include "script/ScriptExpression.h"
#include "script/ScriptImage.h"

namespace kestrova {
namespace {

// Statement n of a text owns the compiler labels 4n (false branch, continue target),
// 4n + 1 (exit) and 4n + 2 (condition of a for statement). "@" cannot start an identifier.
std::string CompilerLabel(int32_t number) {
    return "@_" + std::to_string(number);
}

int32_t CodeLength(const ScriptCompiler& c) {
    return static_cast<int32_t>(c.code.size());
}

void EmitPops(ScriptCompiler& c, int count) {
    c.code.insert(c.code.end(), static_cast<size_t>(std::max(count, 0)), opcode::kPop);
}

bool Expect(ScriptCompiler& c, int32_t kind, const char* message) {
    if (c.CurrentKind() != kind) {
        c.Report("%s", message);
        return false;
    }
    c.Advance();
    return true;
}

// A condition list: all values but the last are dropped, the last decides the jump.
void EmitCondition(ScriptCompiler& c, int count, uint8_t jumpOpcode, int32_t label) {
    if (count >= 1) {
        EmitPops(c, count - 1);
        EmitJump(c, jumpOpcode, CompilerLabel(label));
    } else if (count == 0) {
        c.Report("missing expression");
    }
}

// Keeps a loop's number on the loop stack for as long as its statement is being parsed.
class LoopScope {
public:
    LoopScope(ScriptCompiler& c, int32_t number) : m_c(c) { m_c.loopStack.push_back(number); }
    ~LoopScope() { m_c.loopStack.pop_back(); }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;

private:
    ScriptCompiler& m_c;
};

// expression_statement -> list ';'
bool ParseExpressionStatement(ScriptCompiler& c) {
    const int count = ParseExpressionList(c, token::kSemicolon, c.code);
    if (count < 0) {
        c.Advance();
        return false;
    }
    c.Advance();
    EmitPops(c, count);
    return true;
}

// if_statement -> 'if' '(' list ')' statement ['else' statement]
bool ParseIf(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    if (!Expect(c, token::kOpenParen, "missing '(' after 'if'")) {
        return false;
    }
    EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfFalse,
                  4 * n);
    if (!Expect(c, token::kCloseParen, "missing ')'")) {
        return false;
    }
    ParseStatement(c);
    EmitJump(c, opcode::kJump, CompilerLabel(4 * n + 1));
    DefineLabel(c, CompilerLabel(4 * n), CodeLength(c));
    if (c.CurrentKind() == token::kElse) {
        c.Advance();
        ParseStatement(c);
    }
    DefineLabel(c, CompilerLabel(4 * n + 1), CodeLength(c));
    return true;
}

// while_statement -> 'while' '(' list ')' statement
bool ParseWhile(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    if (!Expect(c, token::kOpenParen, "missing '(' after 'while'")) {
        return false;
    }
    DefineLabel(c, CompilerLabel(4 * n), CodeLength(c));
    EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfFalse,
                  4 * n + 1);
    if (!Expect(c, token::kCloseParen, "missing ')'")) {
        return false;
    }
    ParseStatement(c);
    EmitJump(c, opcode::kJump, CompilerLabel(4 * n));
    DefineLabel(c, CompilerLabel(4 * n + 1), CodeLength(c));
    return true;
}

// do_statement -> 'do' statement 'while' '(' list ')' ';'
bool ParseDo(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    // The body's start is the continue target: continue skips the condition.
    DefineLabel(c, CompilerLabel(4 * n), CodeLength(c));
    ParseStatement(c);
    if (!Expect(c, token::kWhile, "missing 'while' after 'do'") ||
        !Expect(c, token::kOpenParen, "missing '(' after 'while'")) {
        return false;
    }
    EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfTrue,
                  4 * n);
    DefineLabel(c, CompilerLabel(4 * n + 1), CodeLength(c));
    return Expect(c, token::kCloseParen, "missing ')'") &&
           Expect(c, token::kSemicolon, "missing ';'");
}

// for_statement -> 'for' '(' list ';' list ';' list ')' statement
bool ParseFor(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    if (!Expect(c, token::kOpenParen, "missing '(' after 'for'")) {
        return false;
    }
    EmitPops(c, ParseExpressionList(c, token::kSemicolon, c.code));
    if (!Expect(c, token::kSemicolon, "missing ';'")) {
        return false;
    }
    DefineLabel(c, CompilerLabel(4 * n + 2), CodeLength(c));
    EmitCondition(c, ParseExpressionList(c, token::kSemicolon, c.code), opcode::kJumpIfFalse,
                  4 * n + 1);
    if (!Expect(c, token::kSemicolon, "missing ';'")) {
        return false;
    }
    // The step expressions run after the body, so their code waits aside.
    std::vector<uint8_t> step;
    const int stepCount = ParseExpressionList(c, token::kCloseParen, step);
    if (!Expect(c, token::kCloseParen, "missing ')'")) {
        return false;
    }
    ParseStatement(c);
    DefineLabel(c, CompilerLabel(4 * n), CodeLength(c));
    c.code.insert(c.code.end(), step.begin(), step.end());
    EmitPops(c, stepCount);
    EmitJump(c, opcode::kJump, CompilerLabel(4 * n + 2));
    DefineLabel(c, CompilerLabel(4 * n + 1), CodeLength(c));
    return true;
}

// break_statement -> 'break' ';' | continue_statement -> 'continue' ';'
bool ParseLoopExit(ScriptCompiler& c, bool isBreak) {
    if (!Expect(c, token::kSemicolon,
                isBreak ? "missing ';' after 'break'" : "missing ';' after 'continue'")) {
        return false;
    }
    if (c.loopStack.empty()) {
        c.Report(isBreak ? "illegal 'break'" : "illegal 'continue'");
        return false;
    }
    const int32_t loop = c.loopStack.back();
    EmitJump(c, opcode::kJump, CompilerLabel(isBreak ? 4 * loop + 1 : 4 * loop));
    return true;
}

// goto_statement -> 'goto' identifier ';'
bool ParseGoto(ScriptCompiler& c) {
    if (c.CurrentKind() != token::kIdentifier) {
        c.Report("missing label after 'goto'");
        return false;
    }
    const ScriptToken& label = c.Current();
    c.Advance();
    if (!Expect(c, token::kSemicolon, "missing ';' after 'goto'")) {
        return false;
    }
    EmitJump(c, opcode::kJump, label.text, label.position);
    return true;
}

// labelled_statement -> identifier ':' statement
bool ParseLabelled(ScriptCompiler& c) {
    const std::string& name = c.Current().text;
    c.Advance();
    c.Advance();
    if (!DefineLabel(c, name, CodeLength(c))) {
        c.Report("label redefined '%s'", name.c_str());
        return false;
    }
    return ParseStatement(c);
}

// block -> '{' { statement } '}'
bool ParseBlock(ScriptCompiler& c) {
    for (;;) {
        if (c.AtEnd()) {
            c.Report("missing '}'");
            return false;
        }
        if (c.CurrentKind() == token::kCloseBrace) {
            c.Advance();
            return true;
        }
        ParseStatement(c);
    }
}

bool ParseKeywordStatement(ScriptCompiler& c, int32_t keyword) {
    c.Advance();
    switch (keyword) {
    case token::kIf:
        return ParseIf(c);
    case token::kElse:
        c.Report("illegal 'else' without matching 'if'");
        return false;
    case token::kDo:
        return ParseDo(c);
    case token::kFor:
        return ParseFor(c);
    case token::kWhile:
        return ParseWhile(c);
    case token::kGoto:
        return ParseGoto(c);
    case token::kBreak:
        return ParseLoopExit(c, true);
    case token::kContinue:
        return ParseLoopExit(c, false);
    default:
        return ParseBlock(c);
    }
}

// Fills every jump operand with its label's address; undefined user labels are reported, while
// an undefined compiler label belongs to a statement that has reported its own error.
void ResolveLabels(ScriptCompiler& c) {
    for (const auto& [name, label] : c.labels) {
        if (label.address < 0) {
            if (name.front() != '@') {
                c.ReportAt(label.firstReferencePosition, "label '%s' was undefined", name.c_str());
            }
            continue;
        }
        for (const int32_t operand : label.references) {
            c.code[static_cast<size_t>(operand)] = static_cast<uint8_t>(label.address & 0xFF);
            c.code[static_cast<size_t>(operand) + 1] =
                static_cast<uint8_t>((label.address >> 8) & 0xFF);
        }
    }
}

void WriteHeaderFields(ScriptCompiler& c) {
    const size_t codeLength = c.code.size() - kImageHeaderSize;
    c.code[kCodeLengthOffset] = static_cast<uint8_t>(codeLength & 0xFF);
    c.code[kCodeLengthOffset + 1] = static_cast<uint8_t>((codeLength >> 8) & 0xFF);
    c.code[kVariableCountOffset] = static_cast<uint8_t>(c.variableCount & 0xFF);
    c.code[kVariableCountOffset + 1] = static_cast<uint8_t>((c.variableCount >> 8) & 0xFF);
}

} // namespace

bool DefineLabel(ScriptCompiler& compiler, std::string_view name, int32_t address) {
    auto found = compiler.labels.find(name);
    if (found == compiler.labels.end()) {
        compiler.labels.emplace(name, LabelRecord{address, {}, 0});
        return true;
    }
    if (found->second.address >= 0) {
        return false;
    }
    found->second.address = address;
    return true;
}

void ReferenceLabel(ScriptCompiler& compiler, std::string_view name, int32_t operandAddress,
                    size_t sourcePosition) {
    auto found = compiler.labels.find(name);
    if (found == compiler.labels.end()) {
        compiler.labels.emplace(name, LabelRecord{-1, {operandAddress}, sourcePosition});
        return;
    }
    found->second.references.push_back(operandAddress);
}

void EmitJump(ScriptCompiler& compiler, uint8_t jumpOpcode, std::string_view name,
              size_t sourcePosition) {
    compiler.code.push_back(jumpOpcode);
    AppendU16(compiler.code, 0);
    ReferenceLabel(compiler, name, CodeLength(compiler) - 2, sourcePosition);
}

// statement -> keyword_statement | block | labelled_statement | expression_statement
bool ParseStatement(ScriptCompiler& compiler) {
    const NestingLevel level(compiler);
    if (level.TooDeep()) {
        return false;
    }
    const int32_t kind = compiler.CurrentKind();
    if ((kind >= token::kIf && kind <= token::kContinue) || kind == token::kOpenBrace) {
        return ParseKeywordStatement(compiler, kind);
    }
    if (kind == token::kIdentifier && compiler.KindAfterCurrent() == token::kColon) {
        return ParseLabelled(compiler);
    }
    return ParseExpressionStatement(compiler);
}

CompiledScript CompileScript(ScriptBuild& build, std::vector<ScriptToken>& tokens) {
    ScriptCompiler compiler(build, tokens);
    compiler.code.assign(kImageHeaderSize, 0);
    std::copy(kImageMagic.begin(), kImageMagic.end(), compiler.code.begin());

    while (!compiler.AtEnd()) {
        ParseStatement(compiler);
    }
    compiler.code.push_back(opcode::kHalt);
    ResolveLabels(compiler);
    if (compiler.code.size() > kMaxImageSize) {
        compiler.ReportAt(compiler.Current().position,
                          "code too large: the image exceeds %zu bytes", kMaxImageSize);
    }
    WriteHeaderFields(compiler);

    CompiledScript result;
    result.variableNames.resize(compiler.variables.size());
    for (const auto& [name, index] : compiler.variables) {
        result.variableNames[static_cast<size_t>(index)] = name;
    }
    result.image = std::move(compiler.code);
    result.labels = std::move(compiler.labels);
    result.variables = std::move(compiler.variables);
    return result;
}

} // namespace kestrova
