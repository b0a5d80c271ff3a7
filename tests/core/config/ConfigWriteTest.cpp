/*
 * Tests WriteConfiguration and PlanConfigurationWrite, which turn the model's two trees into write
 * steps and then refresh the trees by reading back. BuildFor seeds every dictionary address with a
 * value each item can display, builds the model and clears the recorded exchanges. Each test
 * therefore sees only write and refresh traffic. ExpectedWriteOrder spells out the order of the
 * writes. The parameterized suites cover how edited text becomes a value and which controller a
 * model may be written to. PlannedStep inspects the plan alone, without sending anything.
 */
#include "config/ConfigWrite.h"
#include "StandInController.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrova {
namespace {

using test::RecordedExchange;
using test::StandInController;
using Address = StandInController::Address;

class ConfigWriteTest : public ::testing::Test {
protected:
    void BuildFor(const ControllerIdentity& identity) {
        m_controller = std::make_unique<StandInController>("ttyUSB0", 1, identity);
        // Sub-indices 0 to 32 cover the 32 user values of object 56 as well as every motor and
        // channel sub-index used here.
        for (const ObjectEntry& entry : ObjectDictionary()) {
            for (int sub = 0; sub <= 32; ++sub) {
                // Values every item can show exactly: options need small numbers, and
                // whole floats survive every display format.
                m_controller->Set(entry.index, sub, entry.IsFloat() ? 1.0 + sub : sub % 2);
            }
        }
        // Objects 12 and 13 get real bit rates instead of 0 or 1;
        // UnchangedTreesWriteBackWhatWasRead expects exactly these values to be written back.
        m_controller->Set(12, 0, 500);
        m_controller->Set(13, 1, 9600);
        m_controller->Set(13, 2, 460800);
        BuildConfiguration(m_model, m_controller.get(), "Orbis");
        // Clearing here drops the reads made while building, so the recorded exchanges hold only
        // what WriteConfiguration sends.
        m_controller->exchanges.clear();
    }

    ConfigItemId Left(int object, int sub) const { return m_model.Left().Find(object, sub); }
    // Right-tree lookups take a field and a channel, to reach one check mark of a mask or one half
    // of a mapping.
    ConfigItemId Right(int object, int sub, ItemField field = ItemField::Whole,
                       int channel = 0) const {
        return m_model.Right().Find(object, sub, field, channel);
    }

