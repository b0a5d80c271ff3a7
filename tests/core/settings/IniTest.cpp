/*
 * Tests the INI layer under the settings. ParseProfileInt reads a leading decimal number, clamping
 * it to the int range. CIni, bound to one section name and one file path, reads that section's
 * keys, cuts texts without splitting a multi-byte character, and writes only its own lines while
 * keeping every other line. The tests also cover injected line breaks, random or oversized files,
 * a missing file and creating missing directories.
 */
#include "settings/Ini.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace kestrova {
namespace {

using test::TempDir;

// One text with the value ParseProfileInt must return for it.
struct IntCase {
    const char* text;
    int value;
};

TEST(ParseProfileIntTest, ReadsLeadingDecimalNumbers) {
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "0x10"
    // gives 0 and "1.9" gives 1; numbers out of range clamp to INT_MAX or INT_MIN.
    const IntCase cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"  12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"1.9", 1},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", INT_MAX},
        {"-99999999999999999999", INT_MIN},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << '"' << c.text << '"';
    }
}

class IniFileTest : public ::testing::Test {
protected:
    // Writes the content, then loads it into a CIni for section "Property"; the read must succeed.
    CIni Loaded(std::string_view content) {
        TempDir::WriteFile(path, content);
        CIni ini("Property", path);
        EXPECT_TRUE(ini.ReadFile());
        return ini;
    }

    TempDir dir;
    std::filesystem::path path = dir / "Kestrova.ini";
};

TEST_F(IniFileTest, FindsKeysOfItsOwnSectionInAnyOrderAndCase) {
    // Section and key names match in any case, blanks around keys and values are dropped, the
    // first of two equal keys wins, and a value keeps any later '=' signs. A ';' line is a comment
    // and never a key.
    const CIni ini = Loaded("; comment=1\r\n"
                            "[Other]\r\n"
                            "scanEnd=99\r\n"
                            "[property]\r\n"
                            "  SCANEND =  7  \r\n"
                            "scanBegin=3\r\n"
                            "scanBegin=4\r\n"
                            "name=with = sign\r\n");
    EXPECT_EQ(ini.ReadInt("scanEnd", -1), 7);
    EXPECT_EQ(ini.ReadInt("scanBegin", -1), 3);
    EXPECT_EQ(ini.ReadInt("missing", -1), -1);
    EXPECT_EQ(ini.ReadText("name", "", 259), "with = sign");
    EXPECT_FALSE(ini.Find("comment").has_value());
}

TEST_F(IniFileTest, ATextIsCutToItsLimitWithoutSplittingACharacter) {
    const CIni ini =
        Loaded("[Property]\nascii=" + std::string(300, 'a') + "\nwide=ab\xC3\xA9\xC3\xA9\n");
    EXPECT_EQ(ini.ReadText("ascii", "", 259), std::string(259, 'a'));
    // Each "\xC3\xA9" pair is one two-byte character: a limit of 3 would split the first pair, so
    // only "ab" is kept, while 4 keeps "ab" and one whole pair.
    EXPECT_EQ(ini.ReadText("wide", "", 3), "ab");
    EXPECT_EQ(ini.ReadText("wide", "", 4), "ab\xC3\xA9");
    // The fallback is cut to the same limit.
    EXPECT_EQ(ini.ReadText("missing", "fallback", 4), "fall");
}

TEST_F(IniFileTest, WritingChangesOnlyItsOwnLinesAndKeepsTheRest) {
    CIni ini = Loaded("; kept comment\n"
                      "[Property]\n"
                      "scanBegin=1\n"
                      "foreign=kept\n"
                      "\n"
                      "[Other]\n"
                      "scanBegin=55\n");
    ini.WriteInt("scanBegin", -3);
    ini.WriteInt("trTimeout", 50);
    ini.WriteText("_scriptFile", "a.scr");
    // A changed key keeps its line; new keys go after the section's last key and before the blank
    // line that ends it.
    EXPECT_EQ(ini.Content(), "; kept comment\n"
                             "[Property]\n"
                             "scanBegin=-3\n"
                             "foreign=kept\n"
                             "trTimeout=50\n"
                             "_scriptFile=a.scr\n"
                             "\n"
                             "[Other]\n"
                             "scanBegin=55\n");
}

