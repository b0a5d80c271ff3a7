/*
 * Tests HelpPagePath, which picks help.html beside the program if that is a file, else the copy in
 * a data directory given relative to the program, and otherwise still returns the path beside the
 * program. Each case builds a small tree in a fresh temporary directory, so no case sees another's
 * files.
 */
#include "install/HelpLocation.h"

#include "KestrovaVersion.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// One layout: the help pages to create, and the path that HelpPagePath must return.
struct HelpCase {
    const char* name;
    std::vector<const char*> pages; // help pages that exist, relative to the root
    const char* expected;           // relative to the root
};

// The program lies in <root>/prefix/bin.
const HelpCase kCases[] = {
    {"BuildTreeBesideTheProgram", {"prefix/bin/help.html"}, "prefix/bin/help.html"},
    {"InstalledUnderShare", {"prefix/share/kestrova/help.html"}, "prefix/share/kestrova/help.html"},
    {"BesideWinsOverShare",
     {"prefix/bin/help.html", "prefix/share/kestrova/help.html"},
     "prefix/bin/help.html"},
    {"NeitherFallsBackBesideTheProgram", {}, "prefix/bin/help.html"},
    {"AnotherProgramsShareDoesNotCount", {"prefix/share/other/help.html"}, "prefix/bin/help.html"},
};

class HelpLocationTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpLocationTest, FindsThePage) {
    test::TempDir dir;
    fs::create_directories(dir / "prefix/bin");
    for (const char* page : GetParam().pages) {
        fs::create_directories((dir / page).parent_path());
        test::TempDir::WriteFile(dir / page, "<html></html>");
    }
    // The data directory "../share/kestrova" is resolved from prefix/bin, so it names
    // prefix/share/kestrova.
    EXPECT_EQ(HelpPagePath(dir / "prefix/bin", "../share/kestrova"), dir / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HelpLocationTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HelpLocation, DirectoryNamedLikeThePageIsNotThePage) {
    test::TempDir dir;
    // A directory called help.html beside the program is passed over for the file in share, so the
    // check wants a file, not just an existing path.
    fs::create_directories(dir / "prefix/bin/help.html");
    fs::create_directories(dir / "prefix/share/kestrova");
    test::TempDir::WriteFile(dir / "prefix/share/kestrova/help.html", "x");
    EXPECT_EQ(HelpPagePath(dir / "prefix/bin", "../share/kestrova"),
              dir / "prefix/share/kestrova/help.html");
}

// Without a layout given, the one this build installs: bin/ to share/kestrova/ by default.
TEST(HelpLocation, BuildsInstallLayoutIsTheDefault) {
    test::TempDir dir;
    const fs::path programs = dir / "prefix/bin";
    // lexically_normal collapses any ".." in kDataDirFromPrograms, so the expected path compares
    // equal to what HelpPagePath returns. The last check pins the default data directory to one
    // named kestrova.
    const fs::path data = (programs / kDataDirFromPrograms).lexically_normal();
    fs::create_directories(programs);
    fs::create_directories(data);
    test::TempDir::WriteFile(data / "help.html", "x");
    EXPECT_EQ(HelpPagePath(programs), data / "help.html");
    EXPECT_EQ(data.filename(), "kestrova");
}

} // namespace
} // namespace kestrova