    // Plans from scratch on each call and returns the first step for the address; nullopt means
    // the item would not be written.
    std::optional<ConfigWriteStep> PlannedStep(int object, int sub) const {
        for (const ConfigWriteStep& step : PlanConfigurationWrite(m_model)) {
            if (step.object == object && step.subIndex == sub) {
                return step;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<StandInController> m_controller;
    ConfigModel m_model;
};

// Expected order: 14 controller-wide addresses, 36 objects for each of two motors, the 32 user
// values, then the digital input and output functions. After those come six analog and seven pulse
// objects per channel and finally the eight masks on sub-index 0. For (4, 2, 2, 1) that gives 14 +
// 72 + 32 + 4 + 2 + 12 + 7 + 8 = 151 writes.
std::vector<Address> ExpectedWriteOrder(int digitalInputs, int digitalOutputs, int analogInputs,
                                        int pulseInputs) {
    std::vector<Address> order = {{11, 0}, {12, 0}, {13, 1}, {13, 2}, {14, 0}, {16, 0}, {21, 0},
                                  {22, 0}, {23, 0}, {31, 0}, {32, 0}, {86, 0}, {87, 0}, {88, 0}};
    for (int m = 1; m <= 2; ++m) {
        for (int object : {141, 142, 143, 144, 145, 146, 151, 152, 153, 154, 155, 161,
                           162, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174,
                           175, 176, 177, 181, 182, 185, 186, 187, 190, 191, 192, 193}) {
            order.push_back({object, m});
        }
    }
    for (int n = 1; n <= 32; ++n) {
        order.push_back({56, n});
    }
    for (int n = 1; n <= digitalInputs; ++n) {
        order.push_back({202, n});
    }
    for (int n = 1; n <= digitalOutputs; ++n) {
        order.push_back({212, n});
    }
    for (int n = 1; n <= analogInputs; ++n) {
        for (int object : {223, 224, 225, 226, 227, 228}) {
            order.push_back({object, n});
        }
    }
    for (int n = 1; n <= pulseInputs; ++n) {
        for (int object : {233, 234, 235, 236, 237, 238, 239}) {
            order.push_back({object, n});
        }
    }
    // The eight masks are expected whatever the channel counts are.
    for (int mask : {61, 62, 66, 67, 71, 72, 76, 77}) {
        order.push_back({mask, 0});
    }
    return order;
}

TEST_F(ConfigWriteTest, WritesEveryItemInTheControllersOrderThenRefreshes) {
    BuildFor(test::TwoMotorIdentity());
    std::vector<int> progress;
    int lastTotal = 0;
    const ConfigWriteResult result =
        WriteConfiguration(m_model, m_controller.get(), [&](int done, int total) {
            progress.push_back(done);
            lastTotal = total;
        });
    ASSERT_EQ(result.status, ConfigWriteStatus::Written);

    std::vector<Address> written;
    // Each write must use the float or integer form that the dictionary gives its object.
    for (const RecordedExchange& write : m_controller->Writes()) {
        written.push_back({write.object, write.subIndex});
        EXPECT_EQ(write.isFloat, FindObjectByIndex(write.object)->IsFloat()) << write.object;
    }
    EXPECT_EQ(written, ExpectedWriteOrder(4, 2, 2, 1));
    EXPECT_EQ(result.writes, static_cast<int>(written.size()));
    EXPECT_EQ(result.failedWrites, 0);

    // Refresh reads follow the writes: number items only, never options or user values.
    const std::vector<Address> reads = m_controller->ReadAddresses();
    // Refresh starts again at 11/0.
    EXPECT_EQ(static_cast<int>(reads.size()), result.refresh.reads);
    EXPECT_EQ(reads.front(), (Address{11, 0}));
    for (const Address& read : reads) {
        // Each excluded object stands for a kind: 12, 146 and 223 are options, 56 holds user
        // values and 61 is a mask.
        EXPECT_TRUE(read.first != 12 && read.first != 56 && read.first != 146 && read.first != 61 &&
                    read.first != 223)
            << read.first;
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), lastTotal);
    // Progress counts writes and refresh reads together, so the final call reports total = writes
    // + reads.
    EXPECT_EQ(lastTotal, result.writes + result.refresh.reads);
}

TEST_F(ConfigWriteTest, UnchangedTreesWriteBackWhatWasRead) {
    BuildFor(test::TwoMotorIdentity());
    // Copy of the seeded values, taken before writing so each write can be compared with what was
    // read.
    const auto before = m_controller->values;
    WriteConfiguration(m_model, m_controller.get());
    for (const RecordedExchange& write : m_controller->Writes()) {
        const bool isMask = write.subIndex == 0 && write.object >= 61 && write.object <= 77;
        if (isMask) {
            continue; // checked boxes of present channels only
        }
        EXPECT_EQ(write.value, before.at({write.object, write.subIndex}))
            << write.object << "/" << write.subIndex;
    }
}

// One edit: the tree, the address, the text typed and the value the plan should carry.
struct EditCase {
    const char* what;
    bool rightTree;
    int object;
    int subIndex;
    const char* text;
    std::optional<double> written; // nothing: the item is not written
};

class ConfigWriteRuleTest : public ConfigWriteTest,
                            public ::testing::WithParamInterface<EditCase> {};

TEST_P(ConfigWriteRuleTest, TurnsTheEditedTextIntoAValue) {
    const EditCase& c = GetParam();
    BuildFor(test::TwoMotorIdentity());
    ConfigTree& tree = c.rightTree ? m_model.Right() : m_model.Left();
    // The edit must be accepted, so every case targets an editable number item.
    ASSERT_TRUE(tree.SetValueText(tree.Find(c.object, c.subIndex), c.text)) << c.what;
    const std::optional<ConfigWriteStep> step = PlannedStep(c.object, c.subIndex);
    ASSERT_EQ(step.has_value(), c.written.has_value()) << c.what;
    if (step) {
        // Integer steps are widened to double, so one comparison covers both kinds.
        const double value = step->isFloat ? step->real : step->integer;
        EXPECT_EQ(value, *c.written) << c.what;
    }
}

// Parsing reads the leading number after blanks and ignores what follows. An integer item stops at
// "." or "e", so "12.7" gives 12 and "1e3" gives 1, while a float item reads "1e3" as 1000. These
// give no step: text without a leading number, nan, a value beyond 32 bits, and the "---" left by
// a failed read. The calibration value "1500.9" is read as the integer 1500.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConfigWriteRuleTest,
    ::testing::Values(EditCase{"blank then 12abc", false, 11, 0, " 12abc", 12},
                      EditCase{"letters only", false, 11, 0, "abc", std::nullopt},
                      EditCase{"empty", false, 14, 0, "", std::nullopt},
                      EditCase{"integer item 12.7", false, 141, 1, "12.7", 12},
                      EditCase{"integer item 1e3", false, 141, 2, "1e3", 1},
                      EditCase{"float item 1e3", false, 153, 1, "1e3", 1000.0},
                      EditCase{"float item 0.125", false, 86, 0, "0.125", 0.125},
                      EditCase{"float item nan", false, 86, 0, "nan", std::nullopt},
                      EditCase{"integer beyond 32 bits", false, 142, 1, "3000000000", std::nullopt},
                      EditCase{"user value", true, 56, 3, "-42", -42},
                      EditCase{"user value after a failed read", true, 56, 4, "---", std::nullopt},
                      EditCase{"calibration value", true, 225, 1, "1500.9", 1500},
                      EditCase{"calibration letters", true, 228, 2, "wide", std::nullopt}));

TEST_F(ConfigWriteTest, PacksMasksAndMappingsFromTheShownChoices) {
    BuildFor(test::TwoMotorIdentity());
    ConfigTree& right = m_model.Right();
    const bool checked[4] = {true, false, true, false};
    for (int channel = 1; channel <= 4; ++channel) {
        // Mask 61 gets channels 1 and 3 checked; mask 62 gets none.
        right.SetChecked(Right(61, 0, ItemField::MaskBit, channel), checked[channel - 1]);
        right.SetChecked(Right(62, 0, ItemField::MaskBit, channel), false);
    }
    right.SetChoice(Right(202, 1, ItemField::MappingHigh), 1);
    right.SetChoice(Right(202, 1, ItemField::MappingLow), 3);
    // A mapping with one half unknown has no value to send.
    right.SetChoice(Right(202, 2, ItemField::MappingHigh), -1);
    right.SetChoice(Right(224, 1, ItemField::MappingLow), 14);
    right.SetChoice(Right(224, 1, ItemField::MappingHigh), 0);

    // Checked channels set bits from the lowest, so channels 1 and 3 give 1 + 4 = 5.
    EXPECT_EQ(PlannedStep(61, 0)->integer, 5);
    EXPECT_EQ(PlannedStep(62, 0)->integer, 0);
    // The mapping values fit high × 256 + low: 1 × 256 + 3 = 259, and 0 × 256 + 14 = 14.
    EXPECT_EQ(PlannedStep(202, 1)->integer, 259);
    EXPECT_FALSE(PlannedStep(202, 2).has_value());
    EXPECT_EQ(PlannedStep(224, 1)->integer, 14);
}

TEST_F(ConfigWriteTest, OptionsWithoutAChoiceAreNotWrittenExceptBitRates) {
    BuildFor(test::TwoMotorIdentity());
    ConfigTree& left = m_model.Left();
    left.SetChoice(Left(31, 0), -1); // "---"
    left.SetChoice(Left(167, 1), 6); // beyond the list: empty
    // Bit-rate options are still written: no choice on object 12 falls back to 1000, and choice 7
    // on 13/1 gives 921600.
    left.SetChoice(Left(12, 0), -1); // the bit rate falls back to its default
    left.SetChoice(Left(13, 1), 7);
    left.SetChoice(Left(146, 2), 1);
    // An option with no choice (-1), or with a position past its list, is left out of the plan.
    EXPECT_FALSE(PlannedStep(31, 0).has_value());
    EXPECT_FALSE(PlannedStep(167, 1).has_value());
    EXPECT_EQ(PlannedStep(12, 0)->integer, 1000);
    EXPECT_EQ(PlannedStep(13, 1)->integer, 921600);
    EXPECT_EQ(PlannedStep(146, 2)->integer, 1);
}

// With no pulse or digital inputs, masks 61, 62, 76 and 77 are still written, as 0. The digital
// input and pulse input sections drop out of the order.
TEST_F(ConfigWriteTest, MasksOfMissingChannelKindsAreWrittenAsZero) {
    ControllerIdentity identity = test::TwoMotorIdentity();
    identity.pulseInputs = 0;
    identity.digitalInputs = 0;
    BuildFor(identity);
    WriteConfiguration(m_model, m_controller.get());
    std::vector<Address> written;
    for (const RecordedExchange& write : m_controller->Writes()) {
        written.push_back({write.object, write.subIndex});
        if (write.object == 76 || write.object == 77 || write.object == 61 || write.object == 62) {
            EXPECT_EQ(write.value, 0.0) << write.object;
        }
    }
    EXPECT_EQ(written, ExpectedWriteOrder(0, 2, 2, 0));
}

TEST_F(ConfigWriteTest, RefreshShowsTheControllersValueForUnwrittenItems) {
    BuildFor(test::TwoMotorIdentity());
    // Controller values change after the model was built, so an item shows the new value only if
    // refresh reads it again.
    m_controller->Set(11, 0, 7);
    m_controller->Set(225, 1, 990);
    ConfigTree& left = m_model.Left();
    ConfigTree& right = m_model.Right();
    // Unparsable text means these three items are not written.
    left.SetValueText(Left(11, 0), "abc");
    right.SetValueText(Right(56, 1), "abc");
    right.SetValueText(Right(225, 1), "x");
    // The controller refuses this one; the option keeps the edited choice all the same.
    m_controller->failingWrites.insert({22, 0});
    left.SetChoice(Left(22, 0), 1);
    // The refresh read of 14/0 fails, so that item shows "---".
    m_controller->failingReads.insert({14, 0});

    const ConfigWriteResult result = WriteConfiguration(m_model, m_controller.get());
    EXPECT_EQ(result.failedWrites, 1);
    // Items left unwritten are still refreshed from the controller, giving "7" and "990". The
    // option keeps "Enable" although its write failed. User value 56/1 keeps its text, because
    // refresh never reads user values.
    EXPECT_EQ(m_model.Left().Item(Left(11, 0)).value, "7");
    EXPECT_EQ(m_model.Left().Item(Left(14, 0)).value, "---");
    EXPECT_EQ(m_model.Left().Item(Left(22, 0)).value, "Enable");
    EXPECT_EQ(m_model.Right().Item(Right(56, 1)).value, "abc");
    EXPECT_EQ(m_model.Right().Item(Right(225, 1)).value, "990");
}

// One target controller: its port, its device id and the status expected when writing a model
// built for ttyUSB0, id 1.
struct TargetCase {
    const char* what;
    const char* port;
    int32_t deviceId;
    ConfigWriteStatus status;
};

class ConfigWriteTargetTest : public ConfigWriteTest,
                              public ::testing::WithParamInterface<TargetCase> {};

TEST_P(ConfigWriteTargetTest, WritesOnlyToTheControllerShown) {
    const TargetCase& c = GetParam();
    BuildFor(test::TwoMotorIdentity());
    // A fresh controller, as after a rescan; the write goes ahead only when both the port and the
    // device id match those the model was built from.
    StandInController current(c.port, c.deviceId, test::TwoMotorIdentity());
    const ConfigWriteResult result = WriteConfiguration(m_model, &current);
    EXPECT_EQ(result.status, c.status) << c.what;
    const bool written = c.status == ConfigWriteStatus::Written;
    // A refused target sees no exchanges at all.
    EXPECT_EQ(current.exchanges.empty(), !written) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Targets, ConfigWriteTargetTest,
                         ::testing::Values(TargetCase{"same port and id after a rescan", "ttyUSB0",
                                                      1, ConfigWriteStatus::Written},
                                           TargetCase{"another controller on the same port",
                                                      "ttyUSB0", 2,
                                                      ConfigWriteStatus::OtherController},
                                           TargetCase{"the same id on another port", "ttyUSB1", 1,
                                                      ConfigWriteStatus::OtherController}));

TEST_F(ConfigWriteTest, NothingIsWrittenWithoutControllerOrTrees) {
    BuildFor(test::TwoMotorIdentity());
    // A null controller gives NoController. A model never built has no trees and gives
    // OtherController, without any traffic.
    EXPECT_EQ(WriteConfiguration(m_model, nullptr).status, ConfigWriteStatus::NoController);
    ConfigModel empty;
    const ConfigWriteResult result = WriteConfiguration(empty, m_controller.get());
    EXPECT_EQ(result.status, ConfigWriteStatus::OtherController);
    EXPECT_TRUE(m_controller->exchanges.empty());
}

} // namespace
} // namespace kestrova
