// The first two steps of a script build: comment removal and tokenization.
#pragma once

#include "script/ScriptBuild.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// Token kind codes. The parser rewrites some of them in place (assignment targets, prefix
// operators, built-in calls), and messages name an operator by looking its code up again.
namespace token {
constexpr int32_t kEnd = 0;
constexpr int32_t kReal = 1;
constexpr int32_t kInteger = 2;
constexpr int32_t kIdentifier = 3;
constexpr int32_t kTarget = 4; // identifier used as an assignment target
constexpr int32_t kOpenParen = 7;
constexpr int32_t kCloseParen = 8;
constexpr int32_t kComma = 9;
constexpr int32_t kSemicolon = 10;
constexpr int32_t kOpenBrace = 11;
constexpr int32_t kCloseBrace = 12;
constexpr int32_t kColon = 13;
// ORDER ScriptLexer.cpp kKeywords
constexpr int32_t kIf = 14;
constexpr int32_t kElse = 15;
constexpr int32_t kDo = 16;
constexpr int32_t kFor = 17;
constexpr int32_t kWhile = 18;
constexpr int32_t kGoto = 19;
constexpr int32_t kBreak = 20;
constexpr int32_t kContinue = 21;

// Operators; ORDER ScriptLexer.cpp kOperators (codes), Opcodes.h (opcode = base + offset).
constexpr int32_t kPostIncrement = 0x1001;
constexpr int32_t kPostDecrement = 0x1002;
constexpr int32_t kPreIncrement = 0x1003;
constexpr int32_t kPreDecrement = 0x1004;
constexpr int32_t kUnaryPlus = 0x1005;
constexpr int32_t kUnaryMinus = 0x1006;
constexpr int32_t kLogicalNot = 0x1007;
constexpr int32_t kBitNot = 0x1008;
constexpr int32_t kMultiply = 0x1009;
constexpr int32_t kDivide = 0x100A;
constexpr int32_t kRemainder = 0x100B;
constexpr int32_t kAdd = 0x100C;
constexpr int32_t kSubtract = 0x100D;
constexpr int32_t kShiftLeft = 0x100E;
constexpr int32_t kShiftRight = 0x100F;
constexpr int32_t kLess = 0x1010;
constexpr int32_t kGreater = 0x1011;
constexpr int32_t kLessEqual = 0x1012;
constexpr int32_t kGreaterEqual = 0x1013;
constexpr int32_t kEqual = 0x1014;
constexpr int32_t kNotEqual = 0x1015;
constexpr int32_t kBitAnd = 0x1016;
constexpr int32_t kBitXor = 0x1017;
constexpr int32_t kBitOr = 0x1018;
constexpr int32_t kLogicalAnd = 0x1019;
constexpr int32_t kLogicalOr = 0x101A;
constexpr int32_t kAssign = 0x1101;
constexpr int32_t kAssignShiftRight = 0x110B;

// Calls of built-in functions (set by the parser).
constexpr int32_t kBuiltinFirst = 0x2001;
constexpr int32_t kBuiltinLast = 0x201C;
} // namespace token

struct ScriptToken {
    size_t position = 0; // first character; for the end token, the terminating NUL
    int32_t kind = token::kEnd;
    int32_t integerValue = 0; // also a built-in call's number of arguments
    double realValue = 0.0;
    // The name of an identifier (at most its first 255 characters), else empty. It points into
    // the build's source, so tokens live no longer than their build.
    std::string_view text;
};

// Blanks every comment in place; CR and LF inside block comments stay so lines do not move.
void StripComments(ScriptBuild& build);

// The tokens of the (comment-free) source, always ending with exactly one end token.
std::vector<ScriptToken> Tokenize(ScriptBuild& build);

// Text of the first operator row with this code, or empty.
std::string_view OperatorText(int32_t code);

// Longest significant part of a name; the rest is read and dropped.
constexpr size_t kMaxNameLength = 255;

} // namespace kestrova
