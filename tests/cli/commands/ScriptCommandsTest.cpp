/*
 * Tests the script subcommands. build compiles a source file into an image and a listing beside
 * it, while download, run, vars and stop work against a virtual controller. ScriptBuildCommandTest
 * calls RunCli directly with string streams and empties them before each call, so out and err hold
 * only the last run. ScriptSessionTest adds a default virtual device and puts its port first in
 * every call, so one test can build, download, run, watch and stop the same controller in
 * sequence.
 */
#include "ScriptCommands.h"
#include "Cli.h"

#include "TempDir.h"
#include "VirtualDevice.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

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
    // Returns the exit status; out and err are emptied first so the checks see only this run.
    int Run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        return RunCli(arguments, out, err);
    }

    TempDir dir;
    // Builds put test.bin and test.asm beside this file. The member is declared after dir because
    // members initialise in declaration order.
    std::string script = (dir / "test.scr").string();
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ScriptBuildCommandTest, CleanBuildPrintsTheSummaryAndWritesBothFiles) {
    // CRLF line endings and a comment line are accepted.
    TempDir::WriteFile(script, "// counts to ten\r\nn = 0;\r\nwhile (n < 10) n++;\r\n");
    EXPECT_EQ(Run({"script", "build", script}), kExitOk);
    EXPECT_EQ(out.str(), ">>> " + script + " - 0 error(s), build succeeded\n");
    EXPECT_EQ(err.str(), "");
    // The image and the listing take the source's name with the extension replaced.
    EXPECT_EQ(dir.Listing(), "test.asm test.bin test.scr");
    const std::string image = TempDir::ReadFile(dir / "test.bin");
    EXPECT_EQ(image.substr(0, 4), "!SCR");
    EXPECT_EQ(image.substr(image.size() - 2), std::string("n\0", 2));
    // The listing opens with the image's tag as a comment, followed by a Bytecodes heading.
    EXPECT_EQ(TempDir::ReadFile(dir / "test.asm").substr(0, 22), "# !SCR\n\n# Bytecodes\n\t\t");
}

TEST_F(ScriptBuildCommandTest, ErrorsArePrintedOneALineAndRemoveOldOutputs) {
    TempDir::WriteFile(script, "x = 1;");
    // A first good build leaves an image and a listing for the failing build to remove.
    ASSERT_EQ(Run({"script", "build", script}), kExitOk);

    TempDir::WriteFile(script, "x = 1;\r\n\r\ny = #;\r\nbreak;");
    EXPECT_EQ(Run({"script", "build", script}), kExitFailed);
    // Each error is one line of the form file(line) : Error : message, in source order, with line
    // numbers counted across CRLF lines. The summary line comes last.
    EXPECT_EQ(out.str(), script + "(3) : Error : undeclared identifier '#'\n" + script +
                             "(3) : Error : syntax error : '='\n" + script +
                             "(4) : Error : illegal 'break'\n" + ">>> " + script +
                             " - 3 error(s), build failed\n");
    EXPECT_EQ(err.str(), "kestrova-cli: build of " + script + " failed with 3 error(s)\n");
    // Neither the old image nor the old listing survives the failed build.
    EXPECT_EQ(dir.Listing(), "test.scr");
}

TEST_F(ScriptBuildCommandTest, UnreadableFileIsAFailure) {
    const std::string missing = (dir / "none.scr").string();
    EXPECT_EQ(Run({"script", "build", missing}), kExitFailed);
    EXPECT_EQ(err.str(), "kestrova-cli: cannot read " + missing + ": No such file or directory\n");
    EXPECT_EQ(out.str(), "");

    // A directory given as the source also fails to read.
    EXPECT_EQ(Run({"script", "build", dir.Path().string()}), kExitFailed);
    EXPECT_NE(err.str().find("cannot read"), std::string::npos);
}

TEST_F(ScriptBuildCommandTest, UnwritableOutputIsAFailure) {
    // A directory where the image would go makes the write fail, and that directory is left as it
    // was.
    std::filesystem::create_directory(dir / "test.bin");
    TempDir::WriteFile(script, "x = 1;");
    EXPECT_EQ(Run({"script", "build", script}), kExitFailed);
    EXPECT_EQ(err.str(), "kestrova-cli: cannot write " + (dir / "test.bin").string() + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "test.bin"));
}

TEST_F(ScriptBuildCommandTest, WrongArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> wrong = {
        {"script"}, {"script", "build"}, {"script", "build", "a", "b"}, {"script", "compile", "a"}};
    // Each wrong form prints exactly the usage text on stderr.
    for (const auto& arguments : wrong) {
        EXPECT_EQ(Run(arguments), kExitUsage) << arguments.size();
        EXPECT_EQ(err.str(), std::string(kScriptUsage) + "\n");
    }
}

