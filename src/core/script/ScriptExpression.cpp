/*
 * Parses comma-separated expression lists into a node tree and turns each tree into stack-machine
 * code. ExpressionParser is recursive descent; each deep step holds a NestingLevel. While parsing
 * it rewrites tokens in place: prefix operators, assignment targets and builtin calls. When
 * CodeGenerator walks the tree without recursion, each token's kind already says what to emit.
 * Increments of postfix operators are held back and emitted after their whole expression, or after
 * the call argument that contains them. The node arena is cleared at the start and end of every
 * list.
 */
#include "script/ScriptExpression.h"

#include "script/Opcodes.h"

#include <bit>
#include <cmath>

namespace kestrova {
namespace {

// Call token kinds run from token::kBuiltinFirst in row order. ORDER Opcodes.cpp kOpcodeTable.
constexpr BuiltinFunction kBuiltins[] = {
    {"clock", 0x2001, 0, 100}, {"rand", 0x2002, 0, 101},  {"sleep", 0x2003, 1, 110},
    {"int", 0x2004, 1, 111},   {"sin", 0x2005, 1, 112},   {"cos", 0x2006, 1, 113},
    {"tan", 0x2007, 1, 114},   {"asin", 0x2008, 1, 115},  {"acos", 0x2009, 1, 116},
    {"atan", 0x200A, 1, 117},  {"sinh", 0x200B, 1, 118},  {"cosh", 0x200C, 1, 119},
    {"tanh", 0x200D, 1, 120},  {"fabs", 0x200E, 1, 121},  {"floor", 0x200F, 1, 122},
    {"ceil", 0x2010, 1, 123},  {"sqrt", 0x2011, 1, 124},  {"exp", 0x2012, 1, 125},
    {"log", 0x2013, 1, 126},   {"log10", 0x2014, 1, 127}, {"getv", 0x2015, 2, 150},
    {"atan2", 0x2016, 2, 152}, {"pow", 0x2017, 2, 153},   {"min", 0x2018, 2, 154},
    {"max", 0x2019, 2, 155},   {"setv", 0x201A, 3, 170},  {"getrv", 0x201B, 3, 171},
    {"setrv", 0x201C, 4, 190},
};
// The table must have exactly one row per call token kind, or that indexing would pick wrong rows.
static_assert(std::size(kBuiltins) == token::kBuiltinLast - token::kBuiltinFirst + 1);

// Levels 2 ("||") to 11 ("*" "/" "%") of the grammar, numbered here 0 (loosest) to 9; all
// left-associative. -1 for a token that is no binary operator.
constexpr int kTightestBinaryLevel = 9;

// Example: in "a || b + c", "||" is level 0 and "+" level 8, so "+" binds first.
int BinaryLevelOf(int32_t kind) {
    switch (kind) {
    case token::kLogicalOr:
        return 0;
    case token::kLogicalAnd:
        return 1;
    case token::kBitOr:
        return 2;
    case token::kBitXor:
        return 3;
    case token::kBitAnd:
        return 4;
    case token::kEqual:
    case token::kNotEqual:
        return 5;
    case token::kLess:
    case token::kGreater:
    case token::kLessEqual:
    case token::kGreaterEqual:
        return 6;
    case token::kShiftLeft:
    case token::kShiftRight:
        return 7;
    case token::kAdd:
    case token::kSubtract:
        return 8;
    case token::kMultiply:
    case token::kDivide:
    case token::kRemainder:
        return 9;
    default:
        return -1;
    }
}

bool IsAssignmentOperator(int32_t kind) {
    // Relies on the assignment kinds running contiguously from plain assignment to the right-shift
    // assignment; EmitNode maps them onto opcodes by the same offset.
    return kind >= token::kAssign && kind <= token::kAssignShiftRight;
}

// The code an operator takes in prefix position; 0 for tokens that are no prefix operator.
int32_t PrefixCode(int32_t kind) {
    // "++" and "--" arrive with their postfix kinds, and "+" and "-" with their binary kinds; in
    // prefix position they are given their prefix codes here.
    switch (kind) {
    case token::kPostIncrement:
        return token::kPreIncrement;
    case token::kPostDecrement:
        return token::kPreDecrement;
    case token::kAdd:
        return token::kUnaryPlus;
    case token::kSubtract:
        return token::kUnaryMinus;
    case token::kBitNot:
    case token::kLogicalNot:
        return kind;
    default:
        return 0;
    }
}

// For "%.*s": names point into the source and are not NUL-terminated.
int NameLength(const ScriptToken& t) {
    return static_cast<int>(t.text.size());
}

// For "%s": every operator text is a literal, so it is NUL-terminated.
const char* OperatorName(int32_t code) {
    // A code without text yields an empty literal, so "%s" still gets a valid string.
    const std::string_view text = OperatorText(code);
    return text.empty() ? "" : text.data();
}

class ExpressionParser {
public:
    explicit ExpressionParser(ScriptCompiler& compiler) : m_c(compiler) {}

