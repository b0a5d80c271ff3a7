/*
 * Tests the script page's helper rules: the path used when saving, the path kept when opening
 * (relative below the program directory), decoding a message's line-and-column word, and
 * VariablePollCursor, which hands out at most ten variable rows per tick and wraps around.
 */
#include "script/ScriptPageRules.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(ScriptSavePath, AppendsTheExtensionOnlyWithoutAnyDot) {
    // ".scr" is added only when the path holds no dot anywhere, so a dot in a directory name also
    // blocks it. An empty path stays empty.
    EXPECT_EQ(ScriptSavePath("test"), "test.scr");
    EXPECT_EQ(ScriptSavePath("my.dir/test"), "my.dir/test");
    EXPECT_EQ(ScriptSavePath("my.dir\\test"), "my.dir\\test");
    EXPECT_EQ(ScriptSavePath("test.txt"), "test.txt");
    EXPECT_EQ(ScriptSavePath(""), "");
}

struct OpenCase {
    const char* chosen;
    const char* directory;
    const char* expected;
};

class ScriptOpenPathTest : public testing::TestWithParam<OpenCase> {};

TEST_P(ScriptOpenPathTest, KeepsFilesBelowTheDirectoryRelative) {
    EXPECT_EQ(ScriptOpenPath(GetParam().chosen, GetParam().directory), GetParam().expected);
}

// A file below the directory becomes relative, with or without a trailing slash on the directory.
// A prefix must end at a separator and match in case. Paths outside keep their absolute form, and
// if their file name has no extension they gain ".scr", even under a dotted directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, ScriptOpenPathTest,
    testing::Values(OpenCase{"/opt/kestrova/demo.scr", "/opt/kestrova", "demo.scr"},
                    OpenCase{"/opt/kestrova/scripts/a.scr", "/opt/kestrova/", "scripts/a.scr"},
                    OpenCase{"/opt/kestrova2/a.scr", "/opt/kestrova", "/opt/kestrova2/a.scr"},
                    OpenCase{"/opt/Kestrova/a.scr", "/opt/kestrova", "/opt/Kestrova/a.scr"},
                    OpenCase{"/home/u/run", "/opt/kestrova", "/home/u/run.scr"},
                    OpenCase{"/home/u.d/run", "/opt/kestrova", "/home/u.d/run.scr"},
                    OpenCase{"/x.scr", "/", "x.scr"}));

TEST(MessagePosition, DecodesLineAndColumnAndSkipsPageMessages) {
    // The word is line * 65536 + column. A negative word, used for messages about the page rather
    // than a text position, decodes to no location.
    const auto location = DecodeMessagePosition(3 * 65536 + 5);
    ASSERT_TRUE(location);
    EXPECT_EQ(location->line, 3);
    EXPECT_EQ(location->column, 5);
    EXPECT_FALSE(DecodeMessagePosition(-1));
}

TEST(VariablePollCursor, TwentyFiveRowsRefreshInThreeTicks) {
    VariablePollCursor cursor;
    // Each call returns at most ten consecutive row indices from where the previous call stopped.
    // The call that reaches the last row resets the position to 0: 25 rows give 0-9, 10-19, then
    // 20-24.
    const auto first = cursor.NextRows(25);
    const auto second = cursor.NextRows(25);
    const auto third = cursor.NextRows(25);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front(), 0);
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(second.front(), 10);
    EXPECT_EQ(third, (std::vector<int>{20, 21, 22, 23, 24}));
    EXPECT_EQ(cursor.Position(), 0) << "the tick that reached the end starts over";
    EXPECT_EQ(cursor.NextRows(25).front(), 0);
}

TEST(VariablePollCursor, AnExactMultipleNeedsOneEmptyTickToStartOver) {
    VariablePollCursor cursor;
    // With exactly 20 rows, the second call ends on the last row without passing it, so the third
    // call returns nothing and resets the cursor. Zero rows always give an empty list.
    cursor.NextRows(20);
    cursor.NextRows(20);
    EXPECT_TRUE(cursor.NextRows(20).empty());
    EXPECT_EQ(cursor.NextRows(20).size(), 10u);
    VariablePollCursor none;
    EXPECT_TRUE(none.NextRows(0).empty());
}

} // namespace
} // namespace kestrova
