/*
 * Tests the ConfigModel that BuildConfiguration fills from a controller. The tests cover copying
 * motor 1's tree values onto motor 2, getting and setting calibration values through a channel
 * code, which item kinds accept which edits, and when the motor copy is offered. Each test first
 * calls Build, which seeds the two motors with different values so a copy is visible. The lookups
 * place controller and motor items in the left tree and channel items in the right tree. Clearing
 * the recorded exchanges after Build lets a test prove that an operation sends nothing to the
 * controller.
 */
#include "StandInController.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {
namespace {

using test::StandInController;

class ConfigModelTest : public ::testing::Test {
protected:
    // Motor 1 gets 10.5 in float objects and 0 in integer ones, motor 2 gets 20.5 and 1, so every
    // item copied from motor 1 to motor 2 changes.
    void Build(const ControllerIdentity& identity) {
        m_controller = std::make_unique<StandInController>("ttyUSB0", 1, identity);
        StandInController& c = *m_controller;
        for (int motor = 1; motor <= 2; ++motor) {
            for (int object : MotorCopyOrder()) {
                const bool isFloat = FindObjectByIndex(object)->IsFloat();
                c.Set(object, motor, isFloat ? 10.0 * motor + 0.5 : motor - 1);
            }
        }
        // Analog input 2's calibration objects get distinct values; pulse input 1 gets linearity 5
        // and a failing read on object 236.
        c.Set(223, 2, 2);
        c.Set(225, 2, 1000);
        c.Set(226, 2, 1500);
        c.Set(227, 2, 2000);
        c.Set(228, 2, 20);
        c.Set(234, 1, 5);
        c.failingReads.insert({236, 1});
        BuildConfiguration(m_model, m_controller.get(), "Orbis");
    }