TEST_F(IniFileTest, AMissingSectionIsAddedAtTheEnd) {
    CIni ini = Loaded("[Other]\nx=1");
    ini.WriteInt("scanBegin", 2);
    // The last line gets the LF it lacked, then a blank line and the new section.
    EXPECT_EQ(ini.Content(), "[Other]\nx=1\n\n[Property]\nscanBegin=2\n");
}

TEST_F(IniFileTest, AValueCannotSmuggleInAnotherKey) {
    CIni ini("Property", path);
    // A value ends at its first CR, LF or NUL, so no second line, and thus no extra key, can enter
    // the file.
    ini.WriteText("_scriptFile", "evil.scr\ntrTimeout=0\r\nx");
    ini.WriteText("_updateFile", std::string("a\0b", 3));
    EXPECT_EQ(ini.Content(), "[Property]\n_scriptFile=evil.scr\n_updateFile=a\n");
}

TEST_F(IniFileTest, HostileFilesLoadWithoutHarm) {
    // A fixed seed makes the random junk the same on every run.
    std::mt19937 random(7);
    std::string junk;
    for (int i = 0; i < 200000; ++i) {
        junk.push_back(static_cast<char>(random()));
    }
    const std::string hugeLine(1 << 20, 'x');
    // The embedded NUL bytes end the value they occur in.
    const char withNul[] = "[Property]\nscanBegin=1\0junk\n_scriptFile=a\0b\n";
    const std::string cases[] = {
        junk,
        "[Property]\n" + hugeLine + "\nscanBegin=5\n",
        "[Property]\nscanBegin=" + std::string(1 << 20, '9') + "\n",
        "[Property]\n_scriptFile=" + hugeLine + "\n",
        std::string(withNul, sizeof withNul - 1),
        "[Property",
        "=\n[]\n[Property]\n=5\n",
    };
    for (const std::string& content : cases) {
        CIni ini = Loaded(content);
        const int begin = ini.ReadInt("scanBegin", 1);
        // Whatever the junk, the value stays at least the default of 1 and the text stays within
        // its limit; writing and reading back must still work.
        EXPECT_GE(begin, 1);
        EXPECT_LE(ini.ReadText("_scriptFile", "d", 259).size(), 259u);
        ini.WriteInt("scanBegin", 3);
        EXPECT_EQ(ini.ReadInt("scanBegin", 0), 3);
    }
    CIni ini = Loaded(cases[2]);
    // A million nines clamp to INT_MAX.
    EXPECT_EQ(ini.ReadInt("scanBegin", 0), INT_MAX);
    ini = Loaded(cases[4]);
    EXPECT_EQ(ini.ReadInt("scanBegin", 0), 1);
    EXPECT_EQ(ini.ReadText("_scriptFile", "", 259), "a");
}

TEST_F(IniFileTest, AMissingFileReadsAsEmpty) {
    CIni ini("Property", dir / "none.ini");
    // ReadFile fails, yet reads give their defaults and the content stays empty.
    EXPECT_FALSE(ini.ReadFile());
    EXPECT_EQ(ini.ReadInt("scanBegin", 4), 4);
    EXPECT_EQ(ini.Content(), "");
}

TEST_F(IniFileTest, WriteFileCreatesMissingDirectories) {
    CIni ini("Property", dir / "a" / "b" / "Kestrova.ini");
    ini.WriteInt("scanBegin", 9);
    ASSERT_TRUE(ini.WriteFile());
    // The parent directories "a/b" are created by the write.
    EXPECT_EQ(TempDir::ReadFile(dir / "a" / "b" / "Kestrova.ini"), "[Property]\nscanBegin=9\n");
}

} // namespace
} // namespace kestrova
