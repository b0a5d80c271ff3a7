// Comparing configuration lines with a controller: diff and load with verification.
#include "config/ConfigCompare.h"
#include "StandInController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace kestrova {
namespace {

using test::StandInController;

// Aggregate initialisation in ConfigLine's field order: false marks an integer line, and the float
// slot stays 0.0f.
ConfigLine Integer(int object, int subIndex, int32_t value) {
    return {false, object, subIndex, value, 0.0f};
}
// The float counterpart: true marks a float line, and the integer slot stays 0.
ConfigLine Real(int object, int subIndex, float value) {
    return {true, object, subIndex, 0, value};
}

// What a mismatch says, for comparing whole lists.
using Seen = std::tuple<int, int, ValueMismatch, std::string, std::string>;
// Keeps each mismatch's address, kind and both value texts in result order, so one EXPECT_EQ
// checks the contents and the order of the whole list, and gtest prints both lists when they
// differ.
std::vector<Seen> Summary(const ConfigCompareResult& result) {
    std::vector<Seen> seen;
    for (const ConfigMismatch& m : result.mismatches) {
        seen.emplace_back(m.line.object, m.line.subIndex, m.kind, m.fileValue, m.controllerValue);
    }
    return seen;
}

// Keeps at most 100 of a float, as a controller limits a maximum to what its motor can do.
class LimitingController : public StandInController {
public:
    using StandInController::SetVal;
    using StandInController::StandInController;
    // Clamps through the reference before calling the base, so both the stored value and the
    // caller's variable end up at most 100: 250 becomes 100, and 50 is left alone. The
    // using-declaration above keeps the base's other SetVal overloads visible, since this override
    // would otherwise hide them.
    bool SetVal(float& value, int index, int subIndex) override {
        value = std::min(value, 100.0f);
        return StandInController::SetVal(value, index, subIndex);
    }
};

class ConfigCompareTest : public ::testing::Test {
protected:
    // Each TEST_F builds a fresh fixture, so values, failure sets and recorded exchanges never
    // carry over between tests.
    LimitingController m_controller{"pts", 1, test::TwoMotorIdentity()};
};

TEST_F(ConfigCompareTest, DiffListsDifferentAndUnreadValuesAndNeverReadsWriteOnlyObjects) {
    m_controller.Set(56, 1, 5);
    m_controller.Set(56, 2, 6);
    m_controller.Set(153, 1, 0.1f);
    m_controller.Set(56, 3, 5);
    // 56,3 holds the same 5 as the file, so only the failed read can make it a mismatch, with
    // "---" on the controller side.
    m_controller.failingReads.insert({56, 3});
    const std::vector<ConfigLine> lines = {Integer(56, 1, 5), Integer(56, 2, 5), Real(153, 1, 0.1f),
                                           Integer(101, 1, 1), Integer(56, 3, 5)};
    // Expected trace: 56,1 and 153,1 match; 56,2 holds 6 against the file's 5 and is Differs; the
    // read of 56,3 fails; 101,1 is never read. That leaves four lines compared.
    const ConfigCompareResult result = DiffConfiguration(lines, m_controller);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.compared, 4);
    EXPECT_EQ(Summary(result), (std::vector<Seen>{{56, 2, ValueMismatch::Differs, "5", "6"},
                                                  {56, 3, ValueMismatch::Unread, "5", "---"}}));
    const auto reads = m_controller.ReadAddresses();
    // Zero reads of 101,1: the diff leaves write-only objects out rather than reading them and
    // reporting the result as a difference.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), StandInController::Address{101, 1}), 0);
    EXPECT_TRUE(m_controller.Writes().empty());
}

TEST_F(ConfigCompareTest, FloatsDifferOnlyWhereTheFileWouldShowThemDifferently) {
    // "%g" keeps six digits: 1234.5 and 1234.50001 read the same in a file, 1234.51 does not.
    m_controller.Set(153, 1, 1234.50001);
    m_controller.Set(153, 2, 1234.51);
    // Both file values are 1234.5. The controller values differ from that by 0.00001 and 0.01, and
    // only the second difference survives six significant digits.
    const std::vector<ConfigLine> lines = {Real(153, 1, 1234.5f), Real(153, 2, 1234.5f)};
    EXPECT_EQ(Summary(DiffConfiguration(lines, m_controller)),
              (std::vector<Seen>{{153, 2, ValueMismatch::Differs, "1234.5", "1234.51"}}));
}