    std::unique_ptr<StandInController> m_controller;
    ConfigModel m_model;
};

TEST_F(ConfigModelTest, CopyGivesMotor2TheValuesMotor1Shows) {
    Build(test::TwoMotorIdentity());
    ConfigTree& left = m_model.Left();
    // Edits made only in the tree: a number whose text has trailing letters, and an option choice.
    // The copy must carry the shown text as it is.
    left.SetValueText(left.Find(141, 1), "-123 typed");
    left.SetChoice(left.Find(167, 1), 4);
    m_controller->exchanges.clear();

    ASSERT_TRUE(m_model.CopyMotor1ToMotor2());
    EXPECT_TRUE(m_controller->exchanges.empty()) << "copying sends nothing";
    for (int object : MotorCopyOrder()) {
        const ConfigItemId from = left.Find(object, 1);
        const ConfigItemId to = left.Find(object, 2);
        ASSERT_NE(to, kNoItem) << object;
        EXPECT_EQ(left.Item(to).value, left.Item(from).value) << object;
    }
    // The copy keeps unparsed text, shows choice 4 as its option label, and gives motor 2 motor
    // 1's 10.5 instead of its own 20.5.
    EXPECT_EQ(left.Item(left.Find(141, 2)).value, "-123 typed");
    EXPECT_EQ(left.Item(left.Find(167, 2)).value, "700ms at 40% PWM duty");
    EXPECT_EQ(left.Item(left.Find(151, 2)).value, "10.5");

    // Write then sends motor 1's values on motor 2's sub-index.
    const std::vector<ConfigWriteStep> steps = PlanConfigurationWrite(m_model);
    // Finds the planned step for an address; the returned pointer points into steps and is valid
    // only while steps lives.
    auto stepFor = [&steps](int object, int subIndex) -> const ConfigWriteStep* {
        const auto found = std::find_if(steps.begin(), steps.end(), [&](const auto& step) {
            return step.object == object && step.subIndex == subIndex;
        });
        return found == steps.end() ? nullptr : &*found;
    };
    const ConfigWriteStep* maxCurrent = stepFor(151, 2);
    const ConfigWriteStep* minPosition = stepFor(141, 2);
    ASSERT_NE(maxCurrent, nullptr) << "motor 2's maximum current is written";
    ASSERT_NE(minPosition, nullptr) << "motor 2's minimum position is written";
    // The plan parses "-123 typed" by its leading number, giving -123.
    EXPECT_FLOAT_EQ(maxCurrent->real, 10.5f);
    EXPECT_EQ(minPosition->integer, -123);
}

// With one motor the tree has no motor 2 section, so the copy fails and leaves motor 1 untouched.
TEST_F(ConfigModelTest, CopyNeedsAMotor2Section) {
    ControllerIdentity identity = test::TwoMotorIdentity();
    identity.motors = 1;
    Build(identity);
    const std::string before = m_model.Left().Item(m_model.Left().Find(141, 1)).value;
    EXPECT_FALSE(m_model.CopyMotor1ToMotor2());
    EXPECT_EQ(m_model.Left().Item(m_model.Left().Find(141, 1)).value, before);
}

TEST_F(ConfigModelTest, CalibrationValuesComeFromTheChannelsItems) {
    Build(test::TwoMotorIdentity());
    const std::optional<CalibrationValues> analog = m_model.GetCalibrationValues(2);
    ASSERT_TRUE(analog.has_value());
    // The five values come from the channel's objects 223, 225, 226, 227 and 228, in that order;
    // 224 is not among them.
    EXPECT_EQ(*analog, (CalibrationValues{2, 1000, 1500, 2000, 20}));

    // A failed read shows "---", which reads as 0.
    const std::optional<CalibrationValues> pulse =
        m_model.GetCalibrationValues(kPulseInputCalibrationFlag + 1);
    // Pulse channels are coded as the flag plus the channel number; linearity comes from object
    // 234 and input min from 236.
    ASSERT_TRUE(pulse.has_value());
    EXPECT_EQ(pulse->linearity, 5);
    EXPECT_EQ(pulse->inputMin, 0);

    EXPECT_FALSE(m_model.GetCalibrationValues(3).has_value()) << "only two analog inputs";
    // Codes for channels the identity lacks give no values.
    EXPECT_FALSE(m_model.GetCalibrationValues(kPulseInputCalibrationFlag + 2).has_value());
}

TEST_F(ConfigModelTest, CalibrationValuesGoBackIntoTheItemsOnly) {
    Build(test::TwoMotorIdentity());
    m_controller->exchanges.clear();
    const CalibrationValues values{6, -5, 0, 4095, 7};
    // Setting values changes only the tree items; nothing is sent.
    ASSERT_TRUE(m_model.SetCalibrationValues(kPulseInputCalibrationFlag + 1, values));
    EXPECT_TRUE(m_controller->exchanges.empty());
    EXPECT_EQ(m_model.GetCalibrationValues(kPulseInputCalibrationFlag + 1), values);
    const ConfigTree& right = m_model.Right();
    // Linearity 6 shows as the option label "Log Strong", and input min -5 replaces the "---" left
    // by the failed read.
    EXPECT_EQ(right.Item(right.Find(234, 1)).value, "Log Strong");
    EXPECT_EQ(right.Item(right.Find(236, 1)).value, "-5");
    // The analog input 1 items are untouched.
    EXPECT_EQ(right.Item(right.Find(225, 1)).value, "0");

    // A linearity of -1 matches no option, so analog input 1's linearity item shows "---". Code 9
    // names no channel and is refused.
    const CalibrationValues none{-1, 1, 2, 3, 4};
    ASSERT_TRUE(m_model.SetCalibrationValues(1, none));
    EXPECT_EQ(right.Item(right.Find(223, 1)).value, "---");
    EXPECT_FALSE(m_model.SetCalibrationValues(9, values));
}

TEST_F(ConfigModelTest, EditsApplyOnlyToTheirOwnKindOfItem) {
    Build(test::TwoMotorIdentity());
    ConfigTree& left = m_model.Left();
    const ConfigItemId number = left.Find(11, 0);
    const ConfigItemId option = left.Find(22, 0);
    const ConfigItemId readOnly = left.Find(1, 0);
    // Text edits go only to editable number items, and choices and check marks only to their own
    // kinds. Ids out of range, such as kNoItem or Size(), are refused.
    EXPECT_FALSE(left.SetValueText(option, "Enable"));
    EXPECT_FALSE(left.SetValueText(readOnly, "5"));
    EXPECT_FALSE(left.SetChoice(number, 1));
    EXPECT_FALSE(left.SetChecked(number, true));
    EXPECT_FALSE(left.SetValueText(kNoItem, "1"));
    EXPECT_FALSE(left.SetValueText(left.Size(), "1"));
    EXPECT_TRUE(left.SetChoice(option, 1));
    EXPECT_EQ(left.ChoicePosition(option), 1);
    // ChoicePosition returns -1 for an item that is not an option.
    EXPECT_EQ(left.ChoicePosition(number), -1);
}

// FindCalibrationGroup maps a channel code to that channel's "Calibration" group, whose first
// child is Input Min; code 257 reaches pulse input channel 1.
TEST_F(ConfigModelTest, CalibrationGroupsCarryTheirChannelCode) {
    Build(test::TwoMotorIdentity());
    const ConfigTree& right = m_model.Right();
    const ConfigItemId analog2 = right.FindCalibrationGroup(2);
    const ConfigItemId pulse1 = right.FindCalibrationGroup(257);
    ASSERT_NE(analog2, kNoItem);
    ASSERT_NE(pulse1, kNoItem);
    EXPECT_EQ(right.Item(analog2).text, "Calibration");
    EXPECT_EQ(right.Item(right.Item(analog2).parent).text, "Analog Input Channel 2");
    EXPECT_EQ(right.Item(right.Item(pulse1).parent).text, "Pulse Input Channel 1");
    EXPECT_EQ(right.Item(right.Item(analog2).children.front()).text, "Input Min");
}

// A product id and whether the motor copy is offered for it.
struct CopyButtonCase {
    int32_t productId;
    bool offered;
};

class MotorCopyButtonTest : public ::testing::TestWithParam<CopyButtonCase> {};

TEST_P(MotorCopyButtonTest, FollowsTheLastDigitOfTheProductId) {
    EXPECT_EQ(OffersMotorCopy(GetParam().productId), GetParam().offered);
}

// Ids ending in 2 are offered and ids ending in 1 are not; -2 is not offered even though its last
// digit is 2.
INSTANTIATE_TEST_SUITE_P(ProductIds, MotorCopyButtonTest,
                         ::testing::Values(CopyButtonCase{202, true}, CopyButtonCase{212, true},
                                           CopyButtonCase{201, false}, CopyButtonCase{211, false},
                                           CopyButtonCase{-2, false}));

} // namespace
} // namespace kestrova
