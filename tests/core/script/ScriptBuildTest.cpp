/*
 * Checks how a build turns a byte offset in the script text into a 1-based line and column, and
 * how ReportError formats, counts and hands a message to the sink the ScriptBuild was given. The
 * LineIndex cases fix the line-break rules. The ReportError cases pin the message layout, the
 * position word (line times 65536 plus column), the length limit and the error count.
 */
#include "script/ScriptBuild.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

// One sink call. The text is copied because the sink only gets a string_view.
struct Received {
    std::string message;
    uint32_t positionWord;
};

// position is a 0-based offset into source; line and column are the expected 1-based results.
struct LocationCase {
    const char* name;
    std::string source;
    size_t position;
    int32_t line;
    int32_t column;
};

class LineIndexTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LineIndexTest, CountsLinesAndColumns) {
    const LocationCase& c = GetParam();
    const SourceLocation location = LineIndex(c.source).Locate(c.position);
    EXPECT_EQ(location.line, c.line);
    EXPECT_EQ(location.column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, LineIndexTest,
    ::testing::Values(LocationCase{"start", "abc", 0, 1, 1}, LocationCase{"third", "abc", 2, 1, 3},
                      LocationCase{"endOfText", "abc", 3, 1, 4},
                      LocationCase{"crLf", "x = 1;\r\nz = 2;\r\ny = #;", 20, 3, 5},
                      LocationCase{"lfCrIsOneBreak", "a\n\rb", 3, 2, 1},
                      LocationCase{"twoCrAreTwoBreaks", "a\r\rb", 3, 3, 1},
                      LocationCase{"twoLfAreTwoBreaks", "a\n\nb", 3, 3, 1},
                      LocationCase{"crLfCrLf", "a\r\n\r\nb", 5, 3, 1},
                      LocationCase{"lfCrLf", "a\n\r\nb", 4, 3, 1},
                      LocationCase{"loneCr", "ab\rcd", 4, 2, 2},
                      LocationCase{"insideAPair", "a\r\nb", 2, 2, 1},
                      LocationCase{"tabIsOneColumn", "\t\tx", 2, 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

class ReportErrorTest : public ::testing::Test {
protected:
    // The sink captures this, so the fixture must outlive the returned build. Every delivered
    // message is appended to received in call order.
    ScriptBuild MakeBuild(std::string fileName, std::string_view text) {
        return ScriptBuild(std::move(fileName), text,
                           [this](std::string_view message, uint32_t positionWord) {
                               received.push_back({std::string(message), positionWord});
                           });
    }
    std::vector<Received> received;
};

TEST_F(ReportErrorTest, FormatsNameLineAndMessageWithCrLf) {
    ScriptBuild build = MakeBuild("dir/test.scr", "x = 1;\r\nz = 2;\r\ny = #;");
    ReportError(build, 20, "'%s' : function does not take %d arguments", "sin", 2);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message,
              "dir/test.scr(3) : Error : 'sin' : function does not take 2 arguments\r\n");
    EXPECT_EQ(received[0].positionWord, 3u * 65536u + 5u);
    EXPECT_EQ(build.ErrorCount(), 1);
}

TEST_F(ReportErrorTest, CountsEvenWithoutASink) {
    // Built with no sink, so nothing is delivered, but each ReportError still raises the count.
    ScriptBuild build("a.scr", "abc");
    ReportError(build, 0, "one");
    ReportError(build, 1, "two");
    EXPECT_EQ(build.ErrorCount(), 2);
}

TEST_F(ReportErrorTest, CutsLongTextsToTheLimitAndKeepsCrLf) {
    // A 2000-character file name alone makes the message longer than the limit. The cut keeps the
    // start of the name and still ends the message with CR LF.
    ScriptBuild build = MakeBuild(std::string(2000, 'f'), "x");
    ReportError(build, 0, "%s", std::string(3000, 'm').c_str());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message.size(), kMaxScriptMessageLength);
    EXPECT_EQ(received[0].message.substr(0, 5), "fffff");
    EXPECT_EQ(received[0].message.substr(received[0].message.size() - 2), "\r\n");
}

TEST_F(ReportErrorTest, ShortTextsAreNotCut) {
    ScriptBuild build = MakeBuild("f.scr", "x");
    // 990 characters plus the prefix and CR LF fit under the limit, so the message arrives whole.
    const std::string message(990, 'm');
    ReportError(build, 0, "%s", message.c_str());
    ASSERT_EQ(received.size(), 1u);
    // "f.scr(1) : Error : " is 19 characters; with the message and CR LF it is 1011.
    EXPECT_EQ(received[0].message, "f.scr(1) : Error : " + message + "\r\n");
}

TEST_F(ReportErrorTest, PositionWordTakesTheColumnModulo65536) {
    const std::string text = "\n" + std::string(70000, ' ') + "#";
    ScriptBuild build = MakeBuild("f.scr", text);
    ReportError(build, text.size() - 1, "x");
    ASSERT_EQ(received.size(), 1u);
    // The column is reduced modulo 65536 (70001 becomes 4465) instead of carrying into the line
    // bits, giving 131072 + 4465.
    EXPECT_EQ(received[0].positionWord, 2u * 65536u + (70001u % 65536u));
}

TEST_F(ReportErrorTest, ANulByteDoesNotEndTheText) {
    // The explicit length keeps the embedded NUL, and Source must return all 8 bytes.
    const std::string text("x = 1;\0#", 8);
    ScriptBuild build = MakeBuild("f.scr", text);
    EXPECT_EQ(build.Source(), text);
}

} // namespace
} // namespace kestrova
