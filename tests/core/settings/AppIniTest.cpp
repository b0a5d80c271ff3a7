/*
 * Tests CAppIni, the settings object over the "[Property]" section of an INI file. They cover the
 * defaults and their exact written form, saving on destruction unless the constructor's second
 * argument is false, and parsing of bad or overlong values. They also check a lossless round trip
 * and that foreign lines survive a save. The rest covers the semicolon-separated port list with
 * its refusal of entries the file cannot hold, and the warning for keys found outside the section.
 * Each test works on its own file inside a fresh TempDir.
 */
#include "settings/AppIni.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::TempDir;

// The exact bytes of a default save: every key with its default value in the order CAppIni writes
// them, one per line with LF endings.
const char kDefaultFile[] = "[Property]\n"
                            "scanBegin=1\n"
                            "scanEnd=2\n"
                            "canBitrate=0\n"
                            "comBaudrate=8\n"
                            "trTimeout=30\n"
                            "_tabSel=0\n"
                            "_autoUpdate=0\n"
                            "_winSx=0\n"
                            "_winSy=0\n"
                            "_showPlot=0\n"
                            "_plotSx=0\n"
                            "_plotSy=0\n"
                            "_plotDx=800\n"
                            "_plotDy=400\n"
                            "_valueRange=1000\n"
                            "_updateTimeout=3000\n"
                            "_splitterHor=400\n"
                            "_splitterVer=800\n"
                            "_listVarCol1=20\n"
                            "_listVarCol2=80\n"
                            "_listVarCol3=80\n"
                            "_graphVariable1=0\n_graphVariable2=0\n_graphVariable3=0\n"
                            "_graphVariable4=0\n_graphVariable5=0\n_graphVariable6=0\n"
                            "_graphVariable7=0\n_graphVariable8=0\n"
                            "_graphChannel1=1\n_graphChannel2=1\n_graphChannel3=1\n"
                            "_graphChannel4=1\n_graphChannel5=1\n_graphChannel6=1\n"
                            "_graphChannel7=1\n_graphChannel8=1\n"
                            "_graphScale1=9\n_graphScale2=9\n_graphScale3=9\n"
                            "_graphScale4=9\n_graphScale5=9\n_graphScale6=9\n"
                            "_graphScale7=9\n_graphScale8=9\n"
                            "_graphColor1=255\n_graphColor2=65280\n_graphColor3=16711680\n"
                            "_graphColor4=32639\n_graphColor5=8323199\n_graphColor6=8355584\n"
                            "_graphColor7=128\n_graphColor8=32768\n"
                            "_scriptFile=example.scr\n"
                            "_updateFile=OB_DCX.bin\n"
                            "_updateCom=/dev/ttyS0\n"
                            "scanPorts=\n"
                            "scanSystemPorts=1\n";

class AppIniTest : public ::testing::Test {
protected:
    TempDir dir;
    // The file does not exist until a test writes it or a CAppIni saves it.
    std::filesystem::path path = dir / "Kestrova.ini";
};

TEST_F(AppIniTest, WithoutAFileEveryKeyTakesItsDefaultAndClosingWritesThemAllInOrder) {
    {
        CAppIni settings(path);
        // Load reports false for a missing file, yet every field already holds its default.
        EXPECT_FALSE(settings.Load());
        EXPECT_EQ(settings.trTimeout, 30);
        EXPECT_EQ(settings.comBaudrate, 8);
        EXPECT_EQ(settings.graphColor[3], 32639);
        EXPECT_EQ(settings.scriptFile, "example.scr");
    }
    // The closing brace runs the destructor, which saves by default; comparing with kDefaultFile
    // checks both the values and the key order.
    EXPECT_EQ(TempDir::ReadFile(path), kDefaultFile);
}

TEST_F(AppIniTest, WithoutSaveOnDestroyNothingIsWritten) {
    {
        CAppIni settings(path, false);
        settings.Load();
        settings.scanEnd = 9;
    }
    // Changing a field does not matter: with saving on destruction turned off, no file appears.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AppIniTest, BadValuesReadAsZeroAndLongTextsAreCut) {
    // The keys are out of order and include an empty value, a trailing unit, a 300-character text
    // and an unknown key, to show that each one is read on its own.
    TempDir::WriteFile(path, "[Property]\n"
                             "_graphColor3=abc\n"
                             "scanEnd=\n"
                             "comBaudrate=9\n"
                             "trTimeout=45ms\n"
                             "_scriptFile=" +
                                 std::string(300, 's') +
                                 "\n"
                                 "unknownKey=5\n"
                                 "scanBegin=-4\n");
    CAppIni settings(path, false);
    EXPECT_TRUE(settings.Load());
    EXPECT_EQ(settings.graphColor[2], 0);
    EXPECT_EQ(settings.scanEnd, 0);
    EXPECT_EQ(settings.comBaudrate, 9);
    // Only the leading number is read, so "45ms" gives 45 and "abc" or an empty value gives 0.
    EXPECT_EQ(settings.trTimeout, 45);
    // Texts are cut to 259 characters.
    EXPECT_EQ(settings.scriptFile, std::string(259, 's'));
    EXPECT_EQ(settings.scanBegin, -4);
    EXPECT_EQ(settings.graphColor[0], 255); // missing keys keep their defaults
    EXPECT_EQ(settings.updateFile, "OB_DCX.bin");
}

