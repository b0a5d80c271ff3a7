/*
 * Covers the flash store in layers. FormatFlashText and ParseFlashText must round-trip types,
 * values and script bytes exactly, even under a comma locale. Malformed text must fail with a
 * line-numbered error and no contents. FlashMemory must load a missing file as empty and store it
 * by way of a temporary file. A store must replace one controller's section without touching the
 * others, and a failed store must leave memory unchanged.
 */
#include "FlashMemory.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestrova::sim {
namespace {

// The fields are isFloat, integer and real, in that order.
WireValue Int(int32_t value) {
    return WireValue{false, value, 0.0f};
}
WireValue Real(float value) {
    return WireValue{true, 0, value};
}

void ExpectTextRoundTripKeepsTypesValuesAndScripts() {
    FlashContents contents;
    // The values cover the int32 minimum, a negative fraction and a tiny float. The minimum is
    // written as -2147483647 - 1 because 2147483648 is not an int literal.
    contents[1].values = {{12, 0, Int(500)},
                          {112, 2, Real(-0.1f)},
                          {153, 1, Real(3000.0f)},
                          {56, 32, Int(-2147483647 - 1)},
                          {154, 1, Real(1e-7f)}};
    contents[1].script = {0x21, 0x53, 0x43, 0x52, 0x00, 0xFF};
    contents[7].values = {{11, 0, Int(7)}};

    const FlashFileResult parsed = ParseFlashText(FormatFlashText(contents));
    ASSERT_TRUE(parsed.ok) << parsed.error;
    // Controllers 1 and 7 both survive, each with its own values.
    ASSERT_EQ(parsed.contents.size(), 2u);
    const FlashImage& first = parsed.contents.at(1);
    ASSERT_EQ(first.values.size(), contents[1].values.size());
    for (size_t i = 0; i < first.values.size(); ++i) {
        SCOPED_TRACE(i);
        const WireValue& expected = contents[1].values[i].value;
        EXPECT_EQ(first.values[i].index, contents[1].values[i].index);
        EXPECT_EQ(first.values[i].subIndex, contents[1].values[i].subIndex);
        EXPECT_EQ(first.values[i].value.isFloat, expected.isFloat);
        if (expected.isFloat) {
            EXPECT_EQ(first.values[i].value.real, expected.real) << "floats round-trip exactly";
        } else {
            EXPECT_EQ(first.values[i].value.integer, expected.integer);
        }
    }
    EXPECT_EQ(first.script, contents[1].script);
    EXPECT_EQ(parsed.contents.at(7).values.at(0).value.integer, 7);
}

TEST(FlashMemoryTest, TextRoundTripKeepsTypesValuesAndScripts) {
    ExpectTextRoundTripKeepsTypesValuesAndScripts();
}

TEST(FlashMemoryTest, TextRoundTripHoldsInsideAProgramWithACommaLocale) {
    // The simulator also runs inside the desktop program's tests, which take the user's locale.
    test::ScopedCommaLocale comma;
    if (!comma.Active()) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale, installed or built for the tests";
    }
    ExpectTextRoundTripKeepsTypesValuesAndScripts();
}

TEST(FlashMemoryTest, MalformedTextIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Lines are counted from 1, with comments and blank lines included, as the line-3 case shows.
    // NaN, an int32 overflow, a non-hex digit and an odd number of hex digits all fail as
    // malformed. No case yields partial contents.
    const Case cases[] = {
        {"value 1 0 5\n", "line 1: value before any controller line"},
        {"controller\n", "line 1: expected \"controller ID\""},
        {"controller 1\nvalue 1 0\n", "line 2: expected \"value INDEX SUB VALUE\""},
        {"controller 1\nvalue 1 0 five\n", "line 2: expected \"value INDEX SUB VALUE\""},
        {"controller 1\nvalue 1 0 nan\n", "line 2: expected \"value INDEX SUB VALUE\""},
        {"controller 1\nvalue 1 0 99999999999\n", "line 2: expected \"value INDEX SUB VALUE\""},
        {"controller 1\nscript 0G\n", "line 2: expected \"script HEX\""},
        {"controller 1\nscript ABC\n", "line 2: expected \"script HEX\""},
        {"# comment\n\nwhatever 1\n", "line 3: unknown item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FlashFileResult result = ParseFlashText(c.text);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_TRUE(result.contents.empty());
    }
}

class FlashFileTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(m_path); }
    void TearDown() override { std::filesystem::remove(m_path); }
    // The process id in the name keeps parallel test processes apart. SetUp and TearDown remove
    // the file so no run inherits one.
    std::string m_path = ::testing::TempDir() + "flash-file-" + std::to_string(::getpid());
};

TEST_F(FlashFileTest, MissingFileIsAnEmptyFlashAndStoreCreatesIt) {
    FlashMemory flash(m_path);
    // A missing file loads as success with nothing in it, and a null error pointer is accepted.
    ASSERT_TRUE(flash.Load(nullptr));
    EXPECT_EQ(flash.Find(1), nullptr);
    FlashImage image;
    image.values = {{14, 0, Int(250)}};
    ASSERT_TRUE(flash.Store(1, image));
    // Nothing named .tmp is left behind once Store returns.
    EXPECT_FALSE(std::filesystem::exists(m_path + ".tmp"));

    FlashMemory reloaded(m_path);
    ASSERT_TRUE(reloaded.Load(nullptr));
    ASSERT_NE(reloaded.Find(1), nullptr);
    EXPECT_EQ(reloaded.Find(1)->values.at(0).value.integer, 250);
}

TEST_F(FlashFileTest, CorruptFileIsReportedNotReplacedByDefaults) {
    std::ofstream(m_path) << "controller 1\nvalue x\n";
    FlashMemory flash(m_path);
    std::string error;
    EXPECT_FALSE(flash.Load(&error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST_F(FlashFileTest, StoreKeepsOtherControllersSections) {
    FlashMemory flash(m_path);
    // A FlashImage is its value list followed by its script bytes, empty here.
    ASSERT_TRUE(flash.Store(1, FlashImage{{{14, 0, Int(1)}}, {}}));
    ASSERT_TRUE(flash.Store(2, FlashImage{{{14, 0, Int(2)}}, {}}));
    ASSERT_TRUE(flash.Store(1, FlashImage{{{14, 0, Int(3)}}, {}}));
    FlashMemory reloaded(m_path);
    ASSERT_TRUE(reloaded.Load(nullptr));
    EXPECT_EQ(reloaded.Find(1)->values.at(0).value.integer, 3);
    EXPECT_EQ(reloaded.Find(2)->values.at(0).value.integer, 2);
}

TEST(FlashMemoryFailureTest, UnwritableFileLeavesTheMemoryAsItWas) {
    // The directory does not exist, so Store fails and nothing is kept in memory either.
    FlashMemory flash("/nonexistent-directory/flash");
    EXPECT_FALSE(flash.Store(1, FlashImage{{{14, 0, Int(1)}}, {}}));
    EXPECT_EQ(flash.Find(1), nullptr);
}

} // namespace
} // namespace kestrova::sim
