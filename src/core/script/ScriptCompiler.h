// The state of one compilation, shared by the expression parser (ScriptExpression) and the
// statement parser and driver (ScriptStatement): the token cursor, the variable and label tables,
// the loop stack and the code being built.
#pragma once

#include "platform/StackHeadroom.h"
#include "script/ScriptBuild.h"
#include "script/ScriptLexer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

struct LabelRecord {
    int32_t address = -1;              // -1 while not defined
    std::vector<int32_t> references;   // addresses of the 16-bit jump operands to fill in
    size_t firstReferencePosition = 0; // source offset of the first jump to it, for messages
};

// Looked up by a name's text without making a string of it.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

// Hashed, because every identifier and every construct looks a name up. Where the byte-wise
// order of names shows (undefined-label messages, the name a listing gives an address), it is
// applied there.
using LabelTable = std::unordered_map<std::string, LabelRecord, NameHash, std::equal_to<>>;
using VariableTable = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

using NodeId = int32_t;
constexpr NodeId kNoNode = -1;

// One node of an expression tree. Nodes live in the compiler's arena from the parse of one
// expression list to its code generation, and refer to each other by index.
struct ScriptNode {
    size_t token = 0; // index into the token sequence; the parser may rewrite that token
    NodeId left = kNoNode;
    NodeId right = kNoNode;
    // A call's arguments in order: the first, then each one's next.
    NodeId firstArgument = kNoNode;
    NodeId nextArgument = kNoNode;
};

// Operands wider than 16 bits cannot be written into an image; beyond these the build fails.
constexpr size_t kMaxImageSize = 65536; // the last byte still has a 16-bit address
constexpr int32_t kMaxVariables = 65535;

// Deep nesting (parentheses, prefix operators, blocks, nested statements) is refused only when
// the recursive-descent parser would run out of stack; this much of it stays free for reporting.
constexpr size_t kParserStackReserve = 256 * 1024;
// Nesting up to this depth never comes near the end of any thread's stack, so it is not measured.
constexpr int kUnmeasuredNesting = 64;

struct ScriptCompiler {
    ScriptCompiler(ScriptBuild& build, std::vector<ScriptToken>& tokens);

    ScriptBuild& build;
    std::vector<ScriptToken>& tokens;
    size_t cursor = 0;
    std::vector<int32_t> loopStack;
    int32_t constructCounter = 0;
    LabelTable labels; // the labels written in the text
    // The labels of if, while, do and for statements, named "@_" and their number, by number.
    std::vector<LabelRecord> compilerLabels;
    int32_t variableCount = 0;
    VariableTable variables;
    std::vector<uint8_t> code;
    std::vector<std::string> variableNames;

    std::vector<ScriptNode> nodes;
    int nesting = 0;
    std::optional<StackHeadroom> stack; // measured once the nesting gets deep
    bool abandoned = false; // set by the nesting limit: the rest of the text is not compiled

    ScriptToken& Current() { return tokens[cursor]; }
    int32_t CurrentKind() const { return tokens[cursor].kind; }
    int32_t KindAfterCurrent() const;
    bool AtEnd() const { return tokens[cursor].kind == token::kEnd; }
    // Consumes the current token; the end token is never passed.
    void Advance();

    // Every diagnostic of the parser and the code generator goes through here.
    void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportAt(size_t position, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void DeclareVariable(std::string_view name);
    std::optional<int32_t> FindVariable(std::string_view name) const;
};

// Holds one nesting level for as long as it lives. When the stack is nearly used up it reports
// once, and the compilation skips to the end of the text.
class NestingLevel {
public:
    explicit NestingLevel(ScriptCompiler& compiler);
    ~NestingLevel() { --m_compiler.nesting; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool TooDeep() const { return m_tooDeep; }

private:
    ScriptCompiler& m_compiler;
    bool m_tooDeep = false;
};

// Little-endian operand writers.
void AppendU16(std::vector<uint8_t>& code, uint32_t value);
void AppendU32(std::vector<uint8_t>& code, uint32_t value);

} // namespace kestrova