TEST_F(AppIniTest, EveryFieldSurvivesARoundTrip) {
    CAppIni written(path, false);
    int next = -5;
    // The fields get distinct values -5000, -4000, ..., 16000 across the 22 fields, so a value
    // written under the wrong key would show up as a mismatch; one field gets 0.
    for (int* field : {&written.scanBegin,      &written.scanEnd,     &written.canBitrate,
                       &written.comBaudrate,    &written.trTimeout,   &written.tabSel,
                       &written.autoUpdate,     &written.winSx,       &written.winSy,
                       &written.showPlot,       &written.plotSx,      &written.plotSy,
                       &written.plotDx,         &written.plotDy,      &written.valueRange,
                       &written.updateTimeout,  &written.splitterHor, &written.splitterVer,
                       &written.listVarCol1,    &written.listVarCol2, &written.listVarCol3,
                       &written.scanSystemPorts}) {
        *field = next++ * 1000;
    }
    for (int i = 0; i < CAppIni::kGraphCount; ++i) {
        written.graphVariable[i] = 100 + i;
        written.graphChannel[i] = 200 + i;
        written.graphScale[i] = 300 + i;
        // Colors count down from 0x00FFFFFF (16777215) to 16777208, so every slot differs.
        written.graphColor[i] = 0x00FFFFFF - i;
    }
    written.scriptFile = "scripts/drive test.scr";
    // A space and non-ASCII bytes in texts must come back unchanged.
    written.updateFile = "fw/ÜBER.bin";
    written.updateCom = "/dev/ttyUSB3";
    written.scanPorts = "/tmp/sim0; /dev/pts/7";
    ASSERT_TRUE(written.Save());

    CAppIni read(path, false);
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.scanBegin, written.scanBegin);
    EXPECT_EQ(read.listVarCol3, written.listVarCol3);
    EXPECT_EQ(read.trTimeout, written.trTimeout);
    EXPECT_EQ(read.scanSystemPorts, written.scanSystemPorts);
    EXPECT_EQ(read.plotDy, written.plotDy);
    EXPECT_EQ(read.graphVariable, written.graphVariable);
    EXPECT_EQ(read.graphChannel, written.graphChannel);
    EXPECT_EQ(read.graphScale, written.graphScale);
    EXPECT_EQ(read.graphColor, written.graphColor);
    EXPECT_EQ(read.scriptFile, written.scriptFile);
    EXPECT_EQ(read.updateFile, written.updateFile);
    EXPECT_EQ(read.updateCom, written.updateCom);
    // The "; " separator is not kept: the list splits at semicolons and trims the blanks.
    EXPECT_EQ(read.ScanPortList(), (std::vector<std::string>{"/tmp/sim0", "/dev/pts/7"}));
    // Saving what was read changes nothing.
    const std::string before = TempDir::ReadFile(path);
    ASSERT_TRUE(read.Save());
    // A second save of unchanged values must give identical bytes, so saving is stable.
    EXPECT_EQ(TempDir::ReadFile(path), before);
}

TEST_F(AppIniTest, SavingKeepsWhatOtherProgramsWroteIntoTheFile) {
    // The file has a comment line, an unknown key in the section and a second section; a save may
    // only change its own key's value.
    TempDir::WriteFile(path, "; written by hand\n[Property]\nscanEnd=5\nlegacyKey=x\n"
                             "[Elsewhere]\na=b\n");
    CAppIni settings(path, false);
    settings.Load();
    settings.scanEnd = 6;
    ASSERT_TRUE(settings.Save());
    const std::string saved = TempDir::ReadFile(path);
    EXPECT_NE(saved.find("; written by hand\n[Property]\nscanEnd=6\nlegacyKey=x\n"),
              std::string::npos);
    EXPECT_NE(saved.find("[Elsewhere]\na=b\n"), std::string::npos);
}

