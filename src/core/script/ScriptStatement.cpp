/*
 * Recursive-descent parser for statements, reading tokens through ScriptCompiler's cursor and
 * appending bytecode to compiler.code. Every jump is emitted with a zero 16-bit placeholder, and
 * its operand offset is recorded on a LabelRecord. Compiler labels live in a vector indexed by
 * number, user labels in compiler.labels by name. The loop stack gives break and continue their
 * target. CompileScript reserves the header, parses every statement and appends HALT. It then
 * patches all jump operands and finally writes the header's length fields, so that order matters.
 */
#include "script/ScriptStatement.h"

#include "script/Opcodes.h"
#include "script/ScriptExpression.h"
#include "script/ScriptImage.h"

#include <algorithm>
#include <charconv>

namespace kestrova {
namespace {

// Statement n of a text owns the compiler labels 4n (false branch, continue target),
// 4n + 1 (exit) and 4n + 2 (condition of a for statement). They are kept by number, since every
// construct makes two or three; "@" cannot start an identifier, so their names never meet a
// user label's.
constexpr std::string_view kCompilerLabelPrefix = "@_";

// The vector grows to any number asked for. A later call may grow it, so the returned reference is
// used at once and not kept.
LabelRecord& CompilerLabel(ScriptCompiler& c, int32_t number) {
    const size_t index = static_cast<size_t>(number);
    if (c.compilerLabels.size() <= index) {
        c.compilerLabels.resize(index + 1);
    }
    return c.compilerLabels[index];
}

// The compiler label a name stands for, or nullptr for a user label's name.
LabelRecord* CompilerLabelNamed(ScriptCompiler& c, std::string_view name) {
    // A leading zero is refused, so "@_07" stays a user label and each number has exactly the one
    // name CompilerLabelName builds.
    const std::string_view digits = name.substr(std::min(name.size(), kCompilerLabelPrefix.size()));
    if (!name.starts_with(kCompilerLabelPrefix) || digits.empty() ||
        (digits.front() == '0' && digits.size() > 1)) {
        return nullptr;
    }
    int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Trailing non-digits, overflow and a signed number like "@_-1" also fall back to a user
    // label.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0) {
        return nullptr;
    }
    return &CompilerLabel(c, number);
}

// A user label gets its record on first mention, undefined (-1). The mention's source position is
// kept for the "undefined" message.
LabelRecord& LabelNamed(ScriptCompiler& c, std::string_view name, size_t sourcePosition) {
    if (LabelRecord* record = CompilerLabelNamed(c, name)) {
        return *record;
    }
    auto found = c.labels.find(name);
    if (found == c.labels.end()) {
        found = c.labels.emplace(name, LabelRecord{-1, {}, sourcePosition}).first;
    }
    return found->second;
}

// A label keeps its first definition; a second is refused so the caller can report it.
bool Define(LabelRecord& label, int32_t address) {
    if (label.address >= 0) {
        return false;
    }
    label.address = address;
    return true;
}

void EmitJumpTo(ScriptCompiler& c, uint8_t jumpOpcode, LabelRecord& label) {
    c.code.push_back(jumpOpcode);
    AppendU16(c.code, 0);
    // The operand starts two bytes before the end. With 40 bytes of code, the opcode sits at 40,
    // the operand at 41–42, and 41 is recorded.
    label.references.push_back(static_cast<int32_t>(c.code.size()) - 2);
}

int32_t CodeLength(const ScriptCompiler& c) {
    return static_cast<int32_t>(c.code.size());
}

void EmitPops(ScriptCompiler& c, int count) {
    // A negative count, from a list that failed, emits nothing.
    c.code.insert(c.code.end(), static_cast<size_t>(std::max(count, 0)), opcode::kPop);
}

bool Expect(ScriptCompiler& c, int32_t kind, const char* message) {
    // The token is consumed only on a match, so a missing one is left for the next parse step.
    if (c.CurrentKind() != kind) {
        c.Report("%s", message);
        return false;
    }
    c.Advance();
    return true;
}

// A condition list: all values but the last are dropped, the last decides the jump.
void EmitCondition(ScriptCompiler& c, int count, uint8_t jumpOpcode, int32_t label) {
    // "(a, b, c)" gives count 3: two POPs, then one jump. A negative count means the list already
    // failed and adds nothing.
    if (count >= 1) {
        EmitPops(c, count - 1);
        EmitJumpTo(c, jumpOpcode, CompilerLabel(c, label));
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
    // On failure, one token is skipped so the statement loop always makes progress. On success,
    // the Advance consumes the ';'. Each value is then popped, since a statement keeps none.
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
// An "else if" continues the chain here instead of nesting one call deeper, so a state machine
// of thousands of branches needs no more stack than one if. The code is that of the nested form:
// each if's exit label is defined where the whole chain ends.
bool ParseIf(ScriptCompiler& c) {
    std::vector<int32_t> exits;
    bool first = true;
    for (;;) {
        // Every link of an else-if chain gets its own construct number and so its own labels.
        const int32_t n = ++c.constructCounter;
        if (!Expect(c, token::kOpenParen, "missing '(' after 'if'")) {
            break;
        }
        EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfFalse,
                      4 * n);
        if (!Expect(c, token::kCloseParen, "missing ')'")) {
            break;
        }
        ParseStatement(c);
        EmitJumpTo(c, opcode::kJump, CompilerLabel(c, 4 * n + 1));
        // The false label comes after the jump to the exit, so a false condition lands on the else
        // part or past the if. "if (x) A else B" gives: x, JF @_4n, A, J @_4n+1, @_4n:, B,
        // @_4n+1:.
        Define(CompilerLabel(c, 4 * n), CodeLength(c));
        exits.push_back(n);
        first = false;
        if (c.CurrentKind() != token::kElse) {
            break;
        }
        c.Advance();
        if (c.CurrentKind() != token::kIf) {
            ParseStatement(c);
            break;
        }
        c.Advance();
    }
    for (auto n = exits.rbegin(); n != exits.rend(); ++n) {
        Define(CompilerLabel(c, 4 * *n + 1), CodeLength(c));
    }
    // false only when the very first '(' was missing; later errors still count the parsed links.
    return !first;
}

// while_statement -> 'while' '(' list ')' statement
bool ParseWhile(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    if (!Expect(c, token::kOpenParen, "missing '(' after 'while'")) {
        return false;
    }
    // The continue target is the condition, so continue re-tests it.
    Define(CompilerLabel(c, 4 * n), CodeLength(c));
    EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfFalse,
                  4 * n + 1);
    if (!Expect(c, token::kCloseParen, "missing ')'")) {
        return false;
    }
    ParseStatement(c);
    EmitJumpTo(c, opcode::kJump, CompilerLabel(c, 4 * n));
    Define(CompilerLabel(c, 4 * n + 1), CodeLength(c));
    return true;
}

// do_statement -> 'do' statement 'while' '(' list ')' ';'
bool ParseDo(ScriptCompiler& c) {
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    // The body's start is the continue target: continue skips the condition.
    Define(CompilerLabel(c, 4 * n), CodeLength(c));
    ParseStatement(c);
    if (!Expect(c, token::kWhile, "missing 'while' after 'do'") ||
        !Expect(c, token::kOpenParen, "missing '(' after 'while'")) {
        return false;
    }
    EmitCondition(c, ParseExpressionList(c, token::kCloseParen, c.code), opcode::kJumpIfTrue,
                  4 * n);
    Define(CompilerLabel(c, 4 * n + 1), CodeLength(c));
    return Expect(c, token::kCloseParen, "missing ')'") &&
           Expect(c, token::kSemicolon, "missing ';'");
}

// for_statement -> 'for' '(' list ';' list ';' list ')' statement
bool ParseFor(ScriptCompiler& c) {
    // Layout: init, pops; @_4n+2: cond, JF @_4n+1; body; @_4n: step, pops; J @_4n+2; @_4n+1:.
    // Continue thus runs the step before the condition.
    const int32_t n = ++c.constructCounter;
    const LoopScope loop(c, n);
    if (!Expect(c, token::kOpenParen, "missing '(' after 'for'")) {
        return false;
    }
    // The init list goes through EmitPops rather than EmitCondition, so it may be empty, while an
    // empty condition reports "missing expression".
    EmitPops(c, ParseExpressionList(c, token::kSemicolon, c.code));
    if (!Expect(c, token::kSemicolon, "missing ';'")) {
        return false;
    }
    Define(CompilerLabel(c, 4 * n + 2), CodeLength(c));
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
    Define(CompilerLabel(c, 4 * n), CodeLength(c));
    c.code.insert(c.code.end(), step.begin(), step.end());
    EmitPops(c, stepCount);
    EmitJumpTo(c, opcode::kJump, CompilerLabel(c, 4 * n + 2));
    Define(CompilerLabel(c, 4 * n + 1), CodeLength(c));
    return true;
}

// break_statement -> 'break' ';' | continue_statement -> 'continue' ';'
bool ParseLoopExit(ScriptCompiler& c, bool isBreak) {
    if (!Expect(c, token::kSemicolon,
                isBreak ? "missing ';' after 'break'" : "missing ';' after 'continue'")) {
        return false;
    }
    // The ';' is checked first; then the innermost loop on the stack is the target. An if pushes
    // nothing, so break inside an if leaves the enclosing loop.
    if (c.loopStack.empty()) {
        c.Report(isBreak ? "illegal 'break'" : "illegal 'continue'");
        return false;
    }
    const int32_t loop = c.loopStack.back();
    EmitJumpTo(c, opcode::kJump, CompilerLabel(c, isBreak ? 4 * loop + 1 : 4 * loop));
    return true;
}

// goto_statement -> 'goto' identifier ';'
bool ParseGoto(ScriptCompiler& c) {
    if (c.CurrentKind() != token::kIdentifier) {
        c.Report("missing label after 'goto'");
        return false;
    }
    // text and position point into the token vector and the source, which outlive this call; the
    // position serves a later "undefined" report.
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
    const std::string_view name = c.Current().text;
    // The two calls skip the identifier and the ':' that ParseStatement saw through its one-token
    // lookahead.
    c.Advance();
    c.Advance();
    if (!DefineLabel(c, name, CodeLength(c))) {
        c.Report("label redefined '%.*s'", static_cast<int>(name.size()), name.data());
        return false;
    }
    return ParseStatement(c);
}

// block -> '{' { statement } '}'
bool ParseBlock(ScriptCompiler& c) {
    for (;;) {
        // Without the end check, a missing '}' would loop forever on the end token.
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
        // ParseStatement passes only keywords and '{', so the default is a block whose '{' was
        // consumed above.
        return ParseBlock(c);
    }
}

void FillReferences(ScriptCompiler& c, const LabelRecord& label) {
    for (const int32_t operand : label.references) {
        // Only the low 16 bits of the address are stored, low byte first. For address 0x0123, 0x23
        // goes to the operand and 0x01 after it.
        c.code[static_cast<size_t>(operand)] = static_cast<uint8_t>(label.address & 0xFF);
        c.code[static_cast<size_t>(operand) + 1] =
            static_cast<uint8_t>((label.address >> 8) & 0xFF);
    }
}

// Fills every jump operand with its label's address. Undefined user labels are reported in
// byte-wise name order; an undefined compiler label belongs to a statement that has reported its
// own error.
void ResolveLabels(ScriptCompiler& c) {
    // An undefined compiler label is skipped without a message.
    for (const LabelRecord& label : c.compilerLabels) {
        if (label.address >= 0) {
            FillReferences(c, label);
        }
    }
    std::vector<const std::pair<const std::string, LabelRecord>*> undefined;
    for (const auto& entry : c.labels) {
        if (entry.second.address >= 0) {
            FillReferences(c, entry.second);
        } else {
            undefined.push_back(&entry);
        }
    }
    // Sorting the collected entries by name fixes the report order whatever the table's own order.
    std::sort(undefined.begin(), undefined.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : undefined) {
        c.ReportAt(entry->second.firstReferencePosition, "label '%s' was undefined",
                   entry->first.c_str());
    }
}

void WriteHeaderFields(ScriptCompiler& c) {
    // The length counts the code after the header, HALT included, since this runs after HALT is
    // appended.
    const size_t codeLength = c.code.size() - kImageHeaderSize;
    c.code[kCodeLengthOffset] = static_cast<uint8_t>(codeLength & 0xFF);
    c.code[kCodeLengthOffset + 1] = static_cast<uint8_t>((codeLength >> 8) & 0xFF);
    c.code[kVariableCountOffset] = static_cast<uint8_t>(c.variableCount & 0xFF);
    c.code[kVariableCountOffset + 1] = static_cast<uint8_t>((c.variableCount >> 8) & 0xFF);
}

} // namespace

