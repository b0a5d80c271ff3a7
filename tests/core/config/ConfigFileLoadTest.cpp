#include "StandInController.h"
#include "TempDir.h"
#include "config/ConfigFile.h"
#include "config/ValueText.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrova {
namespace {

using test::RecordedExchange;
using test::StandInController;

struct LineCase {
    const char* text;
    std::optional<RecordedExchange> write; // nothing: the line is not written
};

// Expected writes: the first flag marks a write and the second a float. The value is a double, so
// one type covers both forms and holds -2147483648 exactly.
RecordedExchange Int(int object, int sub, double value) {
    return {true, false, object, sub, value};
}
RecordedExchange Float(int object, int sub, double value) {
    return {true, true, object, sub, value};
}

class ConfigLoadLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigLoadLineTest, WritesWhatTheLineAsks) {
    const LineCase& c = GetParam();
    test::TempDir directory;
    const std::string path = (directory / "line.cfg").string();
    // Each case gets its own file ending in CR LF, so the line is read as it would be from a saved
    // file.
    test::TempDir::WriteFile(path, std::string(c.text) + "\r\n");
    StandInController controller("ttyUSB0", 1, test::TwoMotorIdentity());
    const ConfigLoadResult result = LoadConfigurationFile(path, controller);
    ASSERT_TRUE(result.opened);
    // A case with a write expects exactly one exchange, that write. A case without one expects no
    // exchange at all, not even a read.
    if (c.write) {
        ASSERT_EQ(controller.exchanges.size(), 1u) << c.text;
        EXPECT_EQ(controller.exchanges[0], *c.write) << c.text;
    } else {
        EXPECT_TRUE(controller.exchanges.empty()) << c.text;
    }
}

// The cases show the following. Spaces, commas, tabs and '=' all separate fields and may be left
// out, and signs are accepted. A fraction rounds half away from zero: 250.5 gives 251, -2.5 gives
// -3 and -0.4 gives 0. Exponent notation is read, but "0x10" gives 0. Nothing is sent for
// lowercase or unknown tags, a missing tag, a comment, object 0, negative fields, objects 1, 6 and
// 63, values outside the int32 or float range, "---", an empty value or nan.
INSTANTIATE_TEST_SUITE_P(
    HandWritten, ConfigLoadLineTest,
    ::testing::Values(
        LineCase{"I, 12, 0 = 250        \t# can_br", Int(12, 0, 250)},
        LineCase{"I 12 0 250", Int(12, 0, 250)}, LineCase{"I12 0=250", Int(12, 0, 250)},
        LineCase{" ,=\tI,12,0 = 5", Int(12, 0, 5)}, LineCase{"I,+12,+0 = +5", Int(12, 0, 5)},
        LineCase{"I,12,0 = 250.5", Int(12, 0, 251)}, LineCase{"I,111,1 = -2.5", Int(111, 1, -3)},
        LineCase{"I,111,1 = 2.4999", Int(111, 1, 2)}, LineCase{"I,111,1 = -0.4", Int(111, 1, 0)},
        LineCase{"I,12,0 = 1e3", Int(12, 0, 1000)}, LineCase{"I,12,0 = 0x10", Int(12, 0, 0)},
        LineCase{"F, 86, 0 = 0.125      \t# wheel_radius", Float(86, 0, 0.125)},
        LineCase{"IF,86,0 = 2", Float(86, 0, 2)},
        // The tag decides the form, not the dictionary.
        LineCase{"I,112,1 = 1500", Int(112, 1, 1500)}, LineCase{"F,12,0 = 250", Float(12, 0, 250)},
        LineCase{"I,56,32 = -7", Int(56, 32, -7)}, LineCase{"I,68,0 = 3", Int(68, 0, 3)},
        LineCase{"I,125,2 = 100000", Int(125, 2, 100000)}, LineCase{"i,12,0 = 250", std::nullopt},
        LineCase{"f,86,0 = 1", std::nullopt}, LineCase{"X,12,0 = 1", std::nullopt},
        LineCase{"12,0 = 1", std::nullopt}, LineCase{"# I,12,0 = 5", std::nullopt},
        LineCase{"I,0,0 = 1", std::nullopt}, LineCase{"I,-12,0 = 1", std::nullopt},
        LineCase{"I,12,-1 = 1", std::nullopt}, LineCase{"I,1,0 = 1", std::nullopt},
        LineCase{"I,  6, 0 = 1          \t# ", std::nullopt}, LineCase{"I,63,0 = 1", std::nullopt},
        LineCase{"I,65536,0 = 1", std::nullopt},
        LineCase{"I,99999999999999999999,0 = 1", std::nullopt},
        // A read that failed when the file was saved carries no value.
        LineCase{"I, 12, 0 = --- \t# can_br", std::nullopt},
        LineCase{"F, 86, 0 = --- \t# wheel_radius", std::nullopt},
        LineCase{"I,12,0 =", std::nullopt}, LineCase{"F,86,0 = nan", std::nullopt},
        // Sub-indexes are one byte: 257 must not turn into 1.
        LineCase{"I,56,257 = 1", std::nullopt}, LineCase{"I,12,0 = 1e20", std::nullopt},
        LineCase{"I,12,0 = 2147483648", std::nullopt},
        LineCase{"I,12,0 = -2147483648", Int(12, 0, -2147483648.0)},
        LineCase{"F,86,0 = 1e39", std::nullopt}, LineCase{"", std::nullopt}));

