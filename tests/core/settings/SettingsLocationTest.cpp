/*
 * Tests the rule that picks the settings file from a SettingsEnvironment. KESTROVA_HOME comes
 * first, then the top of a build tree and then an owned program directory outside system
 * directories. After those comes XDG_CONFIG_HOME if it is absolute, then HOME/.config, and
 * otherwise the bare file name. IsSystemDirectory matches whole path components.
 * ProbeProgramDirectory fills an environment from a real directory, where a CMakeCache.txt marks
 * the build tree top. CurrentSettingsEnvironment reads the running process.
 */
#include "settings/SettingsLocation.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace kestrova {
namespace {

// A description for the failure output, the environment, and the expected path.
struct LocationCase {
    const char* what;
    SettingsEnvironment environment;
    const char* expected;
};

// Fields: KESTROVA_HOME, program directory, build tree top, owned, install prefix, XDG, HOME.
TEST(SettingsLocationTest, OneRuleForEveryLayout) {
    // Being owned is not enough in a system directory: "/opt" owned by root falls back to
    // XDG_CONFIG_HOME, "/usr/local" is rejected whatever the prefix, and so is a build tree below
    // "/usr". An empty or relative XDG_CONFIG_HOME falls through to HOME/.config/kestrova.
    const LocationCase cases[] = {
        {"KESTROVA_HOME wins over a build tree",
         {"/srv/demo", "/home/u/k/build/src/gui", "/home/u/k/build", true, "/usr/local", "/x",
          "/home/u"},
         "/srv/demo/Kestrova.ini"},
        {"build tree: the window's folder gives the tree's top",
         {"", "/home/u/k/build/src/gui", "/home/u/k/build", true, "/usr/local", "/x", "/home/u"},
         "/home/u/k/build/Kestrova.ini"},
        {"build tree: the command line's folder gives the same file",
         {"", "/home/u/k/build/src/cli", "/home/u/k/build", true, "/usr/local", "/x", "/home/u"},
         "/home/u/k/build/Kestrova.ini"},
        {"unpacked folder the user owns",
         {"", "/home/u/kestrova-1.0/bin", "", true, "/usr/local", "/x", "/home/u"},
         "/home/u/kestrova-1.0/bin/Kestrova.ini"},
        {"a folder of somebody else",
         {"", "/home/other/kestrova", "", false, "/usr/local", "", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"installed in a user prefix the user owns",
         {"", "/home/u/.local/bin", "", true, "/home/u/.local", "", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"installed in /usr, run as root who owns it",
         {"", "/usr/bin", "", true, "/usr", "", "/root"},
         "/root/.config/kestrova/Kestrova.ini"},
        {"unpacked below /opt by root",
         {"", "/opt/kestrova/bin", "", true, "/usr/local", "/x", "/root"},
         "/x/kestrova/Kestrova.ini"},
        {"/usr/local is a system directory whatever the prefix",
         {"", "/usr/local/bin", "", true, "/home/u/inst", "", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"a build tree below /usr is no place either",
         {"", "/usr/src/k/build/src/gui", "/usr/src/k/build", true, "/usr/local", "", "/root"},
         "/root/.config/kestrova/Kestrova.ini"},
        {"XDG_CONFIG_HOME when not beside the program",
         {"", "/usr/bin", "", false, "/usr", "/x", "/home/u"},
         "/x/kestrova/Kestrova.ini"},
        {"a relative XDG_CONFIG_HOME is ignored",
         {"", "/usr/bin", "", false, "/usr", "rel", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"nothing known", {}, "Kestrova.ini"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(SettingsFilePath(c.environment).string(), c.expected) << c.what;
    }
}

TEST(SettingsLocationTest, SystemDirectoriesAreMatchedByWholeNames) {
    // The root counts as a system directory, and so does anything under the given prefix; a
    // trailing slash on the prefix makes no difference.
    EXPECT_TRUE(IsSystemDirectory("/usr/bin", ""));
    EXPECT_TRUE(IsSystemDirectory("/", ""));
    EXPECT_TRUE(IsSystemDirectory("/home/u/p/bin", "/home/u/p/"));
    // Only whole components match: "/usrlocal" is not "/usr", and "/home/u/prefix2" is not under
    // "/home/u/prefix".
    EXPECT_FALSE(IsSystemDirectory("/usrlocal/bin", ""));
    EXPECT_FALSE(IsSystemDirectory("/home/u/optics", "/"));
    EXPECT_FALSE(IsSystemDirectory("/home/u/prefix2/bin", "/home/u/prefix"));
}

// The same layouts on a real file system: a build tree with the window and the command line in
// their own folders, and an unpacked folder.
TEST(SettingsLocationTest, ProbedBuildTreeGivesBothProgramsOneFile) {
    test::TempDir tree;
    std::filesystem::create_directories(tree / "build/src/gui");
    std::filesystem::create_directories(tree / "build/src/cli");
    std::filesystem::create_directories(tree / "unpacked/bin");
    // The empty CMakeCache.txt is what marks "build" as the tree top.
    test::TempDir::WriteFile(tree / "build/CMakeCache.txt", "");

    SettingsEnvironment window = ProbeProgramDirectory(tree / "build/src/gui");
    SettingsEnvironment cli = ProbeProgramDirectory(tree / "build/src/cli");
    EXPECT_EQ(window.buildTreeTop, tree / "build");
    EXPECT_EQ(SettingsFilePath(window), tree / "build/Kestrova.ini");
    EXPECT_EQ(SettingsFilePath(cli), SettingsFilePath(window));

    SettingsEnvironment unpacked = ProbeProgramDirectory(tree / "unpacked/bin");
    // With a fixed HOME the expected path does not depend on the user running the tests.
    unpacked.home = "/home/nobody";
    EXPECT_TRUE(unpacked.buildTreeTop.empty());
    EXPECT_TRUE(unpacked.programDirectoryOwned);
    EXPECT_EQ(SettingsFilePath(unpacked), tree / "unpacked/bin/Kestrova.ini");
}

TEST(SettingsLocationTest, TheCurrentEnvironmentSeesKestrovaHomeAndTheProgram) {
    const char* saved = std::getenv("KESTROVA_HOME");
    // The old value is copied now, since setenv may overwrite the storage that saved points to.
    const std::string previous = saved ? saved : "";
    ::setenv("KESTROVA_HOME", "/somewhere/else", 1);
    const SettingsEnvironment environment = CurrentSettingsEnvironment();
    // The variable is restored before any check, so a failing expectation cannot leave it changed
    // for later tests.
    if (saved) {
        ::setenv("KESTROVA_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("KESTROVA_HOME");
    }
    EXPECT_EQ(environment.kestrovaHome, "/somewhere/else");
    // The test binary itself lies in the program directory.
    EXPECT_TRUE(std::filesystem::exists(environment.programDirectory / "core_settings_tests"));
    // The tests run from the build tree.
    EXPECT_TRUE(std::filesystem::exists(environment.buildTreeTop / "CMakeCache.txt"));
    EXPECT_EQ(SettingsFilePath(environment).string(), "/somewhere/else/Kestrova.ini");
}

} // namespace
} // namespace kestrova
