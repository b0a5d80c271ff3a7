/*
 * Checks the option lists that turn controller values into drop-down choices and back. Read cases
 * take a controller value through PositionOfValue and then TextOfPosition, and expect a position
 * and a shown text, or no text. Write cases take shown text through PositionOfText and then
 * ValueOfPosition, and expect the value that gets sent. Further tests check that text matching is
 * exact, and check each list's class name, drop-down width, choice count and last choice. The last
 * test checks that AllOptionLists holds 17 lists with distinct names, distinct choices, and values
 * that map back to their own positions.
 */
#include "config/OptionLists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova {
namespace {

// One read case: the value the controller answers, the position PositionOfValue must find for it,
// and the text TextOfPosition must give at that position.
struct ValueCase {
    const OptionList* list;
    int32_t value;     // read from the controller
    int position;      // the choice it shows
    const char* shown; // nullptr: no choice at that position
};

class OptionValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(OptionValueTest, ShowsTheChoiceOfAValue) {
    const ValueCase& c = GetParam();
    // The position actually found, not c.position, is fed to TextOfPosition, so a wrong lookup
    // also shows up in the text check.
    const int position = c.list->PositionOfValue(c.value);
    EXPECT_EQ(position, c.position);
    const auto text = c.list->TextOfPosition(position);
    // A position past the end or at -1 has no text. For example, CCaptureType value 3 lands on
    // position 3, but its three choices only fill positions 0 to 2, so the optional is empty.
    if (c.shown == nullptr) {
        EXPECT_FALSE(text.has_value());
    } else {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.shown);
    }
}

// Unknown values fall back to a list's default position. CbCanBitrate 300 and -1 both show "1M" at
// position 0, and CbSerialBaudrate 12345 and -1 both show "115200" at position 4. CbEnableDisable
// -1 instead stays at position -1. For CFeedbackSensor, CbPwmFrequency and CStallDetection, the
// value equals the position.
INSTANTIATE_TEST_SUITE_P(
    Lists, OptionValueTest,
    ::testing::Values(
        ValueCase{&CbCanBitrate, 250, 3, "250K"}, ValueCase{&CbCanBitrate, 1000, 0, "1M"},
        ValueCase{&CbCanBitrate, 300, 0, "1M"}, ValueCase{&CbCanBitrate, 10, 7, "10K"},
        ValueCase{&CbCanBitrate, -1, 0, "1M"},
        // 800 * 2^32 / 1000 apart: scaling to bit/s in 32 bits would alias 800K.
        ValueCase{&CbCanBitrate, 536871712, 0, "1M"},
        ValueCase{&CbSerialBaudrate, 115200, 4, "115200"},
        ValueCase{&CbSerialBaudrate, 12345, 4, "115200"},
        ValueCase{&CbSerialBaudrate, 9600, 0, "9600"},
        ValueCase{&CbSerialBaudrate, 921600, 7, "921600"},
        ValueCase{&CbSerialBaudrate, -1, 4, "115200"},
        ValueCase{&CFeedbackSensor, 2, 2, "Hall Sensors"}, ValueCase{&CCaptureType, 3, 3, nullptr},
        ValueCase{&CbPwmFrequency, 9, 9, nullptr}, ValueCase{&CbPwmFrequency, 5, 5, "40kHz"},
        ValueCase{&CbEnableDisable, -1, -1, nullptr},
        ValueCase{&CStallDetection, 5, 5, "1s    at 50% PWM duty"}));

// One write case: the text the user picked and the value that must be written for it.
struct WriteCase {
    const OptionList* list;
    const char* shown;
    int32_t written;
};

class OptionWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(OptionWriteTest, SendsTheValueOfTheShownChoice) {
    const WriteCase& c = GetParam();
    // Text that is not a choice, such as "---" or "", still yields the list's default value, for
    // example 1000 for CbCanBitrate and 115200 for CbSerialBaudrate.
    EXPECT_EQ(c.list->ValueOfPosition(c.list->PositionOfText(c.shown)), c.written);
}

// For CbPwmSwitching, CAiFunctions and CLinearity the written value is the choice's position. For
// example, "Log Strong" is the seventh and last CLinearity choice, so it sends 6.
INSTANTIATE_TEST_SUITE_P(Lists, OptionWriteTest,
                         ::testing::Values(WriteCase{&CbCanBitrate, "250K", 250},
                                           WriteCase{&CbCanBitrate, "1M", 1000},
                                           WriteCase{&CbCanBitrate, "---", 1000},
                                           WriteCase{&CbSerialBaudrate, "921600", 921600},
                                           WriteCase{&CbSerialBaudrate, "", 115200},
                                           WriteCase{&CbPwmSwitching, "Bipolar", 1},
                                           WriteCase{&CAiFunctions, "DI: Load Home Counter", 14},
                                           WriteCase{&CDoFunctions, "(None)", 0},
                                           WriteCase{&CLinearity, "Log Strong", 6}));

