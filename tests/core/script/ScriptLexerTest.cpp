/*
 * Tests the script lexer's two passes over a ScriptBuild: StripComments blanks comments in the
 * source text, and Tokenize turns the text into ScriptTokens that finish with an end token. Both
 * passes report problems through the build's error count and, where one is given, its message
 * callback. The parameterised suites feed short sources and compare either the stripped text or a
 * one-line description of the tokens made by Describe and DescribeAll. Other tests cover number
 * forms, operators, keywords and named values, the name length limit, and token positions. They
 * also check the line-and-column word of delivered errors and the OperatorText lookup.
 */
#include "script/ScriptLexer.h"

#include "ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace kestrova {
namespace {

// One row of the comment-stripping table: the name becomes the gtest case suffix, followed by the
// input, the exact text expected after stripping, and the number of errors expected.
struct StripCase {
    const char* name;
    std::string source;
    std::string stripped;
    int32_t errors;
};

class StripCommentsTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripCommentsTest, BlanksCommentsInPlace) {
    const StripCase& c = GetParam();
    ScriptBuild build("t.scr", c.source);
    StripComments(build);
    EXPECT_EQ(build.Source(), c.stripped);
    EXPECT_EQ(build.ErrorCount(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, StripCommentsTest,
    ::testing::Values(StripCase{"slashStarSlashIsWhole", "/*/ x", "    x", 0},
                      StripCase{"divisionAfterComment", "a/**//b", "a    /b", 0},
                      StripCase{"blockThenLineComment", "/**///c", "       ", 0},
                      StripCase{"lineCommentKeepsCrLf", "x // c\r\ny", "x     \r\ny", 0},
                      StripCase{"blockKeepsLineBreaks", "x /* a\r\nb */ y", "x     \r\n     y", 0},
                      StripCase{"lineCommentAtEnd", "x//", "x  ", 0},
                      StripCase{"loneSlashes", "a / b / ", "a / b / ", 0},
                      StripCase{"closerWithoutOpener", "*/", "*/", 0},
                      StripCase{"starSlashInsideLineComment", "// */ x\ny", "       \ny", 0},
                      StripCase{"lineCommentInsideBlock", "/* // */y", "        y", 0},
                      StripCase{"unterminatedBlock", "a /* b\nc", "a     \n ", 1},
                      StripCase{"slashStarAtEnd", "a/*", "a  ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripCommentsErrorTest, ReportsUnterminatedCommentAtTheEndOfTheText) {
    test::CompileResult result = test::Compile("x = 1;\n/* open\n\n");
    ASSERT_EQ(result.delivered.size(), 1u);
    EXPECT_EQ(result.delivered[0].message,
              "test.scr(4) : Error : unexpected end of file found in comment\r\n");
    EXPECT_EQ(result.delivered[0].positionWord, 4u * 65536u + 1u);
}

// Turns one token into a short word. The end token gives "end", reals give "r:" plus the shortest
// round-trip form from to_chars (1000.0 gives "1000", infinity gives "inf"), integers give "i:",
// and names give "n:" plus their text. Any other kind is printed in hexadecimal with a 0x prefix.
std::string Describe(const ScriptToken& t) {
    char buffer[64];
    switch (t.kind) {
    case token::kEnd:
        return "end";
    case token::kReal: {
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, t.realValue).ptr;
        return "r:" + std::string(buffer, end);
    }
    case token::kInteger:
        return "i:" + std::to_string(t.integerValue);
    case token::kIdentifier:
        return "n:" + std::string(t.text);
    default:
        std::snprintf(buffer, sizeof buffer, "%#x", static_cast<unsigned>(t.kind));
        return buffer;
    }
}

// Joins the token words with single spaces and no leading space, so a list holding only the end
// token reads "end".
std::string DescribeAll(const std::vector<ScriptToken>& tokens) {
    std::string text;
    for (const ScriptToken& t : tokens) {
        text += (text.empty() ? "" : " ") + Describe(t);
    }
    return text;
}

struct TokenCase {
    const char* name;
    std::string source;
    std::string tokens; // described, the end token included
};

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

// Every source in these suites is valid, so each case also requires that no error was counted.
TEST_P(TokenizeTest, ReadsTokens) {
    const TokenCase& c = GetParam();
    ScriptBuild build("t.scr", c.source);
    EXPECT_EQ(DescribeAll(Tokenize(build)), c.tokens);
    EXPECT_EQ(build.ErrorCount(), 0);
}

// A leading zero means octal only while every digit is octal; "08" and "09" are read as reals
// instead. 'e' is a hex digit after 0x, and both e/E and d/D start an exponent. Integers above
// 2147483647 saturate to it. Out-of-range reals become inf or 0 even with 400-digit mantissas. An
// exponent letter without digits is left for the next token, and a sign is always its own operator
// token.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TokenizeTest,
    ::testing::Values(
        TokenCase{"octal", "010", "i:8 end"}, TokenCase{"eightIsNoOctalDigit", "08", "r:8 end"},
        TokenCase{"hex", "0x1F", "i:31 end"}, TokenCase{"hexCapitalX", "0X1f", "i:31 end"},
        TokenCase{"hexThatLooksLikeExponent", "0x1e3", "i:483 end"},
        TokenCase{"exponentE", "1e3", "r:1000 end"}, TokenCase{"exponentD", "1d3", "r:1000 end"},
        TokenCase{"signedExponent", "2D-1 1E+3", "r:0.2 r:1000 end"},
        TokenCase{"trailingDot", "1.", "r:1 end"}, TokenCase{"leadingDot", ".5", "r:0.5 end"},
        TokenCase{"zero", "0", "i:0 end"}, TokenCase{"leadingZeros", "007", "i:7 end"},
        TokenCase{"nineAfterZero", "09", "r:9 end"},
        TokenCase{"decimalSaturates", "4294967295", "i:2147483647 end"},
        TokenCase{"hexSaturates", "0xFFFFFFFF", "i:2147483647 end"},
        TokenCase{"largestInteger", "2147483647", "i:2147483647 end"},
        TokenCase{"hugeReal", "1e999", "r:inf end"}, TokenCase{"tinyReal", "1e-999", "r:0 end"},
        TokenCase{"manyDigitsNegativeExponent", std::string(400, '9') + "e-50", "r:inf end"},
        TokenCase{"smallFractionPositiveExponent", "0." + std::string(400, '0') + "1e+50",
                  "r:0 end"},
        TokenCase{"integerThenName", "12ab", "i:12 n:ab end"},
        TokenCase{"hexWithoutDigits", "0xg", "r:0 n:xg end"},
        TokenCase{"octalThenName", "00x1", "i:0 n:x1 end"},
        TokenCase{"exponentWithoutDigits", "1e", "i:1 n:e end"},
        TokenCase{"exponentSignWithoutDigits", "1e+", "i:1 n:e 0x100c end"},
        TokenCase{"signIsAnOperator", "-5", "0x100d i:5 end"}),
    [](const auto& info) { return std::string(info.param.name); });

// Operators are matched longest first. "a+++b" splits as the two-character operator and then the
// single one, and "&&&" splits the same way.
INSTANTIATE_TEST_SUITE_P(
    Operators, TokenizeTest,
    ::testing::Values(TokenCase{"plusPlusPlus", "a+++b", "n:a 0x1001 0x100c n:b end"},
                      TokenCase{"shiftAssign", "x<<=2", "n:x 0x110a i:2 end"},
                      TokenCase{"threeAmpersands", "&&&", "0x1019 0x1016 end"},
                      TokenCase{"compareAndShift", "<=>=>>=", "0x1012 0x1013 0x110b end"},
                      TokenCase{"assignments", "+=-=*=/=%=&=^=|=",
                                "0x1102 0x1103 0x1104 0x1105 0x1106 0x1107 0x1108 0x1109 end"},
                      TokenCase{"singles", "=+-!~*/%<>&^|",
                                "0x1101 0x100c 0x100d 0x1007 0x1008 0x1009 0x100a 0x100b "
                                "0x1010 0x1011 0x1016 0x1017 0x1018 end"},
                      TokenCase{"equality", "== != || --", "0x1014 0x1015 0x101a 0x1002 end"},
                      TokenCase{"punctuation", "(),;{}:", "0x7 0x8 0x9 0xa 0xb 0xc 0xd end"}),
    [](const auto& info) { return std::string(info.param.name); });

// Keywords match only whole and in their exact case, so "if1" and "If" are names. Names that start
// with an underscore may resolve to a real constant or to an integer before being treated as
// names, and the match is case-sensitive ("_PI" versus "_pi"). Built-in function names such as sin
// stay plain names.
INSTANTIATE_TEST_SUITE_P(
    Names, TokenizeTest,
    ::testing::Values(
        TokenCase{"keywords", "if else do for while goto break continue",
                  "0xe 0xf 0x10 0x11 0x12 0x13 0x14 0x15 end"},
        TokenCase{"keywordPrefix", "if1 If", "n:if1 n:If end"},
        TokenCase{"objectShortAndLongName", "_bv _battery_voltage", "i:8 i:8 end"},
        TokenCase{"constantBeforeObject", "_PI _pi PI", "r:3.141592653589793 i:192 n:PI end"},
        TokenCase{"constants", "_E _EULER", "r:2.718281828459045 r:0.5772156649015329 end"},
        TokenCase{"builtinIsAName", "sin", "n:sin end"},
        TokenCase{"underscoresAndDigits", "_a1_ b_2", "n:_a1_ n:b_2 end"},
        TokenCase{"empty", "", "end"}, TokenCase{"onlyBlanks", " \t\r\n", "end"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizeNameTest, OnlyTheFirst255CharactersCount) {
    // 300 characters are consumed as one name but only the first 255 are kept. The second name
    // starts after those 300 characters and one space, at offset 301.
    const std::string longName(300, 'a');
    ScriptBuild build("t.scr", longName + " " + longName.substr(0, 255));
    const std::vector<ScriptToken> tokens = Tokenize(build);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, std::string(255, 'a'));
    EXPECT_EQ(tokens[1].text, tokens[0].text);
    EXPECT_EQ(tokens[1].position, 301u);
}

TEST(TokenizePositionTest, TokensPointAtTheirFirstCharacterAndEndAtTheNul) {
    // Positions are zero-based byte offsets of each token's first character: ab at 2, <<= at 5, 12
    // at 9, ';' at 11. The end token sits at 12, the length of the text.
    ScriptBuild build("t.scr", "  ab <<= 12;");
    const std::vector<ScriptToken> tokens = Tokenize(build);
    std::vector<size_t> positions;
    for (const ScriptToken& t : tokens) {
        positions.push_back(t.position);
    }
    EXPECT_EQ(positions, (std::vector<size_t>{2, 5, 9, 11, 12}));
}

// One error row: the source, the description of the tokens that remain, and every message in
// delivery order.
struct LexErrorCase {
    const char* name;
    std::string source;
    std::string tokens;
    std::vector<std::string> messages;
};

class TokenizeErrorTest : public ::testing::TestWithParam<LexErrorCase> {};

TEST_P(TokenizeErrorTest, ReportsAndSkipsTheCharacter) {
    const LexErrorCase& c = GetParam();
    std::vector<std::string> messages;
    // The third argument collects each delivered message so the whole sequence can be compared, CR
    // LF ending included.
    ScriptBuild build("t.scr", c.source,
                      [&](std::string_view m, uint32_t) { messages.emplace_back(m); });
    // Each offending byte is reported in quotes, skipped, and tokenizing goes on, so the valid
    // tokens around it are still produced.
    EXPECT_EQ(DescribeAll(Tokenize(build)), c.tokens);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(build.ErrorCount(), static_cast<int32_t>(c.messages.size()));
}

// A dot that does not start a number is a syntax error. In "..5" only the first dot is reported
// and ".5" still reads as 0.5. Any other unknown byte, control, high, NUL or quote, is an
// undeclared identifier, so a quoted word gives two errors and a name.
INSTANTIATE_TEST_SUITE_P(
    Errors, TokenizeErrorTest,
    ::testing::Values(
        LexErrorCase{"hash",
                     "x = 1;\r\nz = 2;\r\ny = #;",
                     "n:x 0x1101 i:1 0xa n:z 0x1101 i:2 0xa n:y 0x1101 0xa end",
                     {"t.scr(3) : Error : undeclared identifier '#'\r\n"}},
        LexErrorCase{
            "loneDot", "a . b", "n:a n:b end", {"t.scr(1) : Error : syntax error '.'\r\n"}},
        LexErrorCase{"dotDot5", "..5", "r:0.5 end", {"t.scr(1) : Error : syntax error '.'\r\n"}},
        LexErrorCase{"highByte",
                     "a\xe9",
                     "n:a end",
                     {"t.scr(1) : Error : undeclared identifier '\xe9'\r\n"}},
        LexErrorCase{"controlCharacter",
                     "\x01x\x7f",
                     "n:x end",
                     {"t.scr(1) : Error : undeclared identifier '\x01'\r\n",
                      "t.scr(1) : Error : undeclared identifier '\x7f'\r\n"}},
        // Everything after a NUL byte is read like the rest: the editor shows it.
        LexErrorCase{"nulByte",
                     "x = 1;\0y = 2;\0"s,
                     "n:x 0x1101 i:1 0xa n:y 0x1101 i:2 0xa end",
                     {"t.scr(1) : Error : undeclared identifier '\0'\r\n"s,
                      "t.scr(1) : Error : undeclared identifier '\0'\r\n"s}},
        LexErrorCase{"quotes",
                     "\"s\"",
                     "n:s end",
                     {"t.scr(1) : Error : undeclared identifier '\"'\r\n",
                      "t.scr(1) : Error : undeclared identifier '\"'\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenizeErrorPositionTest, HashOnTheThirdLineIsColumnFive) {
    // The third line is "y = #;", and counting from 1 puts the '#' at column 5. Each CR LF pair
    // advances the line once.
    test::CompileResult result = test::Compile("x = 1;\r\nz = 2;\r\ny = #;");
    ASSERT_FALSE(result.delivered.empty());
    EXPECT_EQ(result.delivered[0].positionWord, 3u * 65536u + 5u);
}

TEST(TokenizeNulTest, ANulByteIsReportedWhereItStandsAndTheBuildGoesOn) {
    const test::CompileResult result = test::Compile("a = 1;\r\nb\0 = 2;\r\nc = 3;"s);
    ASSERT_EQ(result.delivered.size(), 1u);
    EXPECT_EQ(result.delivered[0].positionWord, 2u * 65536u + 2u);
    EXPECT_EQ(result.compiled.variableNames, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(result.errorCount, 1) << "a text with a NUL byte never builds";
}

TEST(TokenizeAfterCommentTest, TokensBeforeAnUnterminatedCommentRemain) {
    ScriptBuild build("t.scr", "x = 1; /* y = 2;");
    // Stripping blanks the text from the opener to the end and counts one error. The tokens before
    // the opener are still read, and tokenizing adds no further error.
    StripComments(build);
    EXPECT_EQ(DescribeAll(Tokenize(build)), "n:x 0x1101 i:1 0xa end");
    EXPECT_EQ(build.ErrorCount(), 1);
}

TEST(OperatorTextTest, NamesTheFirstRowOfACode) {
    // Operator codes map to their spelling. An unknown code, or a token kind that is not an
    // operator, gives an empty string.
    EXPECT_EQ(OperatorText(0x1003), "++");
    EXPECT_EQ(OperatorText(0x1006), "-");
    EXPECT_EQ(OperatorText(0x110A), "<<=");
    EXPECT_EQ(OperatorText(0x101A), "||");
    EXPECT_EQ(OperatorText(0x1234), "");
    EXPECT_EQ(OperatorText(token::kIdentifier), "");
}

} // namespace
} // namespace kestrova