// Trace of the six lines: 56,1 is written and reads back as 5. 153,1 is clamped, so 250 reads back
// as 100 (Limited). The write of 56,2 fails (Refused). The read of 56,3 fails (Unread). 101,1 is
// written but not read back (Unchecked). 153,2 at 50 is under the limit and matches.
TEST_F(ConfigCompareTest, VerifyNamesWhatWasLimitedRefusedUnreadOrUncheckable) {
    m_controller.failingWrites.insert({56, 2});
    m_controller.failingReads.insert({56, 3});
    const std::vector<ConfigLine> lines = {Integer(56, 1, 5),  Real(153, 1, 250.0f),
                                           Integer(56, 2, 7),  Integer(56, 3, 9),
                                           Integer(101, 1, 1), Real(153, 2, 50.0f)};
    const ConfigCompareResult result = LoadAndVerifyConfiguration(lines, m_controller);
    // Six, not four as in the diff: here every line counts, including the one that cannot be read
    // back.
    EXPECT_EQ(result.compared, 6);
    EXPECT_EQ(Summary(result), (std::vector<Seen>{{153, 1, ValueMismatch::Limited, "250", "100"},
                                                  {56, 2, ValueMismatch::Refused, "7", "---"},
                                                  {56, 3, ValueMismatch::Unread, "9", "---"},
                                                  {101, 1, ValueMismatch::Unchecked, "1", "---"}}));
    EXPECT_EQ(m_controller.Value(56, 1), 5);
    EXPECT_EQ(m_controller.Writes().size(), 6u); // a refused write does not stop the load
}

TEST(ConfigCompareFileTest, ValueLinesAreThoseALoadWrites) {
    char text[] = "# Kestrova\r\nI,  1, 0 = 1  \t# read-only\r\nI, 56, 1 = 5\r\n"
                  "I, 56, 2 = ---\r\nF,153, 1 = 2.5 \t# max_velocity\r\n\r\nnonsense\r\n";
    // fmemopen, a POSIX call, reads from the buffer. sizeof text - 1 leaves out the terminating
    // NUL, so the stream ends right after the last CR LF.
    std::FILE* file = fmemopen(text, sizeof text - 1, "rb");
    ASSERT_NE(file, nullptr);
    const std::vector<ConfigLine> lines = ReadConfigValueLines(file);
    // Closed before the ASSERTs, because they return early on failure and would otherwise leave
    // the stream open.
    std::fclose(file);
    // Of the seven lines only two remain. The header comment, the 1,0 line, the "---" line, the
    // empty line and "nonsense" are all dropped.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(ConfigLineValueText(lines[0]), "5");
    EXPECT_EQ(std::make_tuple(lines[1].isFloat, lines[1].object, lines[1].subIndex),
              std::make_tuple(true, 153, 1));
    EXPECT_EQ(ConfigLineValueText(lines[1]), "2.5");
}

TEST(ConfigCompareFileTest, AMissingFileSaysWhy) {
    StandInController controller("pts", 1, test::TwoMotorIdentity());
    const ConfigCompareResult result = DiffConfigurationFile("/nonexistent/a.cfg", controller);
    EXPECT_FALSE(result.opened);
    // The error joins the path with the system's text for the failed open.
    EXPECT_EQ(result.error, "cannot open /nonexistent/a.cfg: No such file or directory");
    // A file that cannot be opened sends no exchange at all to the controller.
    EXPECT_TRUE(controller.exchanges.empty());
}

TEST(ConfigCompareFormatTest, MismatchLineNamesTheObject) {
    ConfigMismatch mismatch;
    mismatch.line = Real(153, 2, 1.0f);
    mismatch.fileValue = "1";
    mismatch.controllerValue = "2.5";
    // The columns are object,sub-index, the dictionary name, the file value and the controller
    // value, separated by two spaces.
    EXPECT_EQ(FormatConfigMismatch(mismatch), "153,2  _max_velocity  1  2.5");
    mismatch.line.object = 9999; // not in the dictionary
    // An object outside the dictionary puts its number in the name column.
    EXPECT_EQ(FormatConfigMismatch(mismatch), "9999,2  9999  1  2.5");
}

} // namespace
} // namespace kestrova
