#include "script/ScriptExpression.h"

#include "ScriptTestSupport.h"
#include "script/ImageCheck.h"
#include "script/Opcodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// code is space-separated lowercase hex, as CodeHex prints it.
struct CodeCase {
    const char* name;
    std::string source;
    std::string code; // after the header, HALT included
};

class ExpressionCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ExpressionCodeTest, GeneratesCode) {
    const CodeCase& c = GetParam();
    const test::CompileResult result = test::Compile(c.source);
    // A valid case must produce no messages at all, not just no errors.
    EXPECT_EQ(result.Messages(), std::vector<std::string>{});
    EXPECT_EQ(result.CodeHex(), c.code);
    // Generated code must also satisfy the image checker, so the expected hex cannot hold an image
    // the checker would refuse.
    const ImageCheck check = CheckImage(result.compiled.image);
    EXPECT_TRUE(check.ok) << check.problem;
}

// pushWidths and byteAndWordLimits show the operand size follows the value's signed range. 0 needs
// no operand byte, 127 fits one, 128 and 32767 take two, and 32768 takes four. A real always takes
// four bytes rounded to single precision, and 1e39 becomes infinity. constantAlone shows a
// statement without a target still evaluates and discards its value.
INSTANTIATE_TEST_SUITE_P(
    Constants, ExpressionCodeTest,
    ::testing::Values(CodeCase{"assignOne", "x = 1;", "11 00 00 0d 01 1e 0b ff"},
                      CodeCase{"pushWidths", "x = 200; x = 40000; x = 0; x = 0.5;",
                               "11 00 00 0e c8 00 1e 0b 11 00 00 0f 40 9c 00 00 1e 0b "
                               "11 00 00 0c 1e 0b 11 00 00 10 00 00 00 3f 1e 0b ff"},
                      CodeCase{"byteAndWordLimits", "x = 127; x = 128; x = 32767; x = 32768;",
                               "11 00 00 0d 7f 1e 0b 11 00 00 0e 80 00 1e 0b "
                               "11 00 00 0e ff 7f 1e 0b 11 00 00 0f 00 80 00 00 1e 0b ff"},
                      CodeCase{"objectNameIsItsIndex", "x = _bv;", "11 00 00 0d 08 1e 0b ff"},
                      CodeCase{"realRoundsToFloat", "x = 1.5e0; x = 0.1;",
                               "11 00 00 10 00 00 c0 3f 1e 0b 11 00 00 10 cd cc cc 3d 1e 0b ff"},
                      CodeCase{"realBeyondFloatIsInfinity", "x = 1e39;",
                               "11 00 00 10 00 00 80 7f 1e 0b ff"},
                      CodeCase{"constantAlone", "7;", "0d 07 0b ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// variablesInDeclarationOrder shows x, assigned first, is numbered 00 and y 01.
// targetIsDeclaredBeforeTheRightSide compiles "x = x + 1" without an undeclared error. In
// everyLevelTighterToTheRight, each operator binds tighter than the one to its left, so all 11
// constants are pushed before the 10 operators, which come out in reverse. In
// remainingComparisons, the relational operators group left to right: "2 > 3" then ">= 4".
// Meanwhile ">>" and "-" bind tighter and "!=" looser. assignmentValueIsUsable shows a
// parenthesized assignment leaves its value for the sum.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionCodeTest,
    ::testing::Values(
        CodeCase{"variablesInDeclarationOrder", "x = 3; y = x + 1;",
                 "11 00 00 0d 03 1e 0b 11 01 00 12 00 00 0d 01 32 1e 0b ff"},
        CodeCase{"targetIsDeclaredBeforeTheRightSide", "x = x + 1;",
                 "11 00 00 12 00 00 0d 01 32 1e 0b ff"},
        CodeCase{"minusMinusTwo", "x = 3 - -2;", "11 00 00 0d 03 0d 02 2c 33 1e 0b ff"},
        CodeCase{"unaryOperators", "x = !1 + ~2 + +3;",
                 "11 00 00 0d 01 2d 0d 02 2e 32 0d 03 2b 32 1e 0b ff"},
        CodeCase{"multiplicativeLeftToRight", "x = 1 * 2 / 3 % 4;",
                 "11 00 00 0d 01 0d 02 2f 0d 03 30 0d 04 31 1e 0b ff"},
        CodeCase{"everyLevelTighterToTheRight",
                 "x = 1 || 2 && 3 | 4 ^ 5 & 6 == 7 < 8 << 9 + 10 * 11;",
                 "11 00 00 0d 01 0d 02 0d 03 0d 04 0d 05 0d 06 0d 07 0d 08 0d 09 0d 0a 0d 0b "
                 "2f 32 34 36 3a 3c 3d 3e 3f 40 1e 0b ff"},
        CodeCase{"remainingComparisons", "x = 1 != 2 > 3 >= 4 <= 5 >> 6 - 7;",
                 "11 00 00 0d 01 0d 02 0d 03 37 0d 04 39 0d 05 0d 06 0d 07 33 35 38 3b 1e 0b ff"},
        CodeCase{"parenthesesGroup", "x = (1 + 2) * 3;",
                 "11 00 00 0d 01 0d 02 32 0d 03 2f 1e 0b ff"},
        CodeCase{"compoundAssignments",
                 "x = 1; x += 1; x -= 1; x *= 1; x /= 1; x %= 1; x &= 1; x ^= 1; x |= 1; "
                 "x <<= 1; x >>= 1;",
                 "11 00 00 0d 01 1e 0b 11 00 00 0d 01 1f 0b 11 00 00 0d 01 20 0b "
                 "11 00 00 0d 01 21 0b 11 00 00 0d 01 22 0b 11 00 00 0d 01 23 0b "
                 "11 00 00 0d 01 24 0b 11 00 00 0d 01 25 0b 11 00 00 0d 01 26 0b "
                 "11 00 00 0d 01 27 0b 11 00 00 0d 01 28 0b ff"},
        CodeCase{"parenthesizedTarget", "(x) = 5;", "11 00 00 0d 05 1e 0b ff"},
        CodeCase{"assignmentValueIsUsable", "x = 1; y = (x = 2) + 1;",
                 "11 00 00 0d 01 1e 0b 11 01 00 11 00 00 0d 02 1e 0d 01 32 1e 0b ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// A prefix step is emitted before the operand is read. A postfix step is held back until its
// expression's code is done: after the whole statement, after its own argument but before the next
// one and the call, or after its own list entry.
INSTANTIATE_TEST_SUITE_P(
    Steps, ExpressionCodeTest,
    ::testing::Values(CodeCase{"postfixIncrementIsDeferred", "x = 1; x++;",
                               "11 00 00 0d 01 1e 0b 12 00 00 13 00 00 0b ff"},
                      CodeCase{"prefixIncrementComesFirst", "x = 1; ++x;",
                               "11 00 00 0d 01 1e 0b 13 00 00 12 00 00 0b ff"},
                      CodeCase{"decrements", "x = 1; x--; --x;",
                               "11 00 00 0d 01 1e 0b 12 00 00 14 00 00 0b 14 00 00 12 00 00 0b ff"},
                      CodeCase{"postfixAfterTheAssignment", "x = 1; y = x++;",
                               "11 00 00 0d 01 1e 0b 11 01 00 12 00 00 1e 13 00 00 0b ff"},
                      CodeCase{"parenthesizedOperand", "x = 1; (x)++;",
                               "11 00 00 0d 01 1e 0b 12 00 00 13 00 00 0b ff"},
                      CodeCase{"argumentStepsFollowTheirArgument", "x = 1; y = 2; z = max(x++, y);",
                               "11 00 00 0d 01 1e 0b 11 01 00 0d 02 1e 0b "
                               "11 02 00 12 00 00 13 00 00 12 01 00 9b 1e 0b ff"},
                      CodeCase{
                          "eachListEntryGetsItsOwnSteps", "x = 1; y = x++, x;",
                          "11 00 00 0d 01 1e 0b 11 01 00 12 00 00 1e 13 00 00 12 00 00 0b 0b ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each list entry is parsed before any code is generated. In wholeListIsParsedFirst, y is numbered
// 00 and x 01, and reading x before its assignment raises no error, unlike useBeforeAssignment.
// logicalOperatorsEvaluateBoth shows "&&" computes both operands and still applies the x++ step. A
// lone ';' compiles to just the HALT byte.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExpressionCodeTest,
    ::testing::Values(CodeCase{"twoExpressionsTwoPops", "x = 1, y = 2;",
                               "11 00 00 0d 01 1e 11 01 00 0d 02 1e 0b 0b ff"},
                      CodeCase{"wholeListIsParsedFirst", "y = x, x = 1;",
                               "11 00 00 12 01 00 1e 11 01 00 0d 01 1e 0b 0b ff"},
                      CodeCase{"clockAlone", "t = clock();", "11 00 00 64 1e 0b ff"},
                      CodeCase{"builtinNamesAreNotReserved", "sin = 1; y = sin(sin);",
                               "11 00 00 0d 01 1e 0b 11 01 00 12 00 00 70 1e 0b ff"},
                      CodeCase{"logicalOperatorsEvaluateBoth", "x = 0; y = x && x++;",
                               "11 00 00 0c 1e 0b 11 01 00 12 00 00 12 00 00 3f 1e 13 00 00 0b ff"},
                      CodeCase{"emptyStatement", ";", "ff"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BuiltinCase {
    const char* name;
    int arguments;
    uint8_t opcode;
};

// Builds one call per builtin with arguments 1, 2, ... and the code it must produce. The builtins
// range from clock and rand, which take none, up to setrv, which takes four.
TEST(BuiltinCallTest, EveryBuiltinEmitsItsOpcodeAfterItsArguments) {
    const BuiltinCase builtins[] = {
        {"clock", 0, 100}, {"rand", 0, 101},  {"sleep", 1, 110}, {"int", 1, 111},
        {"sin", 1, 112},   {"cos", 1, 113},   {"tan", 1, 114},   {"asin", 1, 115},
        {"acos", 1, 116},  {"atan", 1, 117},  {"sinh", 1, 118},  {"cosh", 1, 119},
        {"tanh", 1, 120},  {"fabs", 1, 121},  {"floor", 1, 122}, {"ceil", 1, 123},
        {"sqrt", 1, 124},  {"exp", 1, 125},   {"log", 1, 126},   {"log10", 1, 127},
        {"getv", 2, 150},  {"atan2", 2, 152}, {"pow", 2, 153},   {"min", 2, 154},
        {"max", 2, 155},   {"setv", 3, 170},  {"getrv", 3, 171}, {"setrv", 4, 190},
    };
    for (const BuiltinCase& b : builtins) {
        std::string source = std::string("r = ") + b.name + "(";
        // These three bytes begin every assignment to r, the first variable and so numbered 00.
        std::vector<uint8_t> code = {0x11, 0x00, 0x00};
        for (int i = 1; i <= b.arguments; ++i) {
            source += (i > 1 ? ", " : "") + std::to_string(i);
            // Each argument i is a small constant, pushed with the same one-byte form as in
            // assignOne.
            code.insert(code.end(), {0x0d, static_cast<uint8_t>(i)});
        }
        source += ");";
        // The call's opcode follows all of its arguments, then the same tail that ends assignOne.
        code.insert(code.end(), {b.opcode, 0x1e, 0x0b, 0xff});

        const test::CompileResult result = test::Compile(source);
        EXPECT_EQ(result.Messages(), std::vector<std::string>{}) << source;
        EXPECT_EQ(result.CodeHex(), test::Hex(code)) << source;

        // The machine's table must agree on what the call takes and leaves.
        const OpcodeInfo* info = FindOpcode(b.opcode);
        ASSERT_NE(info, nullptr) << b.name;
        EXPECT_EQ(info->pops, b.arguments) << b.name;
        EXPECT_EQ(info->pushes, 1) << b.name;
        const BuiltinFunction* builtin = FindBuiltin(b.name);
        ASSERT_NE(builtin, nullptr) << b.name;
        EXPECT_EQ(builtin->argumentCount, b.arguments);
    }
    // Lookup is exact and case-sensitive, with no trimming of spaces.
    EXPECT_EQ(FindBuiltin("Sin"), nullptr);
    EXPECT_EQ(FindBuiltin("sin "), nullptr);
}

struct ErrorCase {
    const char* name;
    std::string source;
    std::vector<std::string> messages;
};

class ExpressionErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrorTest, ReportsAndGoesOn) {
    const ErrorCase& c = GetParam();
    const test::CompileResult result = test::Compile(c.source);
    EXPECT_EQ(result.Messages(), c.messages);
    // Each message counts as exactly one error.
    EXPECT_EQ(result.errorCount, static_cast<int32_t>(c.messages.size()));
}

// chainedAssignment contrasts with assignmentValueIsUsable: an assignment leaves a value but is
// not itself an l-value. After a syntax error the compiler goes on, so some cases report twice.
// unclosedParenthesis also reports the '=' whose right side failed, and emptyArgument drops the
// empty argument and then finds max called with 1. Reading x before it is assigned is only an
// error across statements, not within one list.
INSTANTIATE_TEST_SUITE_P(
    Errors, ExpressionErrorTest,
    ::testing::Values(
        ErrorCase{"useBeforeAssignment", "y = x; x = 1;", {"'x' : undeclared identifier"}},
        ErrorCase{"chainedAssignment",
                  "b = 1; c = 2; a = b = c;",
                  {"'=' : left operand must be l-value"}},
        ErrorCase{"sumAsTarget",
                  "a = 1; b = 1; c = 2; a + b = c;",
                  {"'=' : left operand must be l-value"}},
        ErrorCase{"compoundOnConstant", "5 += 1;", {"'+=' : left operand must be l-value"}},
        ErrorCase{"callAsTarget", "sin(1) = 2;", {"'=' : left operand must be l-value"}},
        ErrorCase{"postfixOnConstant", "5++;", {"'++' : left operand must be l-value"}},
        ErrorCase{"postfixTwice", "x = 1; x++ --;", {"'--' : left operand must be l-value"}},
        ErrorCase{"prefixOnConstant", "++5;", {"'++' : right operand must be l-value"}},
        ErrorCase{"prefixWithoutOperand", "--;", {"'--' : right operand must be l-value"}},
        ErrorCase{"wrongArgumentCount",
                  "x = 1; y = sin(x, x);",
                  {"'sin' : function does not take 2 arguments"}},
        ErrorCase{"unknownFunction", "x = foo(1);", {"'foo' : function not found"}},
        ErrorCase{"missingRightOperand", "x = 1 +;", {"syntax error : '+'"}},
        ErrorCase{"missingAssignedValue", "x = ;", {"syntax error : '='"}},
        ErrorCase{
            "unclosedParenthesis", "x = (1;", {"syntax error : missing ')'", "syntax error : '='"}},
        ErrorCase{"emptyParentheses", "x = ();", {"syntax error : ')'", "syntax error : '='"}},
        ErrorCase{
            "unclosedCall", "x = 1; y = sin(x;", {"syntax error : function call missing ')'"}},
        ErrorCase{"emptyArgument",
                  "x = 1; y = max(x,);",
                  {"syntax error : ','", "'max' : function does not take 1 arguments"}},
        ErrorCase{"emptyListEntry", "x = 1, ;", {"syntax error : ','"}},
        ErrorCase{"tighterOperatorAfterAMissingOperand",
                  "x = 1 + * 2;",
                  {"syntax error : '+'", "syntax error : missing ';'"}},
        ErrorCase{"looserOperatorAfterAMissingOperand", "x = 1 * || 2;", {"syntax error : '*'"}},
        ErrorCase{"operatorWithoutLeftOperand",
                  "x = * 5;",
                  {"syntax error : '='", "syntax error : missing ';'"}},
        ErrorCase{"missingSemicolon",
                  "x = 1 y = 2;",
                  {"syntax error : missing ';'", "syntax error : missing ';'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExpressionErrorDetailTest, MissingRightOperandStillDeclaresTheTarget) {
    // The right side fails, yet x is still declared, so later statements can use it.
    const test::CompileResult result = test::Compile("x = 1 +;");
    EXPECT_EQ(result.compiled.variableNames, std::vector<std::string>{"x"});
}

struct PositionCase {
    const char* name;
    std::string source;
    uint32_t column;
};

class ExpressionErrorPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ExpressionErrorPositionTest, PointsAtTheRightToken) {
    const PositionCase& c = GetParam();
    const test::CompileResult result = test::Compile(c.source);
    ASSERT_EQ(result.delivered.size(), 1u);
    EXPECT_EQ(result.delivered[0].positionWord, 65536u + c.column);
}

// foo reports at column 9, the '1' after '('. The argument count is reported at column 14, the ';'
// after ')'. The undeclared x is reported at its own column 9. The l-value error on "5++ ;" lands
// on the ';' at column 5, past the space.
INSTANTIATE_TEST_SUITE_P(
    Positions, ExpressionErrorPositionTest,
    ::testing::Values(PositionCase{"functionNotFoundAfterParenthesis", "x = foo(1);", 9},
                      PositionCase{"argumentCountAfterTheCall", "y = sin(1, 2);", 14},
                      PositionCase{"undeclaredAtTheIdentifier", "y = 1 + x;", 9},
                      PositionCase{"lvalueAtTheFollowingToken", "5++ ;", 5}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrova
