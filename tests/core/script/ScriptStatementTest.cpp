/*
 * Tests how statements compile into the image. Sources go through test::Compile, and results are
 * judged by the instruction lines of the listing (cut out by ListingBody), by raw bytes, by
 * CheckImage, and by the messages and their positions. A label-table test drives DefineLabel,
 * ReferenceLabel and EmitJump directly on a ScriptCompiler. The CompilerLimitsTest cases push
 * nesting depth on a small thread stack, else-if and operator chains, the 65536-byte image limit
 * and the 65535-variable limit.
 */
#include "script/ScriptStatement.h"

#include "ScriptTestSupport.h"
#include "script/ImageCheck.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

// The "# Bytecodes" part of the listing, one entry per line: labels end with ":", instructions
// are given without their two leading tabs.
std::vector<std::string> ListingBody(const test::CompileResult& result) {
    // The section runs from just after "# Bytecodes\n" up to the newline before "# Variables".
    // Every listing line ends in '\n', so the loop stops right after the last instruction. Both
    // markers must be present, otherwise find returns npos and the offsets are meaningless.
    const std::string listing = FormatListing(
        result.compiled.image, ListingLabelsOf(result.compiled), result.compiled.variableNames);
    const std::string begin = "# Bytecodes\n";
    const size_t start = listing.find(begin) + begin.size();
    const size_t end = listing.find("\n# Variables");
    std::vector<std::string> lines;
    size_t position = start;
    while (position < end) {
        const size_t newline = listing.find('\n', position);
        std::string line = listing.substr(position, newline - position);
        // rfind with start 0 only tests for a leading pair of tabs. Instruction lines lose them,
        // and label lines, which have none, are kept as they are.
        lines.push_back(line.rfind("\t\t", 0) == 0 ? line.substr(2) : line);
        position = newline + 1;
    }
    return lines;
}

struct LayoutCase {
    const char* name;
    std::string source;
    std::vector<std::string> body;
};

class StatementLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StatementLayoutTest, LaysOutCodeAndLabels) {
    const LayoutCase& c = GetParam();
    // A valid statement must compile without messages, lay out exactly as listed, and produce an
    // image that CheckImage accepts.
    const test::CompileResult result = test::Compile(c.source);
    EXPECT_EQ(result.Messages(), std::vector<std::string>{});
    EXPECT_EQ(ListingBody(result), c.body);
    const ImageCheck check = CheckImage(result.compiled.image);
    EXPECT_TRUE(check.ok) << check.problem;
}

// The four instruction lines that "x = 1;" compiles to, shared by many rows below.
#define ASSIGN_X_1 "PUSH &x", "PUSH  1(B)", "ASSIGN", "POP"

// A while puts its top label before the condition, leaves through JPF to the exit label, and jumps
// back with JP. A do runs the body first and loops with JPT. A for places its step after the body
// under the continue label @_4, its condition under @_6 and its exit under @_5. break jumps to the
// loop's exit and continue to its restart point. A user label sharing an address with a compiler
// label is listed under the compiler name, and labels do not clash with variables of the same
// name.
INSTANTIATE_TEST_SUITE_P(
    Statements, StatementLayoutTest,
    ::testing::Values(
        // Both labels of the if sit on HALT; the listing names that address @_4.
        LayoutCase{"ifWithoutElseStillJumps",
                   "x = 1; if (x) x = 2;",
                   {ASSIGN_X_1, "PUSH  x", "JPF   @_4", "PUSH &x", "PUSH  2(B)", "ASSIGN", "POP",
                    "JP    @_4", "@_4:", "HALT"}},
        LayoutCase{"ifElse",
                   "x = 1; if (x) y = 1; else y = 2;",
                   {ASSIGN_X_1, "PUSH  x", "JPF   @_4", "PUSH &y", "PUSH  1(B)", "ASSIGN", "POP",
                    "JP    @_5", "@_4:", "PUSH &y", "PUSH  2(B)", "ASSIGN", "POP", "@_5:", "HALT"}},
        LayoutCase{"conditionListKeepsTheLastValue",
                   "x = 1; if (x = 2, x) ;",
                   {ASSIGN_X_1, "PUSH &x", "PUSH  2(B)", "ASSIGN", "PUSH  x", "POP", "JPF   @_4",
                    "JP    @_4", "@_4:", "HALT"}},
        LayoutCase{"whileLoop",
                   "i = 0; while (i < 3) i++;",
                   {"PUSH &i", "PUSH  (0)", "ASSIGN", "POP", "@_4:", "PUSH  i", "PUSH  3(B)", "LT",
                    "JPF   @_5", "PUSH  i", "INC   i", "POP", "JP    @_4", "@_5:", "HALT"}},
        LayoutCase{"doLoop",
                   "i = 0; do i++; while (i < 3);",
                   {"PUSH &i", "PUSH  (0)", "ASSIGN", "POP", "@_4:", "PUSH  i", "INC   i", "POP",
                    "PUSH  i", "PUSH  3(B)", "LT", "JPT   @_4", "@_5:", "HALT"}},
        LayoutCase{"forLoop",
                   "for (i = 0; i < 3; i++) j = i;",
                   {"PUSH &i", "PUSH  (0)",  "ASSIGN",    "POP",       "@_6:",
                    "PUSH  i", "PUSH  3(B)", "LT",        "JPF   @_5", "PUSH &j",
                    "PUSH  i", "ASSIGN",     "POP",       "@_4:",      "PUSH  i",
                    "INC   i", "POP",        "JP    @_6", "@_5:",      "HALT"}},
        LayoutCase{"forWithEmptyClauses",
                   "x = 1; for (; x; ) x = 0;",
                   {ASSIGN_X_1, "@_6:", "PUSH  x", "JPF   @_5", "PUSH &x", "PUSH  (0)", "ASSIGN",
                    "POP", "@_4:", "JP    @_6", "@_5:", "HALT"}},
        LayoutCase{"breakLeavesTheLoopAndContinueRestartsIt",
                   "while (1) { if (1) break; continue; }",
                   {"@_4:", "PUSH  1(B)", "JPF   @_5", "PUSH  1(B)", "JPF   @_8", "JP    @_5",
                    "JP    @_8", "@_8:", "JP    @_4", "JP    @_4", "@_5:", "HALT"}},
        LayoutCase{"continueInDoSkipsTheCondition",
                   "i = 0; do { i++; if (i < 2) continue; } while (i < 3);",
                   {"PUSH &i",   "PUSH  (0)", "ASSIGN",  "POP",        "@_4:",       "PUSH  i",
                    "INC   i",   "POP",       "PUSH  i", "PUSH  2(B)", "LT",         "JPF   @_8",
                    "JP    @_4", "JP    @_8", "@_8:",    "PUSH  i",    "PUSH  3(B)", "LT",
                    "JPT   @_4", "@_5:",      "HALT"}},
        LayoutCase{
            "gotoForward",
            "goto end; x = 1; end: y = 2;",
            {"JP    end", ASSIGN_X_1, "end:", "PUSH &y", "PUSH  2(B)", "ASSIGN", "POP", "HALT"}},
        LayoutCase{
            "gotoBackward", "top: x = 1; goto top;", {"top:", ASSIGN_X_1, "JP    top", "HALT"}},
        LayoutCase{"compilerLabelNamesASharedAddress",
                   "x = 1; if (x) x = 2; done: x = 3;",
                   {ASSIGN_X_1, "PUSH  x", "JPF   @_4", "PUSH &x", "PUSH  2(B)", "ASSIGN", "POP",
                    "JP    @_4", "@_4:", "PUSH &x", "PUSH  3(B)", "ASSIGN", "POP", "HALT"}},
        LayoutCase{"labelMayShareAVariableName",
                   "x = 1; x: x = 2; goto x;",
                   {ASSIGN_X_1, "x:", "PUSH &x", "PUSH  2(B)", "ASSIGN", "POP", "JP    x", "HALT"}},
        LayoutCase{"nestedBlocks",
                   "{ x = 1; { y = 2; } }",
                   {ASSIGN_X_1, "PUSH &y", "PUSH  2(B)", "ASSIGN", "POP", "HALT"}}),
    [](const auto& info) { return std::string(info.param.name); });

