/*
 * Checks the colouring HighlightScriptLine gives one line at a time. The cases show which pieces
 * become keyword, object, builtin, number or comment spans, and how an open block comment carries
 * into the next line through the inComment flag passed by reference. Each span is turned into a
 * "kind:text" string, so a case reads as the coloured pieces of its line in order. Text with no
 * span, such as operators and plain variables, does not appear.
 */
#include "script/ScriptHighlight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// "kind:text" for each coloured span, so the cases read as the line's pieces.
std::vector<std::string> Pieces(std::string_view line, bool& inComment) {
    // Indexed by the kind's integer value, so these names only read right while they follow the
    // kinds' order from zero.
    static const char* const kNames[] = {"keyword", "object", "builtin", "number", "comment"};
    std::vector<std::string> pieces;
    for (const ScriptTextSpan& span : HighlightScriptLine(line, inComment)) {
        pieces.push_back(std::string(kNames[static_cast<int>(span.kind)]) + ":" +
                         std::string(line.substr(span.start, span.length)));
    }
    return pieces;
}

struct LineCase {
    const char* line;
    std::vector<std::string> expected;
};

class HighlightLine : public testing::TestWithParam<LineCase> {};

TEST_P(HighlightLine, ColoursThePiecesTheCompilerSees) {
    bool inComment = false;
    // Every single-line case must also end outside a comment.
    EXPECT_EQ(Pieces(GetParam().line, inComment), GetParam().expected) << GetParam().line;
    EXPECT_FALSE(inComment);
}

// The first sin is a variable because no '(' follows it. "sin (" with a space is still a builtin.
// _PI is a number while _pi is an object name, so case matters. In the "if1" line nothing is
// coloured: if1 is not a keyword, and neither PI nor e3 counts as a number.
INSTANTIATE_TEST_SUITE_P(
    Lines, HighlightLine,
    testing::Values(
        LineCase{"if (x > 10) goto end;", {"keyword:if", "number:10", "keyword:goto"}},
        LineCase{"v = getv(_vc, 1) * 0x1F;",
                 {"builtin:getv", "object:_vc", "number:1", "number:0x1F"}},
        LineCase{"sin = 2.5e-3; y = sin (_PI);",
                 {"number:2.5e-3", "builtin:sin", "number:_PI"}}, // a variable named sin
        LineCase{"a = _velocity_command + _pi; // set it",
                 {"object:_velocity_command", "object:_pi", "comment:// set it"}},
        LineCase{"x = 1 /* note */ + .5;", {"number:1", "comment:/* note */", "number:.5"}},
        LineCase{"/*/ x",
                 {
                     "comment:/*/",
                 }},
        LineCase{"if1 = PI + e3;", {}}, LineCase{"", {}}));

TEST(HighlightLine, ABlockCommentCarriesOverLines) {
    bool inComment = false;
    EXPECT_EQ(Pieces("x = 1; /* start", inComment),
              (std::vector<std::string>{"number:1", "comment:/* start"}));
    EXPECT_TRUE(inComment);
    EXPECT_EQ(Pieces("while for", inComment), (std::vector<std::string>{"comment:while for"}));
    EXPECT_TRUE(inComment);
    EXPECT_EQ(Pieces("end */ do", inComment),
              (std::vector<std::string>{"comment:end */", "keyword:do"}));
    EXPECT_FALSE(inComment);
}

} // namespace
} // namespace kestrova