std::string CompilerLabelName(int32_t number) {
    // For example, 9 gives "@_9", the form CompilerLabelNamed parses back.
    return std::string(kCompilerLabelPrefix) + std::to_string(number);
}

bool DefineLabel(ScriptCompiler& compiler, std::string_view name, int32_t address) {
    return Define(LabelNamed(compiler, name, 0), address);
}

void ReferenceLabel(ScriptCompiler& compiler, std::string_view name, int32_t operandAddress,
                    size_t sourcePosition) {
    LabelNamed(compiler, name, sourcePosition).references.push_back(operandAddress);
}

void EmitJump(ScriptCompiler& compiler, uint8_t jumpOpcode, std::string_view name,
              size_t sourcePosition) {
    EmitJumpTo(compiler, jumpOpcode, LabelNamed(compiler, name, sourcePosition));
}

// statement -> keyword_statement | block | labelled_statement | expression_statement
bool ParseStatement(ScriptCompiler& compiler) {
    const NestingLevel level(compiler);
    // A statement nested too deep returns false before emitting anything.
    if (level.TooDeep()) {
        return false;
    }
    const int32_t kind = compiler.CurrentKind();
    if ((kind >= token::kIf && kind <= token::kContinue) || kind == token::kOpenBrace) {
        return ParseKeywordStatement(compiler, kind);
    }
    // One token of lookahead tells "name:" from an expression that starts with a name.
    if (kind == token::kIdentifier && compiler.KindAfterCurrent() == token::kColon) {
        return ParseLabelled(compiler);
    }
    return ParseExpressionStatement(compiler);
}