#undef ASSIGN_X_1

TEST(StatementImageTest, EmptyStatementGivesTheElevenByteImage) {
    // With no code besides HALT, the image is the ten header bytes plus one.
    const test::CompileResult result = test::Compile(";");
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_EQ(test::Hex(result.compiled.image), "21 53 43 52 00 01 00 00 00 00 ff");
}

TEST(StatementImageTest, OneAssignmentGivesEighteenBytes) {
    const test::CompileResult result = test::Compile("x = 1;");
    // The image is ten header bytes plus eight bytes of code: a 3-byte PUSH of the address, a
    // 2-byte byte-sized PUSH, ASSIGN, POP and HALT.
    EXPECT_EQ(result.errorCount, 0);
    EXPECT_EQ(test::Hex(result.compiled.image),
              "21 53 43 52 00 08 00 00 01 00 11 00 00 0d 01 1e 0b ff");
    EXPECT_EQ(result.compiled.variableNames, std::vector<std::string>{"x"});
}

TEST(StatementImageTest, JumpOperandsHoldAddressesFromTheImageStart) {
    const test::CompileResult result = test::Compile("i = 0; while (i) ;");
    EXPECT_EQ(result.errorCount, 0);
    // @_4 is at 16 (after the 10-byte header and 6 bytes of i = 0;), @_5 at 25 (HALT).
    EXPECT_EQ(result.CodeHex(), "11 00 00 0c 1e 0b 12 00 00 1b 19 00 19 10 00 ff");
}

TEST(StatementImageTest, ConstructsAreNumberedInSourceOrder) {
    // Each construct takes its own block of label numbers in source order. Here the if gets @_4
    // and @_5, the while @_8 and @_9, and the for @_12 to @_14. Only defined labels are listed,
    // and every one lies past the header, at 10 or later.
    const test::CompileResult result = test::Compile("x = 1; if (x) ; while (x) ; for (;x;) ;");
    EXPECT_EQ(result.errorCount, 0);
    std::set<std::string> names;
    for (const ListingLabel& label : ListingLabelsOf(result.compiled)) {
        names.insert(label.name);
        EXPECT_GE(label.address, 10) << label.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"@_4", "@_5", "@_8", "@_9", "@_12", "@_13", "@_14"}));
}

TEST(LabelTableTest, DefinesOnceAndCollectsReferencesByName) {
    ScriptBuild build("t.scr", "");
    std::vector<ScriptToken> tokens = Tokenize(build);
    ScriptCompiler compiler(build, tokens);
    // Ten zero bytes take the header's place, so code offsets in this test match image offsets
    // from 10 on.
    compiler.code.assign(10, 0);

    // A second definition returns false and keeps the first address. Names of the form
    // "@_<number>" go into the compilerLabels vector at that index, while "@_08" has a leading
    // zero and lands in the named map.
    EXPECT_TRUE(DefineLabel(compiler, "@_8", 20));
    EXPECT_FALSE(DefineLabel(compiler, "@_8", 30));
    ASSERT_GT(compiler.compilerLabels.size(), 8u);
    EXPECT_EQ(compiler.compilerLabels[8].address, 20);
    // Not a compiler label's name: numbers have no leading zeros.
    EXPECT_TRUE(DefineLabel(compiler, "@_08", 5));
    EXPECT_EQ(compiler.labels.at("@_08").address, 5);

    // ReferenceLabel records the offset to patch and the source position of the first reference.
    // EmitJump appends the opcode with a zero operand and records the operand offset, 11.
    // References keep call order, and the position stays 3 rather than 7.
    ReferenceLabel(compiler, "x", 12, 3);
    EmitJump(compiler, 27, "x", 7);
    EXPECT_TRUE(DefineLabel(compiler, "x", 40));
    EXPECT_FALSE(DefineLabel(compiler, "x", 41));
    const LabelRecord& x = compiler.labels.at("x");
    EXPECT_EQ(x.address, 40);
    EXPECT_EQ(x.references, (std::vector<int32_t>{12, 11}));
    EXPECT_EQ(x.firstReferencePosition, 3u);
    // Defining x at 40 has not patched the emitted operand yet; it stays "00 00".
    EXPECT_EQ(test::Hex(std::span(compiler.code).subspan(10)), "1b 00 00");
}