// The script tools against a virtual controller on a pseudo-terminal of this process.
class ScriptSessionTest : public ScriptBuildCommandTest {
protected:
    void SetUp() override {
        std::string error;
        // A default configuration; the tests then address device 1.
        device = sim::VirtualDevice::Start(sim::SimConfig{}, &error);
        ASSERT_NE(device, nullptr) << error;
    }
    int OnDevice(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", device->SlavePath()});
        return Run(arguments);
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    static std::vector<std::string> Split(const std::string& line, char separator) {
        std::vector<std::string> fields;
        std::istringstream stream(line);
        for (std::string field; std::getline(stream, field, separator);) {
            fields.push_back(field);
        }
        return fields;
    }

    std::unique_ptr<sim::VirtualDevice> device;
    // Where build and download place the image of script.
    std::string image = (dir / "test.bin").string();
};

// speed and turns are set once (100, then 100 / 4 = 25), and ticks grows by one on each pass of a
// loop that sleeps 10 ms. The tests expect them as variables 1 to 3 in that order.
constexpr const char* kCountingScript =
    "speed = 100; turns = speed / 4;\nloop:\n  ticks += 1;\n  sleep(10);\n  goto loop;\n";

TEST_F(ScriptSessionTest, DownloadRunWatchAndStop) {
    TempDir::WriteFile(script, kCountingScript);
    // Downloading a source builds it first, writing test.bin, then sends that image.
    ASSERT_EQ(OnDevice({"script", "download", script}), kExitOk) << err.str();
    const std::string file = TempDir::ReadFile(image);
    const std::vector<uint8_t> program = device->ScriptProgram(1);
    ASSERT_FALSE(program.empty());
    // The stored program must match the start of the image file byte for byte.
    EXPECT_EQ(std::string(program.begin(), program.end()), file.substr(0, program.size()));
    EXPECT_EQ(out.str(), ">>> " + script + " - 0 error(s), build succeeded\n>>> " + image +
                             " - download " + std::to_string(program.size()) +
                             " byte(s) successfully\n");
    EXPECT_NE(err.str().find("downloading " + image), std::string::npos) << err.str();

    ASSERT_EQ(OnDevice({"script", "run"}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "script started on device 1 on " + device->SlavePath() + "\n");
    EXPECT_TRUE(device->ScriptRunning(1));
    // Gives the loop time to raise ticks above zero.
    SleepMs(100);

    // With the source the variables are named; without a file, as below, each is shown by its
    // number, and the controller decides how many lines come back.
    ASSERT_EQ(OnDevice({"script", "vars", script}), kExitOk) << err.str();
    const std::vector<std::string> named = Lines(out.str());
    ASSERT_EQ(named.size(), 3u) << out.str();
    EXPECT_EQ(named[0], "1\tspeed\t100");
    EXPECT_EQ(named[1], "2\tturns\t25");
    const std::vector<std::string> ticks = Split(named[2], '\t');
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[1], "ticks");
    EXPECT_GT(std::stoi(ticks[2]), 0);

    ASSERT_EQ(OnDevice({"script", "vars"}), kExitOk) << err.str();
    const std::vector<std::string> numbered = Lines(out.str());
    ASSERT_EQ(numbered.size(), 3u) << "as many as the controller answers for: " << out.str();
    EXPECT_EQ(numbered[0], "1\t1\t100");

    // Names are read from the image. Watching prints a CSV header, then one row per round, so
    // --count 4 gives four rows.
    ASSERT_EQ(OnDevice({"script", "vars", image, "--watch", "--rate", "50", "--count", "4"}),
              kExitOk)
        << err.str();
    const std::vector<std::string> rows = Lines(out.str());
    ASSERT_EQ(rows.size(), 5u) << out.str();
    EXPECT_EQ(rows[0], "time_ms,speed,turns,ticks");
    int lastTime = -1;
    int lastTicks = -1;
    for (size_t row = 1; row < rows.size(); ++row) {
        const std::vector<std::string> fields = Split(rows[row], ',');
        ASSERT_EQ(fields.size(), 4u) << rows[row];
        EXPECT_GT(std::stoi(fields[0]), lastTime);
        // Time must rise strictly and ticks must never fall.
        EXPECT_GE(std::stoi(fields[3]), lastTicks);
        lastTime = std::stoi(fields[0]);
        lastTicks = std::stoi(fields[3]);
    }
    // At 50 rounds a second the rounds are 20 ms apart, so four rounds span 3 × 20 = 60 ms; the
    // check accepts one less.
    EXPECT_GE(lastTime, 59) << "four rounds at 50 Hz span three periods";

    ASSERT_EQ(OnDevice({"script", "stop"}), kExitOk) << err.str();
    // Stopping reports that the motors keep their last command.
    EXPECT_EQ(out.str(), "script stopped on device 1 on " + device->SlavePath() +
                             " (the motors keep their last command)\n");
    EXPECT_FALSE(device->ScriptRunning(1));
}

TEST_F(ScriptSessionTest, AnImageIsSentAsItIsWithoutABuild) {
    TempDir::WriteFile(script, "x = 12;");
    // The image from this build is what gets sent; the source is then spoiled to show that
    // downloading a .bin does not compile anything.
    ASSERT_EQ(Run({"script", "build", script}), kExitOk);
    TempDir::WriteFile(script, "this does not compile");
    ASSERT_EQ(OnDevice({"script", "download", image}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), ">>> " + image + " - download 18 byte(s) successfully\n");
    ASSERT_EQ(OnDevice({"script", "run"}), kExitOk);
    SleepMs(50);
    // Variable 1 holds 12 as a float, the value set by the earlier image.
    EXPECT_EQ(device->GetFloat(1, obj::kScriptVariable, 1), 12.0f) << "the old image ran";
}

TEST_F(ScriptSessionTest, AnImageNamedInCapitalsIsSentFromThatName) {
    TempDir::WriteFile(script, "x = 7;");
    ASSERT_EQ(Run({"script", "build", script}), kExitOk);
    const std::string capitals = (dir / "SCRIPT.BIN").string();
    // The upper-case .BIN name is still taken as an image.
    std::filesystem::rename(image, capitals);
    ASSERT_EQ(OnDevice({"script", "download", capitals}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), ">>> " + capitals + " - download 18 byte(s) successfully\n");
}

TEST_F(ScriptSessionTest, FailedDownloadsSayWhyAndLeaveTheStoredScript) {
    TempDir::WriteFile(script, "kept = 1;");
    ASSERT_EQ(OnDevice({"script", "download", script}), kExitOk) << err.str();
    const std::vector<uint8_t> stored = device->ScriptProgram(1);
    const std::string bad = (dir / "bad.scr").string();
    TempDir::WriteFile(bad, "x = ;");
    const std::string fake = (dir / "fake.bin").string();
    TempDir::WriteFile(fake, "not an image");
    const std::string missing = (dir / "missing.bin").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string errorStart;
    };
    // A source that fails to build, a file that is not an image, a missing file, and device id 9,
    // which never answers. Each must leave the earlier program in place.
    const Case cases[] = {
        {{"script", "download", bad}, "kestrova-cli: build of " + bad + " failed with 1 error(s)"},
        {{"script", "download", fake}, "kestrova-cli: " + fake + " is not a script image"},
        {{"script", "download", missing},
         "kestrova-cli: cannot read " + missing + ": No such file or directory"},
        {{"--id", "9", "script", "download", image},
         "kestrova-cli: download of " + image + " to device 9 on " + device->SlavePath() +
             ": the controller did not take the image size: no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(OnDevice(c.arguments), kExitFailed);
        EXPECT_TRUE(err.str().find(c.errorStart) != std::string::npos) << err.str();
        // The program downloaded first survives every failed download.
        EXPECT_EQ(device->ScriptProgram(1), stored);
    }
}

TEST_F(ScriptSessionTest, RunWithoutAScriptAndUnreadableVariablesFail) {
    // A fresh device holds no script, so run gets an error answer and the message adds a hint.
    EXPECT_EQ(OnDevice({"script", "run"}), kExitFailed);
    EXPECT_EQ(err.str(), "kestrova-cli: device 1 on " + device->SlavePath() +
                             " did not start the script: error answer (no script downloaded?)\n");
    EXPECT_EQ(OnDevice({"script", "vars", script}), kExitFailed);
    EXPECT_NE(err.str().find("cannot read the variable names"), std::string::npos) << err.str();

    TempDir::WriteFile(script, "a = 1; b = 2;");
    ASSERT_EQ(Run({"script", "build", script}), kExitOk);
    TempDir::WriteFile(dir / "other.scr", "a = 1;");
    // Downloading other.scr builds other.bin, so test.bin still holds the two-variable image while
    // the controller holds the one-variable script.
    ASSERT_EQ(OnDevice({"script", "download", (dir / "other.scr").string()}), kExitOk);
    EXPECT_EQ(OnDevice({"script", "vars", script}), kExitFailed)
        << "the controller holds a script with one variable";
    // vars asks for variable 2, which the controller's script does not have.
    EXPECT_NE(err.str().find("reading script variable 2"), std::string::npos) << err.str();
}

TEST_F(ScriptSessionTest, WrongVariablesArgumentsAreUsageErrors) {
    const std::vector<std::vector<std::string>> wrong = {
        {"script", "vars", "a", "b"},
        {"script", "vars", "--count", "3"},
        {"script", "vars", "--watch", "--rate", "0"},
        {"script", "vars", "--watch", "--count", "-1"},
        {"script", "vars", "--every"},
        {"script", "run", "now"},
        {"script", "download"},
    };
    // The cases cover an extra word, --count without --watch, a zero rate, a negative count, an
    // unknown option, a word after run and a download with no file.
    for (const auto& arguments : wrong) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(OnDevice(arguments), kExitUsage);
        EXPECT_FALSE(err.str().empty());
    }
    // Argument checks run before any request is sent.
    EXPECT_EQ(device->Requests().size(), 0u) << "no usage error reaches the controller";
}

} // namespace
} // namespace kestrova::cli