class ConfigLoadFileTest : public ::testing::Test {
protected:
    // Writes the bytes exactly as given, with no line end added, so each test controls its own
    // line endings.
    ConfigLoadResult Load(const std::string& bytes) {
        const std::string path = (m_directory / "load.cfg").string();
        test::TempDir::WriteFile(path, bytes);
        return LoadConfigurationFile(path, m_controller);
    }

    test::TempDir m_directory;
    StandInController m_controller{"ttyUSB0", 1, test::TwoMotorIdentity()};
};

TEST_F(ConfigLoadFileTest, WritesEveryLineOnceWithOrWithoutLineEnds) {
    const ConfigLoadResult result =
        Load("# header\r\n\r\nI,12,0 = 250\nI,14,0 = 5\r\n  \t\r\nI,1,0 = 3\r\nX\r\nI,16,0 = 1");
    EXPECT_EQ(m_controller.Writes(),
              (std::vector<RecordedExchange>{Int(12, 0, 250), Int(14, 0, 5), Int(16, 0, 1)}));
    EXPECT_EQ(result.writes, 3);
    EXPECT_EQ(result.readOnlyLines, 1);
    EXPECT_EQ(result.skippedLines, 1);
}

TEST_F(ConfigLoadFileTest, LongLinesAreReadInPiecesOf1023Characters) {
    // The comment fills the first piece; what follows is a line of its own.
    const std::string comment = "#" + std::string(1022, 'x');
    // '#' plus 1022 'x' is exactly 1023 characters, so the first piece ends there, and "I,12,0 =
    // 7" starts the next piece and is written. The 2001-character comment also spans several
    // pieces, and none of them produces a write.
    Load(comment + "I,12,0 = 7\r\n" + "#" + std::string(2000, 'y') + "\r\nI,14,0 = 9\r\n");
    EXPECT_EQ(m_controller.Writes(), (std::vector<RecordedExchange>{Int(12, 0, 7), Int(14, 0, 9)}));
}

TEST_F(ConfigLoadFileTest, FailedWritesDoNotStopTheLoad) {
    m_controller.failingWrites.insert({12, 0});
    const ConfigLoadResult result = Load("I,12,0 = 250\r\nI,14,0 = 5\r\n");
    // writes counts each attempt, the failed one included, and the load goes on to write 14,0.
    EXPECT_EQ(result.writes, 2);
    EXPECT_EQ(result.failedWrites, 1);
    EXPECT_EQ(m_controller.Value(14, 0), 5);
}

TEST_F(ConfigLoadFileTest, AMissingFileSendsNothing) {
    const ConfigLoadResult result =
        LoadConfigurationFile((m_directory / "absent.cfg").string(), m_controller);
    EXPECT_FALSE(result.opened);
    EXPECT_NE(result.error.find("absent.cfg"), std::string::npos);
    EXPECT_TRUE(m_controller.exchanges.empty());
}