struct StatementErrorCase {
    const char* name;
    std::string source;
    std::vector<std::string> messages;
};

class StatementErrorTest : public ::testing::TestWithParam<StatementErrorCase> {};

TEST_P(StatementErrorTest, ReportsAndGoesOn) {
    const StatementErrorCase& c = GetParam();
    // Each message counts as exactly one error, so the error count must equal the number of
    // messages.
    const test::CompileResult result = test::Compile(c.source);
    EXPECT_EQ(result.Messages(), c.messages);
    EXPECT_EQ(result.errorCount, static_cast<int32_t>(c.messages.size()));
}

// An unclosed condition gives two messages: the expression parser's "syntax error" and then the
// statement's own. Undefined labels are reported once each, sorted by name, even when the same
// label is referenced twice. A label must be followed by a statement, so a label before '}' or at
// the end asks for a ';'.
INSTANTIATE_TEST_SUITE_P(
    Errors, StatementErrorTest,
    ::testing::Values(
        StatementErrorCase{"elseAlone", "else x = 1;", {"illegal 'else' without matching 'if'"}},
        StatementErrorCase{"ifWithoutParenthesis", "if x = 1;", {"missing '(' after 'if'"}},
        StatementErrorCase{"ifWithoutCondition", "if () ;", {"missing expression"}},
        StatementErrorCase{"ifConditionUnclosed",
                           "x = 1; if (x x = 1;",
                           {"syntax error : missing ')'", "missing ')'"}},
        StatementErrorCase{
            "whileWithoutParenthesis", "x = 1; while x;", {"missing '(' after 'while'"}},
        StatementErrorCase{"whileWithoutCondition", "while () ;", {"missing expression"}},
        StatementErrorCase{"doWithoutWhile", "do x = 1; x = 2;", {"missing 'while' after 'do'"}},
        StatementErrorCase{
            "doWhileWithoutParenthesis", "do x = 1; while x;", {"missing '(' after 'while'"}},
        StatementErrorCase{"doWithoutCondition", "do ; while ();", {"missing expression"}},
        StatementErrorCase{"doWithoutSemicolon", "x = 1; do ; while (x) x = 2;", {"missing ';'"}},
        StatementErrorCase{
            "doConditionUnclosed", "do ; while (1;", {"syntax error : missing ')'", "missing ')'"}},
        StatementErrorCase{"forWithoutParenthesis", "x = 1; for x;", {"missing '(' after 'for'"}},
        StatementErrorCase{"forWithoutCondition", "for (;;) ;", {"missing expression"}},
        StatementErrorCase{
            "forInitialUnended", "for (x = 1 x;", {"syntax error : missing ';'", "missing ';'"}},
        StatementErrorCase{"forConditionUnended",
                           "for (x = 1; x x;",
                           {"syntax error : missing ';'", "missing ';'"}},
        StatementErrorCase{"forStepUnclosed",
                           "for (x = 1; x; x++ ;",
                           {"syntax error : missing ')'", "missing ')'"}},
        StatementErrorCase{"blockUnclosed", "{ x = 1;", {"missing '}'"}},
        StatementErrorCase{"gotoWithoutLabel", "goto 5;", {"missing label after 'goto'"}},
        StatementErrorCase{"gotoWithoutSemicolon", "goto a", {"missing ';' after 'goto'"}},
        StatementErrorCase{
            "breakWithoutSemicolon", "while (1) { break }", {"missing ';' after 'break'"}},
        StatementErrorCase{
            "continueWithoutSemicolon", "while (1) { continue }", {"missing ';' after 'continue'"}},
        StatementErrorCase{"breakOutsideLoops", "break;", {"illegal 'break'"}},
        StatementErrorCase{"continueOutsideLoops", "if (1) continue;", {"illegal 'continue'"}},
        StatementErrorCase{"labelTwice", "a: x = 1; a: x = 2;", {"label redefined 'a'"}},
        StatementErrorCase{"gotoNowhere", "goto nowhere;", {"label 'nowhere' was undefined"}},
        StatementErrorCase{"undefinedLabelsInNameOrder",
                           "goto b; goto a; goto b;",
                           {"label 'a' was undefined", "label 'b' was undefined"}},
        StatementErrorCase{
            "labelBeforeClosingBrace", "{ a: } x = 1; }", {"syntax error : missing ';'"}},
        StatementErrorCase{"labelAtTheEnd", "x = 1; a:", {"syntax error : missing ';'"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatementErrorDetailTest, BlockGoesOnAfterALabelBeforeItsBrace) {
    // After the missing-';' error, parsing goes on: x is still collected, and label a is defined
    // at 10, the first code offset.
    const test::CompileResult result = test::Compile("{ a: } x = 1; }");
    EXPECT_EQ(result.compiled.variableNames, std::vector<std::string>{"x"});
    EXPECT_EQ(result.compiled.labels.at("a").address, 10);
}

struct StatementPositionCase {
    const char* name;
    std::string source;
    uint32_t positionWord;
};

class StatementErrorPositionTest : public ::testing::TestWithParam<StatementPositionCase> {};

TEST_P(StatementErrorPositionTest, PointsAtTheRightToken) {
    const StatementPositionCase& c = GetParam();
    // Every case yields exactly one message, whose position word is compared.
    const test::CompileResult result = test::Compile(c.source);
    ASSERT_EQ(result.delivered.size(), 1u);
    EXPECT_EQ(result.delivered[0].positionWord, c.positionWord);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, StatementErrorPositionTest,
    ::testing::Values(
        StatementPositionCase{"illegalBreakAfterItsSemicolon", "break; x = 1;", 65536 + 8},
        StatementPositionCase{"elseAtTheFollowingToken", "else ;", 65536 + 6},
        StatementPositionCase{"redefinitionAfterTheColon", "a: x = 1;\na: x = 2;", 2 * 65536 + 4},
        StatementPositionCase{"undefinedLabelAtItsFirstGoto", "x = 1;\n  goto nowhere;",
                              2 * 65536 + 8},
        StatementPositionCase{"missingBraceAtTheEnd", "{ x = 1;", 65536 + 9}),
    [](const auto& info) { return std::string(info.param.name); });

std::string Repeat(std::string_view text, size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

// Builds "a0: a1: ..." so that every label is new and none is reported as redefined.
std::string DistinctLabels(size_t count) {
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        result += "a" + std::to_string(i) + ": ";
    }
    return result;
}

const std::string kTooComplex = "parser stack overflow, program too complex";

// Compiles on a thread of its own whose stack holds only `stackBytes`, so that nesting beyond it
// is reached quickly and the measure of a thread's stack is tested beside the main thread's.
test::CompileResult CompileOnStack(const std::string& source, size_t stackBytes) {
    struct Job {
        const std::string* source;
        test::CompileResult result;
    } job{&source, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        auto* j = static_cast<Job*>(argument);
        j->result = test::Compile(*j->source);
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return job.result;
}

constexpr size_t kSmallStack = 1024 * 1024;

class CompilerLimitsTest : public ::testing::Test {};

// Deeper than the thread's stack could hold: the parser stops with one message, never crashes.
TEST_F(CompilerLimitsTest, HostileNestingIsRefusedOnceWithoutCrashing) {
    // Each source nests 100000 levels through a different construct: parentheses, braces, unary
    // minus, if, while, label chains and calls. Each must end with the single "too complex"
    // message.
    const size_t deep = 100000;
    const std::string nestings[] = {
        "x = " + Repeat("(", deep) + "1" + Repeat(")", deep) + ";",
        Repeat("{", deep),
        "x = 1; y = " + Repeat("-", deep) + "x;",
        Repeat("if (1) ", deep) + ";",
        Repeat("while (1) ", deep) + ";",
        DistinctLabels(deep) + ";",
        "x = " + Repeat("sin(", deep) + "1" + Repeat(")", deep) + ";",
    };
    for (const std::string& source : nestings) {
        const test::CompileResult result = CompileOnStack(source, kSmallStack);
        EXPECT_EQ(result.Messages(), std::vector<std::string>{kTooComplex}) << source.substr(0, 20);
    }
    // The main thread's stack is measured as well.
    const test::CompileResult main = test::Compile(Repeat("{", 300000));
    EXPECT_EQ(main.Messages(), std::vector<std::string>{kTooComplex});
}

TEST_F(CompilerLimitsTest, ThousandLevelsOfNestingCompile) {
    // A thousand levels of each construct must compile silently and produce images that CheckImage
    // accepts.
    const size_t levels = 1000;
    const std::string sources[] = {
        "x = " + Repeat("(", levels) + "1" + Repeat(")", levels) + ";",
        Repeat("{", levels) + "x = 1;" + Repeat("}", levels),
        "x = 1; y = " + Repeat("- ", levels) + "x;",
        "x = 1; y = " + Repeat("!", levels) + "x;",
        "x = 1; " + Repeat("if (x) ", levels) + "x = 2;",
        "x = 1; " + Repeat("while (x) ", levels) + "x = 0;",
        "x = " + Repeat("fabs(", levels) + "1" + Repeat(")", levels) + ";",
        DistinctLabels(levels) + "x = 1;",
    };
    for (const std::string& source : sources) {
        const test::CompileResult result = test::Compile(source);
        EXPECT_EQ(result.Messages(), std::vector<std::string>{}) << source.substr(0, 20);
        const ImageCheck check = CheckImage(result.compiled.image);
        EXPECT_TRUE(check.ok) << source.substr(0, 20) << ": " << check.problem;
    }
}

// "if (x == 1) ...; else if (x == 2) ...; ..." with `branches` branches and a last else.
std::string ElseIfChain(size_t branches, bool braced) {
    std::string text = "x = 3; ";
    for (size_t i = 1; i <= branches; ++i) {
        if (i > 1) {
            text += braced ? "else { " : "else ";
        }
        text += "if (x == " + std::to_string(i) + ") y = " + std::to_string(i) + "; ";
    }
    text += "else y = 0;";
    if (braced) {
        text += Repeat(" }", branches - 1);
    }
    return text;
}

TEST_F(CompilerLimitsTest, AnElseIfChainIsTheCodeOfTheNestedIfs) {
    // Both forms must produce identical bytes and identical listings, labels included.
    const test::CompileResult chain = test::Compile(ElseIfChain(60, false));
    const test::CompileResult nested = test::Compile(ElseIfChain(60, true));
    EXPECT_EQ(chain.Messages(), std::vector<std::string>{});
    EXPECT_EQ(chain.CodeHex(), nested.CodeHex());
    EXPECT_EQ(ListingBody(chain), ListingBody(nested));
}

// A state machine of thousands of branches needs no deeper stack than one if, even on a small
// stack; only the image's 64 KB can hold it back.
TEST_F(CompilerLimitsTest, LongElseIfChainsCompile) {
    // "if (0) ; else " is seven bytes of code: 9000 branches fit, 10000 do not.
    const test::CompileResult fits =
        CompileOnStack(Repeat("if (0) ; else ", 9000) + ";", kSmallStack);
    EXPECT_EQ(fits.Messages(), std::vector<std::string>{});
    const ImageCheck check = CheckImage(fits.compiled.image);
    EXPECT_TRUE(check.ok) << check.problem;

    for (const size_t branches : {10000u, 200000u}) {
        const test::CompileResult large = test::Compile(Repeat("if (0) ; else ", branches) + ";");
        EXPECT_EQ(large.Messages(),
                  std::vector<std::string>{"code too large: the image exceeds 65536 bytes"})
            << branches;
    }
    const test::CompileResult states = test::Compile(ElseIfChain(10000, false));
    EXPECT_EQ(states.Messages(),
              std::vector<std::string>{"code too large: the image exceeds 65536 bytes"});
}

TEST_F(CompilerLimitsTest, LongOperatorChainsAreGeneratedWithoutRecursion) {
    // 15000 terms: a tree 15000 levels deep, still inside the image limit.
    const test::CompileResult fits = test::Compile("x = 1; y = x" + Repeat(" + x", 14999) + ";");
    EXPECT_EQ(fits.errorCount, 0);
    // 10 header + 7 for "x = 1;" + 3 for the address PUSH of y + 3 for the first PUSH of x + 4 per
    // added term (a 3-byte PUSH and a 1-byte operator) + ASSIGN and POP + HALT, which is 60022
    // bytes.
    EXPECT_EQ(fits.compiled.image.size(), 10u + 7u + 3u + 3u + 4u * 14999u + 2u + 1u);
    EXPECT_TRUE(CheckImage(fits.compiled.image).ok);

    // 300000 terms fail on the image limit, not on stack depth or with a crash.
    const test::CompileResult deep = test::Compile("x = 1; y = x" + Repeat(" + x", 299999) + ";");
    EXPECT_EQ(deep.Messages(),
              std::vector<std::string>{"code too large: the image exceeds 65536 bytes"});
}

TEST_F(CompilerLimitsTest, ImageMayFillTheWholeSixteenBitAddressRange) {
    // 10 header + 3 JP + 6 * 10920 + 2 ("0;") + 1 HALT = 65536 bytes; label e is HALT at 65535.
    const std::string body = "goto e;" + Repeat("x = 0;", 10920) + "0;";
    const test::CompileResult fits = test::Compile(body + "e:;");
    EXPECT_EQ(fits.errorCount, 0);
    ASSERT_EQ(fits.compiled.image.size(), 65536u);
    // The forward goto's operand is "ff ff", address 65535, where HALT sits as the last byte of
    // the full 64 KiB image.
    EXPECT_EQ(test::Hex(std::span(fits.compiled.image).subspan(10, 3)), "19 ff ff");
    EXPECT_EQ(test::Hex(std::span(fits.compiled.image).subspan(5, 2)), "f6 ff");
    EXPECT_TRUE(CheckImage(fits.compiled.image).ok);

    // Two more bytes of code push the image past 65536, so it is refused with the size message.
    const test::CompileResult tooLarge = test::Compile(body + "0; e:;");
    EXPECT_EQ(tooLarge.Messages(),
              std::vector<std::string>{"code too large: the image exceeds 65536 bytes"});
}

TEST_F(CompilerLimitsTest, MoreThan65535VariablesAreRefused) {
    std::string source;
    // Declares v0 through v65535, one variable more than allowed.
    for (int i = 0; i <= 65535; ++i) {
        source += "v" + std::to_string(i) + "=0;";
    }
    const test::CompileResult result = test::Compile(source);
    const std::vector<std::string> messages = result.Messages();
    // The limit is reported exactly once, not once per extra variable, and every message, this one
    // included, counts as an error.
    EXPECT_EQ(
        std::count(messages.begin(), messages.end(), "too many variables: the limit is 65535"), 1);
    EXPECT_EQ(result.errorCount, static_cast<int32_t>(messages.size()));
}

} // namespace
} // namespace kestrova
