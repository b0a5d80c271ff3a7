/*
 * Tests the helpers that turn a script path into its outputs: ChangeExtension, FormatBuildSummary
 * and BuildScriptFiles. BuildScriptFiles compiles script text, writes a .bin image and a .asm
 * listing beside the script, and passes each error message to a callback. The fixture places the
 * script in a temporary directory and collects the messages in the order they arrive.
 */
#include "script/ScriptBuildFiles.h"

#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "script/ScriptImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

struct ExtensionCase {
    const char* name;
    std::string path;
    std::string changed;
};

class ChangeExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ChangeExtensionTest, ReplacesTheExtensionOfTheLastComponent) {
    EXPECT_EQ(ChangeExtension(GetParam().path, "bin"), GetParam().changed);
}

// Only a dot in the last path component, after its first character, starts an extension, and both
// slash and backslash end a directory. With no extension, the new one is appended without a dot,
// so "test" becomes "testbin". A trailing dot is kept, so "name." becomes "name.bin".
INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeExtensionTest,
    ::testing::Values(ExtensionCase{"defaultScript", "example.scr", "example.bin"},
                      ExtensionCase{"oneLetterName", "x.scr", "x.bin"},
                      ExtensionCase{"noDotAppends", "test", "testbin"},
                      ExtensionCase{"dotInADirectory", "my.dir/test", "my.dir/testbin"},
                      ExtensionCase{"dotInABackslashDirectory", "my.dir\\test", "my.dir\\testbin"},
                      ExtensionCase{"directoryAndName", "dir/x.scr", "dir/x.bin"},
                      ExtensionCase{"lastDotCounts", "a.b.scr", "a.b.bin"},
                      ExtensionCase{"leadingDotIsNoExtension", ".scr", ".scrbin"},
                      ExtensionCase{"hiddenFileInDirectory", "dir/.hidden", "dir/.hiddenbin"},
                      ExtensionCase{"trailingDot", "name.", "name.bin"},
                      ExtensionCase{"empty", "", "bin"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildSummaryTest, SaysHowManyErrorsAndWhetherTheBuildSucceeded) {
    EXPECT_EQ(FormatBuildSummary("test.scr", 0), ">>> test.scr - 0 error(s), build succeeded");
    EXPECT_EQ(FormatBuildSummary("dir/t.scr", 3), ">>> dir/t.scr - 3 error(s), build failed");
}

class BuildScriptFilesTest : public ::testing::Test {
protected:
    ScriptBuildOutcome Build(std::string_view text) {
        // Each build starts with an empty list, so a test that builds twice sees only the last
        // build's messages.
        messages.clear();
        // The second callback argument is ignored here; messages keeps only the text.
        return BuildScriptFiles(script, text, [this](std::string_view message, uint32_t) {
            messages.emplace_back(message);
        });
    }

    test::TempDir dir;
    std::string script = (dir / "test.scr").string();
    std::vector<std::string> messages;
};

TEST_F(BuildScriptFilesTest, CleanBuildWritesImageAndListingBesideTheScript) {
    const ScriptBuildOutcome outcome = Build("x = 1;");
    EXPECT_EQ(outcome.errorCount, 0);
    EXPECT_EQ(outcome.summary, ">>> " + script + " - 0 error(s), build succeeded");
    EXPECT_EQ(outcome.imagePath, (dir / "test.bin").string());
    EXPECT_EQ(outcome.listingPath, (dir / "test.asm").string());
    EXPECT_TRUE(outcome.imageWritten);
    EXPECT_TRUE(outcome.listingWritten);
    EXPECT_EQ(test::Hex(test::ReadFileBytes(outcome.imagePath)),
              "21 53 43 52 00 08 00 00 01 00 11 00 00 0d 01 1e 0b ff 78 00");
    const std::vector<uint8_t> listing = test::ReadFileBytes(outcome.listingPath);
    EXPECT_EQ(std::string(listing.begin(), listing.end()),
              "# !SCR\n\n# Bytecodes\n\t\tPUSH &x\n\t\tPUSH  1(B)\n\t\tASSIGN\n\t\tPOP\n"
              "\t\tHALT\n\n# Variables\n\t\t[0]\tx\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(BuildScriptFilesTest, FailedBuildLeavesNeitherFileBehind) {
    ASSERT_EQ(Build("x = 1;").errorCount, 0);
    const ScriptBuildOutcome outcome = Build("x = ;\ny = #;");
    EXPECT_EQ(outcome.errorCount, 3);
    EXPECT_EQ(outcome.summary, ">>> " + script + " - 3 error(s), build failed");
    // The first, clean build wrote both files, and the failed build must remove them, so stale
    // output never sits beside a broken script.
    EXPECT_FALSE(std::filesystem::exists(outcome.imagePath));
    EXPECT_FALSE(std::filesystem::exists(outcome.listingPath));
    EXPECT_FALSE(outcome.imageWritten);
    // Messages arrive in the order the compiler reports them, not sorted by line, and each ends
    // with a carriage return and line feed.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            script + "(2) : Error : undeclared identifier '#'\r\n",
                            script + "(1) : Error : syntax error : '='\r\n",
                            script + "(2) : Error : syntax error : '='\r\n",
                        }));
}

TEST_F(BuildScriptFilesTest, UnwritableDirectoryIsReported) {
    script = (dir / "missing/test.scr").string();
    const ScriptBuildOutcome outcome = Build("x = 1;");
    // A failed write shows only in the written flags; it does not add to the error count.
    EXPECT_EQ(outcome.errorCount, 0);
    EXPECT_FALSE(outcome.imageWritten);
    EXPECT_FALSE(outcome.listingWritten);
}

} // namespace
} // namespace kestrova