    NodeId ParseAssignment();

private:
    NodeId ParseBinary(int lowest);
    NodeId ParseUnary();
    NodeId ParsePostfix();
    NodeId ParsePrimary();
    NodeId ParseCall(size_t nameToken);
    NodeId ParseParenthesized();

    NodeId MakeNode(size_t tokenIndex, NodeId left, NodeId right);
    int32_t KindOfNode(NodeId node) const { return m_c.tokens[m_c.nodes[node].token].kind; }

    ScriptCompiler& m_c;
};

NodeId ExpressionParser::MakeNode(size_t tokenIndex, NodeId left, NodeId right) {
    // Nodes are referred to by index, which stays valid when the arena reallocates.
    m_c.nodes.push_back({tokenIndex, left, right, kNoNode, kNoNode});
    return static_cast<NodeId>(m_c.nodes.size() - 1);
}

// assignment -> binary(2) { assignop binary(2) }
NodeId ExpressionParser::ParseAssignment() {
    // This level also bounds the recursion through parentheses and call arguments, which both come
    // back here.
    const NestingLevel level(m_c);
    if (level.TooDeep()) {
        return kNoNode;
    }
    const NodeId first = ParseBinary(0);
    if (first == kNoNode) {
        return kNoNode;
    }
    NodeId tree = first;
    while (IsAssignmentOperator(m_c.CurrentKind())) {
        const size_t operatorToken = m_c.cursor;
        const int32_t code = m_c.CurrentKind();
        m_c.Advance();
        const NodeId right = ParseBinary(0);
        if (right == kNoNode) {
            // A missing right operand is reported but the tree is kept, and the target check below
            // still runs.
            m_c.Report("syntax error : '%s'", OperatorName(code));
        } else {
            tree = MakeNode(operatorToken, tree, right);
        }
        // Always the first operand: in a = b = c it has become a target, so the chain fails.
        ScriptToken& target = m_c.tokens[m_c.nodes[first].token];
        if (target.kind == token::kIdentifier) {
            // Becoming a target makes EmitNode push a reference instead of a value. Declaring it
            // here is the only way a variable comes into being, so a name that is only read is
            // reported as undeclared at generation.
            target.kind = token::kTarget;
            m_c.DeclareVariable(target.text);
        } else {
            m_c.Report("'%s' : left operand must be l-value", OperatorName(code));
        }
    }
    return tree;
}

// binary(n) -> unary { operator(m) binary(m + 1) } with n <= m, levels 2 ("||") ... 11 ("*")
// One loop for all ten levels instead of one function each, with the same result: once an
// operator of level m has been taken, only operators of level m or looser may follow here, even
// when its right operand was missing (then "a + * b" leaves the "*" to the enclosing list).
NodeId ExpressionParser::ParseBinary(int lowest) {
    // Trace of "a - b - c" with lowest 0: tree is a; "-" is level 8; ParseBinary(9) takes b and
    // stops at the second "-" (8 < 9); tree becomes (a - b). The second "-" is still within 0..8,
    // so the tree becomes ((a - b) - c), which is left-associative.
    NodeId tree = ParseUnary();
    if (tree == kNoNode) {
        return kNoNode;
    }
    int highest = kTightestBinaryLevel;
    for (;;) {
        const int level = BinaryLevelOf(m_c.CurrentKind());
        // -1 for a non-operator is always below lowest, which is never negative, so any other
        // token ends the loop.
        if (level < lowest || level > highest) {
            return tree;
        }
        const size_t operatorToken = m_c.cursor;
        const int32_t code = m_c.CurrentKind();
        m_c.Advance();
        const NodeId right = ParseBinary(level + 1);
        highest = level;
        if (right == kNoNode) {
            m_c.Report("syntax error : '%s'", OperatorName(code));
            // The left tree stays as it was and the loop looks for another operator at this level
            // or looser.
            continue;
        }
        tree = MakeNode(operatorToken, tree, right);
    }
}

// unary -> postfix | ('++' | '--' | '+' | '-' | '~' | '!') unary
NodeId ExpressionParser::ParseUnary() {
    // A primary never starts with an operator token, so a prefix operator is tried only after the
    // postfix parse has failed.
    if (const NodeId postfix = ParsePostfix(); postfix != kNoNode) {
        return postfix;
    }
    const int32_t code = PrefixCode(m_c.CurrentKind());
    if (code == 0) {
        return kNoNode;
    }
    const NestingLevel level(m_c);
    if (level.TooDeep()) {
        return kNoNode;
    }
    const size_t operatorToken = m_c.cursor;
    // The token itself is rewritten, so generation sees the prefix code; "-x" becomes a unary
    // minus.
    m_c.Current().kind = code;
    m_c.Advance();
    const NodeId operand = ParseUnary();
    const bool steps = code == token::kPreIncrement || code == token::kPreDecrement;
    // Only a bare identifier can be stepped. "++(a)" passes, because the parentheses return the
    // inner node itself; "++a++" is reported, because its operand is a postfix node.
    if (steps && (operand == kNoNode || KindOfNode(operand) != token::kIdentifier)) {
        m_c.Report("'%s' : right operand must be l-value", OperatorName(code));
    }
    // Nothing is reported here for a missing operand of other prefix operators; the caller that
    // needed an operand reports it.
    if (operand == kNoNode) {
        return kNoNode;
    }
    return MakeNode(operatorToken, kNoNode, operand);
}

// postfix -> primary { '++' | '--' }
NodeId ExpressionParser::ParsePostfix() {
    NodeId operand = ParsePrimary();
    if (operand == kNoNode) {
        return kNoNode;
    }
    while (m_c.CurrentKind() == token::kPostIncrement ||
           m_c.CurrentKind() == token::kPostDecrement) {
        const size_t operatorToken = m_c.cursor;
        const int32_t code = m_c.CurrentKind();
        m_c.Advance();
        // The step node is built even for a non-l-value; EmitStep later skips operands that are
        // not identifiers.
        if (KindOfNode(operand) != token::kIdentifier) {
            m_c.Report("'%s' : left operand must be l-value", OperatorName(code));
        }
        operand = MakeNode(operatorToken, operand, kNoNode);
    }
    return operand;
}

// primary -> constant | identifier | call | '(' assignment ')'
NodeId ExpressionParser::ParsePrimary() {
    const size_t tokenIndex = m_c.cursor;
    switch (m_c.CurrentKind()) {
    case token::kInteger:
    case token::kReal:
        m_c.Advance();
        return MakeNode(tokenIndex, kNoNode, kNoNode);
    case token::kIdentifier:
        m_c.Advance();
        // An identifier directly followed by "(" is a call; its name is looked up among the
        // builtins only.
        if (m_c.CurrentKind() == token::kOpenParen) {
            return ParseCall(tokenIndex);
        }
        return MakeNode(tokenIndex, kNoNode, kNoNode);
    case token::kOpenParen:
        return ParseParenthesized();
    default:
        return kNoNode;
    }
}

// call -> identifier '(' [assignment { ',' assignment }] ')'
NodeId ExpressionParser::ParseCall(size_t nameToken) {
    m_c.Advance();
    ScriptToken& name = m_c.tokens[nameToken];
    const BuiltinFunction* builtin = FindBuiltin(name.text);
    if (builtin != nullptr) {
        // The name token now carries the builtin's kind, which EmitNode uses to pick the opcode,
        // and its argument count.
        name.kind = builtin->code;
        name.integerValue = builtin->argumentCount;
    } else {
        m_c.Report("'%.*s' : function not found", NameLength(name), name.text.data());
        // An unknown function becomes kEnd; its arguments are still parsed, checked and generated.
        name.kind = token::kEnd;
        name.integerValue = 0;
    }

    const NodeId call = MakeNode(nameToken, kNoNode, kNoNode);
    int32_t count = 0;
    NodeId last = kNoNode;
    const auto append = [&](NodeId argument) {
        (last == kNoNode ? m_c.nodes[call].firstArgument : m_c.nodes[last].nextArgument) = argument;
        last = argument;
        ++count;
    };
    // An empty argument list, as in "clock()", leaves firstArgument empty and count 0.
    if (const NodeId first = ParseAssignment(); first != kNoNode) {
        append(first);
        while (m_c.CurrentKind() == token::kComma) {
            m_c.Advance();
            if (const NodeId next = ParseAssignment(); next != kNoNode) {
                append(next);
            } else {
                m_c.Report("syntax error : ','");
            }
        }
    }
    if (m_c.CurrentKind() == token::kCloseParen) {
        m_c.Advance();
    } else {
        m_c.Report("syntax error : function call missing ')'");
    }
    // Counted only for known functions; "sin(1, 2)" counts 2 against the 1 the table allows.
    if (builtin != nullptr && count != builtin->argumentCount) {
        m_c.Report("'%.*s' : function does not take %d arguments", NameLength(name),
                   name.text.data(), count);
    }
    return call;
}

// parenthesized -> '(' assignment ')'; the result is the inner expression itself
NodeId ExpressionParser::ParseParenthesized() {
    m_c.Advance();
    const NodeId inner = ParseAssignment();
    if (inner == kNoNode) {
        m_c.Report("syntax error : ')'");
    }
    if (m_c.CurrentKind() == token::kCloseParen) {
        m_c.Advance();
        return inner;
    }
    m_c.Report("syntax error : missing ')'");
    // Without ")" the inner tree is dropped even when it parsed.
    return kNoNode;
}

// Halfway between the largest float and 2^128: from here on the nearest float is infinity.
constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;

uint32_t NearestFloatBits(double value) {
    // At or beyond the threshold the bits of a signed infinity are produced directly, so 1e39
    // gives 0x7F800000. Below it the cast rounds to the nearest float.
    if (std::fabs(value) >= kFloatOverflow) {
        return std::bit_cast<uint32_t>(std::copysign(HUGE_VALF, static_cast<float>(value)));
    }
    return std::bit_cast<uint32_t>(static_cast<float>(value));
}

void EmitInteger(int32_t value, std::vector<uint8_t>& out) {
    // The shortest push is chosen: 0 takes one byte, 100 takes 2, 1000 takes 3 (14 E8 03) and
    // 100000 takes 5.
    if (value == 0) {
        out.push_back(opcode::kPushZero);
    } else if (value >= -128 && value <= 127) {
        out.push_back(opcode::kPushInt8);
        out.push_back(static_cast<uint8_t>(value));
    } else if (value >= -32768 && value <= 32767) {
        out.push_back(opcode::kPushInt16);
        // The cast keeps the two's complement pattern: -200 becomes 0xFF38 and is written as 38
        // FF.
        AppendU16(out, static_cast<uint16_t>(value));
    } else {
        out.push_back(opcode::kPushInt32);
        AppendU32(out, static_cast<uint32_t>(value));
    }
}

class CodeGenerator {
public:
    explicit CodeGenerator(ScriptCompiler& compiler) : m_c(compiler) { m_frames.reserve(32); }

