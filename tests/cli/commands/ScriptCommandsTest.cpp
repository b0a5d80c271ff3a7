#include "Cli.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::cli {
namespace {

using test::TempDir;

class ScriptBuildCommandTest : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        return RunCli(arguments, out, err);
    }

    TempDir dir;
    std::string script = (dir / "test.scr").string();
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ScriptBuildCommandTest, CleanBuildPrintsTheSummaryAndWritesBothFiles) {
    TempDir::WriteFile(script, "// counts to ten\r\nn = 0;\r\nwhile (n < 10) n++;\r\n");
    EXPECT_EQ(Run({"script", "build", script}), kExitOk);
    EXPECT_EQ(out.str(), ">>> " + script + " - 0 error(s), build succeeded\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(dir.Listing(), "test.asm test.bin test.scr");
    const std::string image = TempDir::ReadFile(dir / "test.bin");
    EXPECT_EQ(image.substr(0, 4), "!SCR");
    EXPECT_EQ(image.substr(image.size() - 2), std::string("n\0", 2));
    EXPECT_EQ(TempDir::ReadFile(dir / "test.asm").substr(0, 22), "# !SCR\n\n# Bytecodes\n\t\t");
}

TEST_F(ScriptBuildCommandTest, ErrorsArePrintedOneALineAndRemoveOldOutputs) {
    TempDir::WriteFile(script, "x = 1;");
    ASSERT_EQ(Run({"script", "build", script}), kExitOk);

    TempDir::WriteFile(script, "x = 1;\r\n\r\ny = #;\r\nbreak;");
    EXPECT_EQ(Run({"script", "build", script}), kExitFailed);
    EXPECT_EQ(out.str(), script + "(3) : Error : undeclared identifier '#'\n" + script +
                             "(3) : Error : syntax error : '='\n" + script +
                             "(4) : Error : illegal 'break'\n" + ">>> " + script +
                             " - 3 error(s), build failed\n");
    EXPECT_EQ(err.str(), "kestrova-cli: build of " + script + " failed with 3 error(s)\n");
    EXPECT_EQ(dir.Listing(), "test.scr");
}

TEST_F(ScriptBuildCommandTest, UnreadableFileIsAFailure) {
    const std::string missing = (dir / "none.scr").string();
    EXPECT_EQ(Run({"script", "build", missing}), kExitFailed);
    EXPECT_EQ(err.str(), "kestrova-cli: cannot read " + missing + ": No such file or directory\n");
    EXPECT_EQ(out.str(), "");

    EXPECT_EQ(Run({"script", "build", dir.Path().string()}), kExitFailed);
    EXPECT_NE(err.str().find("cannot read"), std::string::npos);
}

TEST_F(ScriptBuildCommandTest, UnwritableOutputIsAFailure) {
    std::filesystem::create_directory(dir / "test.bin");
    TempDir::WriteFile(script, "x = 1;");
    EXPECT_EQ(Run({"script", "build", script}), kExitFailed);
    EXPECT_EQ(err.str(), "kestrova-cli: cannot write " + (dir / "test.bin").string() + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "test.bin"));
}

TEST_F(ScriptBuildCommandTest, WrongArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> wrong = {
        {"script"}, {"script", "build"}, {"script", "build", "a", "b"}, {"script", "compile", "a"}};
    for (const auto& arguments : wrong) {
        EXPECT_EQ(Run(arguments), kExitUsage) << arguments.size();
        EXPECT_EQ(err.str(), "usage: kestrova-cli script build FILE\n");
    }
}

} // namespace
} // namespace kestrova::cli