TEST_F(ConfigLoadFileTest, ReportsProgressThroughTheFile) {
    const std::string path = (m_directory / "progress.cfg").string();
    test::TempDir::WriteFile(path, "I,12,0 = 250\r\nI,14,0 = 500\r\n");
    std::vector<int> done;
    LoadConfigurationFile(path, m_controller, [&](int part, int total) {
        // There are two lines of 14 bytes each, so the callback reports 500 of 1000 after the
        // first and 1000 after the second.
        EXPECT_EQ(total, 1000);
        done.push_back(part);
    });
    EXPECT_EQ(done, (std::vector<int>{500, 1000}));
}

// Both saves use this same fixed time, so the headers match and the files can be compared byte for
// byte.
LocalDateTime FixedTime() {
    return {2014, 1, 29, 12, 0, 0};
}

// A controller whose every object holds a distinct value of its own type.
void FillDistinct(StandInController& controller, double offset) {
    for (const ObjectEntry& entry : ObjectDictionary()) {
        // Every sub-index from 0 to 32 is set for every dictionary entry, whether or not the
        // object uses it. For example, object 153, sub-index 1 with offset 0 gives 15301, or
        // 15301.25 if the object is a float.
        for (int sub = 0; sub <= 32; ++sub) {
            const double value = entry.index * 100 + sub + offset;
            controller.Set(entry.index, sub, entry.IsFloat() ? value + 0.25 : value);
        }
    }
}

TEST(ConfigFileRoundTripTest, SaveLoadSaveGivesTheSameFile) {
    test::TempDir directory;
    StandInController original("ttyUSB0", 1, test::TwoMotorIdentity());
    FillDistinct(original, 0);
    // The failed read puts a "---" line for 14,0 in the first file.
    original.failingReads.insert({14, 0});
    const std::string first = (directory / "first.cfg").string();
    ASSERT_TRUE(SaveConfigurationFile(first, original, FixedTime).saved);

    // Another controller with the same read-only values but different settings.
    StandInController copy("ttyUSB1", 2, test::TwoMotorIdentity());
    FillDistinct(copy, 1);
    for (const ObjectEntry& entry : ObjectDictionary()) {
        // The !IsWritable() test in the loop condition skips writable entries altogether. Only
        // read-only values are copied, so the second save shows them equal to the first.
        for (int sub = 0; sub <= 32 && !entry.IsWritable(); ++sub) {
            copy.Set(entry.index, sub, original.Value(entry.index, sub));
        }
    }
    // 14,0 holds 77 and its read fails too, so its line is "---" in both files. 77 surviving the
    // load shows that the line was not sent.
    copy.Set(14, 0, 77);
    copy.failingReads.insert({14, 0});
    const ConfigLoadResult load = LoadConfigurationFile(first, copy);
    ASSERT_TRUE(load.opened);
    EXPECT_EQ(load.failedWrites, 0);
    EXPECT_EQ(copy.Value(14, 0), 77) << "the \"---\" line is not sent";
    for (const RecordedExchange& write : copy.Writes()) {
        // Every write the load sent went to a writable object.
        EXPECT_TRUE(FindObjectByIndex(write.object)->IsWritable()) << write.object;
    }
    // Commands, counters and user values are among what comes back.
    // Floats come back with the six digits the file keeps.
    EXPECT_EQ(FormatShortestFloat(copy.Value(112, 2)), FormatShortestFloat(original.Value(112, 2)));
    EXPECT_EQ(copy.Value(126, 1), original.Value(126, 1));
    EXPECT_EQ(copy.Value(57, 32), original.Value(57, 32));
    EXPECT_EQ(copy.Value(68, 0), original.Value(68, 0));

    const std::string second = (directory / "second.cfg").string();
    ASSERT_TRUE(SaveConfigurationFile(second, copy, FixedTime).saved);
    // The copy now saves, byte for byte, the same file that the original saved.
    EXPECT_EQ(test::TempDir::ReadFile(second), test::TempDir::ReadFile(first));
}

} // namespace
} // namespace kestrova