// Matching is sensitive to case, trailing spaces and runs of spaces. The CStallDetection choice
// has four spaces after "1s", so the single-space text finds nothing.
TEST(OptionListTest, ComparesShownTextExactly) {
    EXPECT_EQ(CbEnableDisable.PositionOfText("Enable"), 1);
    EXPECT_EQ(CbEnableDisable.PositionOfText("enable"), -1);
    EXPECT_EQ(CbEnableDisable.PositionOfText("Enable "), -1);
    EXPECT_EQ(CbEnableDisable.PositionOfText("---"), -1);
    EXPECT_EQ(CStallDetection.PositionOfText("1s at 50% PWM duty"), -1);
}

// Expected metadata of one list: className, dropDownWidth, number of choices, and the text of the
// last choice.
struct ListShape {
    const OptionList* list;
    const char* className;
    int width;
    int count;
    const char* last;
};

class OptionListShapeTest : public ::testing::TestWithParam<ListShape> {};

TEST_P(OptionListShapeTest, HasItsWidthAndChoices) {
    const ListShape& c = GetParam();
    EXPECT_EQ(c.list->className, c.className);
    EXPECT_EQ(c.list->dropDownWidth, c.width);
    // The ASSERT stops the case before choices.back() is called when the count is wrong, which
    // also covers an empty list.
    ASSERT_EQ(c.list->Count(), c.count);
    EXPECT_EQ(c.list->choices.back(), c.last);
}

// These are 17 cases, the same count the last test expects from AllOptionLists.
INSTANTIATE_TEST_SUITE_P(
    Lists, OptionListShapeTest,
    ::testing::Values(
        ListShape{&CbCanBitrate, "CbCanBitrate", 50, 8, "10K"},
        ListShape{&CbSerialBaudrate, "CbSerialBaudrate", 70, 8, "921600"},
        ListShape{&CbPwmSwitching, "CbPwmSwitching", 80, 2, "Bipolar"},
        ListShape{&CbPwmFrequency, "CbPwmFrequency", 60, 6, "40kHz"},
        ListShape{&CbControlMixing, "CbControlMixing", 100, 5, "Mixing Mode 4"},
        ListShape{&CbEnableDisable, "CbEnableDisable", 70, 2, "Enable"},
        ListShape{&CDiFunctions, "CDiFunctions", 150, 9, "Load Home Counter"},
        ListShape{&CDoFunctions, "CDoFunctions", 240, 5, "High Temperature (Cooling Fan ON)"},
        ListShape{&CAiFunctions, "CAiFunctions", 170, 15, "DI: Load Home Counter"},
        ListShape{&CLinearity, "CLinearity", 120, 7, "Log Strong"},
        ListShape{&CCaptureType, "CCaptureType", 90, 3, "Duty Cycle"},
        ListShape{&CTargetMotor, "CTargetMotor", 120, 2, "Motor Channel 2"},
        ListShape{&CFeedbackSensor, "CFeedbackSensor", 100, 5, "Tachometer"},
        ListShape{&CMotorPowerOn, "CMotorPowerOn", 150, 3, "when Motor Power OFFed"},
        ListShape{&CStallDetection, "CStallDetection", 170, 6, "1s    at 50% PWM duty"},
        ListShape{&CVelErrorDetection, "CVelErrorDetection", 170, 6, "1s    and error > 3000 RPM"},
        ListShape{&CPosErrorDetection, "CPosErrorDetection", 170, 6,
                  "1s    and error > 20000 pulse"}));

TEST(OptionListTest, EveryListIsListedOnceWithUniqueChoices) {
    std::set<std::string> names;
    for (const OptionList* list : AllOptionLists()) {
        // set::insert returns false in .second for a name it already holds, which catches a list
        // registered twice.
        EXPECT_TRUE(names.insert(std::string(list->className)).second) << list->className;
        // The set drops duplicate texts, so a smaller size means two choices share a text and
        // PositionOfText could only ever find the first.
        std::set<std::string_view> choices(list->choices.begin(), list->choices.end());
        EXPECT_EQ(choices.size(), list->choices.size()) << list->className;
        // Every choice maps back to its own position.
        for (int position = 0; position < list->Count(); ++position) {
            // Round trip: CbCanBitrate position 3 gives 250, and 250 gives back 3. The check fails
            // if two positions share a value.
            EXPECT_EQ(list->PositionOfValue(list->ValueOfPosition(position)), position)
                << list->className << " " << position;
        }
    }
    EXPECT_EQ(names.size(), 17u);
}

} // namespace
} // namespace kestrova