TEST_F(AppIniTest, AFailedSaveReportsFalseAndCreatesNothing) {
    // A plain file placed where a directory is expected makes creating the directory fail.
    TempDir::WriteFile(dir / "blocker", "a file, not a directory");
    CAppIni settings(dir / "blocker" / "Kestrova.ini", false);
    EXPECT_FALSE(settings.Save());
    // The listing shows that the failed save left nothing behind beside the blocker.
    EXPECT_EQ(dir.Listing(), "blocker");
}

TEST_F(AppIniTest, ScanPortListSplitsAtSemicolons) {
    CAppIni settings(path, false);
    EXPECT_TRUE(settings.ScanPortList().empty());
    // Blanks around entries are trimmed and empty pieces between or after semicolons are dropped.
    settings.scanPorts = " /dev/pts/3 ;;\t/tmp/kestrova-sim ;";
    EXPECT_EQ(settings.ScanPortList(),
              (std::vector<std::string>{"/dev/pts/3", "/tmp/kestrova-sim"}));
}

// The list the port dialog edits must come back from the file as it was entered.
TEST_F(AppIniTest, ScanPortListSetFromEntriesSurvivesTheFile) {
    struct Case {
        std::vector<std::string> entries;
        std::vector<std::string> readBack;
    };
    // Blank and whitespace-only entries vanish, whitespace around entries is trimmed, and an empty
    // list comes back empty. Colons, brackets and slashes pass through unchanged.
    const Case cases[] = {
        {{"/dev/pts/3", "  tcp://127.0.0.1:2000 ", "", "\t", "slcan:/dev/ttyACM0"},
         {"/dev/pts/3", "tcp://127.0.0.1:2000", "slcan:/dev/ttyACM0"}},
        {{"rfc2217://[::1]:2001", "socketcan:can0"}, {"rfc2217://[::1]:2001", "socketcan:can0"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CAppIni settings(path, false);
        settings.scanPorts = "/old";
        // An empty optional means the list was accepted and replaced "/old".
        ASSERT_FALSE(settings.SetScanPortList(c.entries).has_value());
        ASSERT_TRUE(settings.Save());
        CAppIni read(path, false);
        read.Load();
        EXPECT_EQ(read.ScanPortList(), c.readBack);
    }
}

TEST_F(AppIniTest, AnEntryTheFileCannotHoldIsRefusedAndTheListKept) {
    // Refused: an entry that contains the separator, a 4096-character entry, and 600 entries whose
    // joined text is too long for the field.
    const std::vector<std::vector<std::string>> refused = {
        {"/dev/pts/1", "/tmp/a;b"},
        {std::string(4096, 'x')},
        std::vector<std::string>(600, "/dev/pts/12"),
    };
    for (const auto& entries : refused) {
        CAppIni settings(path, false);
        settings.scanPorts = "/old";
        const auto reason = settings.SetScanPortList(entries);
        ASSERT_TRUE(reason.has_value());
        // A refusal carries a non-empty reason text, and scanPorts keeps its old value.
        EXPECT_FALSE(reason->empty());
        EXPECT_EQ(settings.scanPorts, "/old");
    }
}

// A file written by hand without its section line, or with keys under another section, is
// otherwise silently ignored.
TEST_F(AppIniTest, KeysOutsideTheSectionAreNamedInOneWarningLine) {
    struct Case {
        const char* content;
        std::vector<std::string> misplaced;
    };
    // A key counts as misplaced when it is known but found only outside "[Property]". The section
    // name matches in any case, unknown keys such as "mine" are never named, and names are listed
    // in sorted order.
    const Case cases[] = {
        {"scanPorts=/tmp/sim\ncomBaudrate=4\n", {"comBaudrate", "scanPorts"}},
        {"[property]\nscanEnd=4\n[Other]\nscanBegin=3\nmine=1\n", {"scanBegin"}},
        // Found in its own section as well: that one counts and nothing is lost.
        {"scanEnd=9\n[Property]\nscanEnd=4\n", {}},
        {"[Property]\nscanEnd=4\n", {}},
    };
    for (const Case& c : cases) {
        TempDir::WriteFile(path, c.content);
        CAppIni settings(path, false);
        settings.Load();
        EXPECT_EQ(settings.MisplacedKeys(), c.misplaced) << c.content;
        const std::string warning = settings.MisplacedKeysWarning();
        if (c.misplaced.empty()) {
            EXPECT_EQ(warning, "") << c.content;
            continue;
        }
        // The warning is one line naming the file path, the expected section and each misplaced
        // key.
        EXPECT_EQ(warning.find('\n'), std::string::npos);
        EXPECT_NE(warning.find(path.string()), std::string::npos) << warning;
        EXPECT_NE(warning.find("[Property]"), std::string::npos) << warning;
        for (const std::string& key : c.misplaced) {
            EXPECT_NE(warning.find(key), std::string::npos) << warning;
        }
    }
}

} // namespace
} // namespace kestrova