    // Children before their node, arguments in order, each argument's own increments after it;
    // the increments of postfix operators elsewhere go to deferred. Iterative, so a long chain
    // such as a + a + ... + a cannot exhaust the stack.
    void Generate(NodeId root, std::vector<uint8_t>& main, std::vector<uint8_t>& deferred);

private:
    struct Frame {
        NodeId node;
        int stage;
        NodeId nextArgument;
        // The argument whose frame owns the buffer flushes it right after that argument's code.
        int deferredOwner; // frame whose argument collects the increments; -1: the caller's
    };

    void Push(NodeId node, int deferredOwner);
    std::vector<uint8_t>& DeferredOf(int owner, std::vector<uint8_t>& callers) {
        return owner < 0 ? callers : m_argumentDeferred[static_cast<size_t>(owner)];
    }
    void EmitStep(int32_t code, NodeId operand, std::vector<uint8_t>& out);
    void EmitNode(const ScriptNode& node, std::vector<uint8_t>& out);

    ScriptCompiler& m_c;
    // Kept from one expression of a list to the next.
    std::vector<Frame> m_frames;
    std::vector<std::vector<uint8_t>> m_argumentDeferred; // by frame index, used by calls
};

void CodeGenerator::Push(NodeId node, int deferredOwner) {
    // A frame starts at stage 0 with its first argument queued.
    m_frames.push_back({node, 0, m_c.nodes[node].firstArgument, deferredOwner});
    // One deferred buffer per frame depth. The vector only grows, so the buffer at a given depth
    // is reused by later frames at that depth.
    if (m_argumentDeferred.size() < m_frames.size()) {
        m_argumentDeferred.resize(m_frames.size());
    }
}

void CodeGenerator::Generate(NodeId root, std::vector<uint8_t>& main,
                             std::vector<uint8_t>& deferred) {
    m_frames.clear();
    Push(root, -1);
    while (!m_frames.empty()) {
        const int top = static_cast<int>(m_frames.size()) - 1;
        // Push may reallocate m_frames and invalidate this reference. Each case therefore reads
        // and writes the frame first and calls Push last.
        Frame& frame = m_frames[static_cast<size_t>(top)];
        const ScriptNode& node = m_c.nodes[frame.node];
        const int32_t code = m_c.tokens[node.token].kind;
        const int owner = frame.deferredOwner;
        // Stages: 0 emits a prefix step into main or a postfix step into its owner's buffer, then
        // pushes the left child. 1 pushes the right child. 2 flushes the previous argument's
        // increments and pushes the next argument. 3 emits the node and pops it.
        switch (frame.stage++) {
        case 0:
            if (code == token::kPreIncrement || code == token::kPreDecrement) {
                EmitStep(code, node.right, main);
            } else if (code == token::kPostIncrement || code == token::kPostDecrement) {
                // In "f(a++, b)" the owner is the call's frame, so a's increment is emitted after
                // a's value and before b. In "x = a++ + 1" the owner is -1, so it goes to the
                // caller's buffer and follows the whole expression.
                EmitStep(code, node.left, DeferredOf(owner, deferred));
            }
            if (node.left != kNoNode) {
                Push(node.left, owner);
            }
            break;
        case 1:
            if (node.right != kNoNode) {
                Push(node.right, owner);
            }
            break;
        case 2: {
            // For nodes without arguments the buffer is empty and this only leads on to stage 3.
            // After a call's last argument it flushes the final increments, so the call's opcode
            // follows them.
            std::vector<uint8_t>& finished = m_argumentDeferred[static_cast<size_t>(top)];
            main.insert(main.end(), finished.begin(), finished.end());
            finished.clear();
            if (frame.nextArgument != kNoNode) {
                const NodeId argument = frame.nextArgument;
                // Setting the stage back to 2 brings the frame here again after the argument, to
                // flush that argument's increments before the next one.
                frame.stage = 2;
                frame.nextArgument = m_c.nodes[argument].nextArgument;
                Push(argument, top);
            }
            break;
        }
        default:
            // Both children and all arguments are done, so the node's own opcode comes last, in
            // postfix order.
            EmitNode(node, main);
            m_frames.pop_back();
            break;
        }
    }
}

void CodeGenerator::EmitStep(int32_t code, NodeId operand, std::vector<uint8_t>& out) {
    if (operand == kNoNode) {
        return;
    }
    const ScriptToken& variable = m_c.tokens[m_c.nodes[operand].token];
    // A non-identifier operand has already been reported by the parser and gets no step.
    if (variable.kind != token::kIdentifier) {
        return;
    }
    // An undeclared operand is reported when its own value is generated.
    if (const std::optional<int32_t> index = m_c.FindVariable(variable.text)) {
        const bool up = code == token::kPreIncrement || code == token::kPostIncrement;
        out.push_back(up ? opcode::kIncrement : opcode::kDecrement);
        AppendU16(out, static_cast<uint32_t>(*index));
    }
}

void CodeGenerator::EmitNode(const ScriptNode& node, std::vector<uint8_t>& out) {
    const ScriptToken& t = m_c.tokens[node.token];
    if (t.kind == token::kInteger) {
        EmitInteger(t.integerValue, out);
    } else if (t.kind == token::kReal) {
        out.push_back(opcode::kPushFloat);
        AppendU32(out, NearestFloatBits(t.realValue));
    } else if (t.kind == token::kIdentifier || t.kind == token::kTarget) {
        const std::optional<int32_t> index = m_c.FindVariable(t.text);
        if (!index) {
            m_c.ReportAt(t.position, "'%.*s' : undeclared identifier", NameLength(t),
                         t.text.data());
            return;
        }
        // A target pushes its reference for the assignment to store into; a plain identifier
        // pushes its value.
        out.push_back(t.kind == token::kTarget ? opcode::kPushReference : opcode::kPushVariable);
        AppendU16(out, static_cast<uint32_t>(*index));
    } else if (t.kind >= token::kUnaryPlus && t.kind <= token::kLogicalOr) {
        // Relies on the operator kinds from unary plus to "||" running in the same order as the
        // opcodes from kPlus, so the opcode is found by offset alone. Example: the fourth such
        // kind gives opcode 46.
        out.push_back(static_cast<uint8_t>(opcode::kPlus + (t.kind - token::kUnaryPlus)));
    } else if (IsAssignmentOperator(t.kind)) {
        out.push_back(static_cast<uint8_t>(opcode::kAssign + (t.kind - token::kAssign)));
    } else if (t.kind >= token::kBuiltinFirst && t.kind <= token::kBuiltinLast) {
        // The opcode comes from the table row matching the call's kind.
        out.push_back(kBuiltins[t.kind - token::kBuiltinFirst].opcode);
    }
    // Steps were emitted before; a call of an unknown function has been reported.
}

} // namespace

const BuiltinFunction* FindBuiltin(std::string_view name) {
    for (const BuiltinFunction& builtin : kBuiltins) {
        // An exact, case-sensitive comparison against each row in turn; the first match is
        // returned.
        if (builtin.name == name) {
            return &builtin;
        }
    }
    return nullptr;
}

// list -> [assignment { ',' assignment }] terminator
int ParseExpressionList(ScriptCompiler& compiler, int32_t terminator,
                        std::vector<uint8_t>& output) {
    // Nodes from the previous list are no longer referred to, so the arena starts empty and node
    // indices start at 0.
    compiler.nodes.clear();
    ExpressionParser parser(compiler);
    std::vector<NodeId> roots;
    if (const NodeId first = parser.ParseAssignment(); first != kNoNode) {
        roots.push_back(first);
        while (compiler.CurrentKind() == token::kComma) {
            compiler.Advance();
            if (const NodeId next = parser.ParseAssignment(); next != kNoNode) {
                roots.push_back(next);
            } else {
                compiler.Report("syntax error : ','");
            }
        }
    }
    if (compiler.CurrentKind() != terminator) {
        // A missing terminator discards the whole list: -1 is returned and nothing is written to
        // output.
        compiler.Report("syntax error : missing '%c'", terminator == token::kSemicolon ? ';' : ')');
        compiler.nodes.clear();
        return -1;
    }
    // Everything of the list is parsed (and its targets declared) before any code is made.
    CodeGenerator generator(compiler);
    std::vector<uint8_t> deferred;
    for (const NodeId root : roots) {
        // Each expression's postfix increments follow its own code and come before the next
        // expression. For "a++, b": push a, increment a, push b.
        deferred.clear();
        generator.Generate(root, output, deferred);
        output.insert(output.end(), deferred.begin(), deferred.end());
    }
    compiler.nodes.clear();
    // The number of expressions generated, which is 0 for an empty list that is only its
    // terminator.
    return static_cast<int>(roots.size());
}

} // namespace kestrova