CompiledScript CompileScript(ScriptBuild& build, std::vector<ScriptToken>& tokens) {
    ScriptCompiler compiler(build, tokens);
    // The header is zeroed with the magic at its front; its length and variable-count fields are
    // filled by WriteHeaderFields.
    compiler.code.assign(kImageHeaderSize, 0);
    std::copy(kImageMagic.begin(), kImageMagic.end(), compiler.code.begin());

    while (!compiler.AtEnd()) {
        ParseStatement(compiler);
    }
    compiler.code.push_back(opcode::kHalt);
    ResolveLabels(compiler);
    // An oversized image is still returned in full; the error is counted in the build and reported
    // at the end token's position.
    if (compiler.code.size() > kMaxImageSize) {
        compiler.ReportAt(compiler.Current().position,
                          "code too large: the image exceeds %zu bytes", kMaxImageSize);
    }
    WriteHeaderFields(compiler);

    CompiledScript result;
    result.variableNames.resize(compiler.variables.size());
    // The table maps each name to its index; inverting it gives the names in index order for the
    // listing.
    for (const auto& [name, index] : compiler.variables) {
        result.variableNames[static_cast<size_t>(index)] = name;
    }
    result.image = std::move(compiler.code);
    result.labels = std::move(compiler.labels);
    result.compilerLabels = std::move(compiler.compilerLabels);
    result.variables = std::move(compiler.variables);
    return result;
}

} // namespace kestrova
