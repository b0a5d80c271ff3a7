/*
 * Tests BuildConfiguration, which reads a controller's settings and fills a ConfigModel with a
 * left tree and a right tree of items. The controller records each read, holds values set by the
 * test and fails chosen addresses. This lets the tests check the exact read order, the text each
 * value shows, and which groups a given controller identity gets. The display tests share one
 * model built once for the suite and find items by object, subindex, field and channel. The last
 * test checks the item row tables against the object dictionary.
 */
#include "StandInController.h"
#include "config/ConfigRead.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::StandInController;
using Address = StandInController::Address;

// Appends one address per object, all with the same subindex.
void AppendAll(std::vector<Address>& list, std::initializer_list<int> objects, int subIndex) {
    for (int object : objects) {
        list.push_back({object, subIndex});
    }
}

// The left tree reads controller-wide objects, then each motor in display order; the right tree
// reads the user values, then per channel kind its two masks once and each channel's objects.
std::vector<Address> ExpectedTwoMotorReads() {
    std::vector<Address> reads;
    AppendAll(reads, {1, 2, 3, 4, 11, 12}, 0);
    // Object 13 is read at subindexes 1 and 2, not at 0.
    reads.push_back({13, 1});
    reads.push_back({13, 2});
    AppendAll(reads, {14, 16, 21, 22, 23, 31, 32, 86, 87, 88}, 0);
    // Motor objects take the motor number as subindex. 171 and 172 come after 177, so the order is
    // display order, not object order.
    for (int m = 1; m <= 2; ++m) {
        AppendAll(reads, {141, 142, 143, 144, 145, 146, 151, 152, 153, 154, 155, 161,
                          162, 163, 164, 165, 166, 167, 168, 169, 173, 174, 175, 176,
                          177, 171, 172, 181, 182, 185, 186, 187, 190, 191, 192, 193},
                  m);
    }
    // Thirty-two user values, object 56, subindexes 1 to 32.
    for (int n = 1; n <= 32; ++n) {
        reads.push_back({56, n});
    }
    // Each channel kind reads two masks at subindex 0 once, then its channels. Masks 61 and 62
    // with four channels of 202, 66 and 67 with two of 212, 71 and 72 with two channels of six
    // objects each, and 76 and 77 with one channel of seven.
    AppendAll(reads, {61, 62}, 0);
    for (int n = 1; n <= 4; ++n) {
        reads.push_back({202, n});
    }
    AppendAll(reads, {66, 67}, 0);
    for (int n = 1; n <= 2; ++n) {
        reads.push_back({212, n});
    }
    AppendAll(reads, {71, 72}, 0);
    for (int n = 1; n <= 2; ++n) {
        AppendAll(reads, {223, 224, 225, 226, 227, 228}, n);
    }
    AppendAll(reads, {76, 77}, 0);
    AppendAll(reads, {233, 234, 235, 236, 237, 238, 239}, 1);
    return reads;
}

TEST(ConfigBuildTest, ReadsEveryValueOnceInDisplayOrder) {
    StandInController controller("ttyUSB0", 1, test::TwoMotorIdentity());
    ConfigModel model;
    std::vector<std::pair<int, int>> progress;
    // Progress is reported once per read with the running count and a total that is already known
    // at the first call.
    const ConfigReadSummary summary =
        BuildConfiguration(model, &controller, "Orbis", [&](int done, int total) {
            progress.push_back({done, total});
        });

    const std::vector<Address> expected = ExpectedTwoMotorReads();
    EXPECT_EQ(controller.ReadAddresses(), expected);
    EXPECT_EQ(summary.reads, static_cast<int>(expected.size()));
    EXPECT_EQ(summary.failed, 0);
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].first, static_cast<int>(i + 1));
        EXPECT_EQ(progress[i].second, static_cast<int>(expected.size()));
    }
    // Float objects are read with the float form, the rest with the integer form.
    for (const test::RecordedExchange& exchange : controller.exchanges) {
        // Each read uses the form the dictionary gives for its object, float or integer.
        EXPECT_EQ(exchange.isFloat, FindObjectByIndex(exchange.object)->IsFloat())
            << exchange.object;
    }
    ASSERT_TRUE(model.Shown().has_value());
    EXPECT_EQ(model.Shown()->portName, "ttyUSB0");
    EXPECT_EQ(model.Shown()->deviceId, 1);
    // Both roots are titled with the port, '#' and the device id, and the name passed in.
    EXPECT_EQ(model.Left().Item(model.Left().Root()).text, "ttyUSB0 #1 - Orbis");
    EXPECT_EQ(model.Right().Item(model.Right().Root()).text, "ttyUSB0 #1 - Orbis");
}

// Texts of the direct children of parent, in tree order.
std::vector<std::string> ChildTexts(const ConfigTree& tree, ConfigItemId parent) {
    std::vector<std::string> texts;
    for (ConfigItemId child : tree.Item(parent).children) {
        texts.push_back(tree.Item(child).text);
    }
    return texts;
}

// First direct child whose text matches exactly, or kNoItem when none does.
ConfigItemId ChildWithText(const ConfigTree& tree, ConfigItemId parent, const std::string& text) {
    for (ConfigItemId child : tree.Item(parent).children) {
        if (tree.Item(child).text == text) {
            return child;
        }
    }
    return kNoItem;
}

// Product 101 with motor type 0, one motor and no pulse inputs changes which groups and items are
// built.
TEST(ConfigBuildTest, OneMotorControllerWithoutHallSensorsOrPulseInputs) {
    ControllerIdentity identity = test::TwoMotorIdentity();
    identity.productId = 101;
    identity.motorType = 0;
    identity.motors = 1;
    identity.pulseInputs = 0;
    StandInController controller("ttyACM0", 3, identity);
    ConfigModel model;
    BuildConfiguration(model, &controller, "Model");

    const ConfigTree& left = model.Left();
    EXPECT_EQ(
        ChildTexts(left, left.Root()),
        (std::vector<std::string>{"Product Informations", "Serial, CAN Communication", "Script",
                                  "Joystick/RC Control and Safety", "Power Stage", "Motor 1"}));
    const ConfigItemId safety = ChildWithText(left, left.Root(), "Joystick/RC Control and Safety");
    EXPECT_EQ(ChildTexts(left, safety),
              (std::vector<std::string>{"Center Safety Check", "Min/Max Safety Check"}));
    const ConfigItemId motor = ChildWithText(left, left.Root(), "Motor 1");
    const ConfigItemId sensors = ChildWithText(left, motor, "Position Sensors");
    EXPECT_EQ(ChildTexts(left, sensors),
              (std::vector<std::string>{"Limits", "Encoder", "Soft Limit"}));

    const ConfigTree& right = model.Right();
    EXPECT_EQ(ChildTexts(right, right.Root()),
              (std::vector<std::string>{"User Values", "Digital Inputs", "Digital Outputs",
                                        "Analog Inputs"}));
    const ConfigItemId inputs = ChildWithText(right, right.Root(), "Digital Inputs");
    EXPECT_EQ(ChildTexts(right, inputs),
              (std::vector<std::string>{"Digital Input Channel 1", "Digital Input Channel 2",
                                        "Digital Input Channel 3", "Digital Input Channel 4"}));

    // 14 controller-wide reads and 35 for the motor on the left, before the first user value.
    const std::vector<Address> reads = controller.ReadAddresses();
    const auto firstRight = std::find(reads.begin(), reads.end(), Address{56, 1});
    EXPECT_EQ(firstRight - reads.begin(), 14 + 35);
    // Objects 21, 86, 145 and 76 are not read for this identity. Objects between 100 and 200 are
    // read only at subindex 1, for the single motor.
    for (const Address& read : reads) {
        EXPECT_TRUE(read.first != 21 && read.first != 86 && read.first != 145 && read.first != 76)
            << read.first;
        EXPECT_FALSE(read.first > 100 && read.first < 200 && read.second != 1) << read.first;
    }
}

// Values the stand-in holds and what the page shows for them after a build.
struct DisplayCase {
    const char* what;
    int object;
    int subIndex;
    // Which part of the item holds the shown text: the whole value, the high or low part of a
    // mapping, or one mask bit.
    ItemField field;
    // Mask channel for MaskBit items, 0 otherwise.
    int channel;
    const char* shown; // option, number and read-only items
};

// All cases share one controller and one built model, made once for the suite because a build
// reads every object.
class ConfigDisplayTest : public ::testing::TestWithParam<DisplayCase> {
protected:
    // Sets the values and failing reads the cases below depend on, then builds once; each case
    // only looks up an item.
    static void SetUpTestSuite() {
        s_controller = new StandInController("ttyUSB0", 1, test::TwoMotorIdentity());
        StandInController& c = *s_controller;
        c.Set(3, 0, 1.10f);
        c.Set(4, 0, 2.0f);
        c.failingReads.insert({1, 0});
        c.Set(2, 0, 112);
        c.failingReads.insert({12, 0});
        c.Set(13, 1, 12345);
        c.Set(13, 2, 921600);
        c.Set(32, 0, 9);
        c.failingReads.insert({31, 0});
        c.Set(22, 0, 1);
        c.Set(86, 0, 0.125f);
        c.Set(181, 1, 0.0001f);
        c.Set(164, 2, 12.0f);
        c.Set(151, 1, 1.5f);
        c.failingReads.insert({152, 1});
        c.Set(141, 2, -500);
        c.Set(171, 1, 2);
        // 0x0103 puts 1 in the high part and 3 in the low part, shown as a target and an action.
        // 0x0209 has an action byte of 9, one past the last of nine choices.
        c.Set(202, 1, 0x0103);
        c.Set(202, 2, -1);
        c.failingReads.insert({202, 3});
        c.Set(202, 4, 0x0209);
        c.Set(61, 0, 5);
        c.failingReads.insert({62, 0});
        c.Set(233, 1, 3);
        c.Set(56, 7, -42);
        s_model = new ConfigModel();
        BuildConfiguration(*s_model, s_controller, "Orbis");
    }
    static void TearDownTestSuite() {
        delete s_model;
        delete s_controller;
    }

    // Objects 56 to 79 and those above 200 belong to the right tree, matching the right-hand part
    // of the read list.
    const ConfigTree& TreeOf(int object) const {
        return object >= 56 && (object < 80 || object > 200) ? s_model->Right() : s_model->Left();
    }

    static StandInController* s_controller;
    static ConfigModel* s_model;
};

StandInController* ConfigDisplayTest::s_controller = nullptr;
ConfigModel* ConfigDisplayTest::s_model = nullptr;

TEST_P(ConfigDisplayTest, ShowsTheValueByItsRule) {
    const DisplayCase& c = GetParam();
    const ConfigTree& tree = TreeOf(c.object);
    const ConfigItemId id = tree.Find(c.object, c.subIndex, c.field, c.channel);
    ASSERT_NE(id, kNoItem) << c.what;
    EXPECT_EQ(tree.Item(id).value, c.shown) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ConfigDisplayTest,
    ::testing::Values(
        DisplayCase{"version 1.10 shows 1.1", 3, 0, ItemField::Whole, 0, "1.1"},
        DisplayCase{"version 2 shows 2.0", 4, 0, ItemField::Whole, 0, "2.0"},
        DisplayCase{"failed read", 1, 0, ItemField::Whole, 0, "---"},
        DisplayCase{"integer", 2, 0, ItemField::Whole, 0, "112"},
        DisplayCase{"failed CAN read shows the default", 12, 0, ItemField::Whole, 0, "1M"},
        DisplayCase{"unknown baud rate", 13, 1, ItemField::Whole, 0, "115200"},
        DisplayCase{"known baud rate", 13, 2, ItemField::Whole, 0, "921600"},
        DisplayCase{"beyond the list", 32, 0, ItemField::Whole, 0, ""},
        DisplayCase{"failed option read", 31, 0, ItemField::Whole, 0, "---"},
        DisplayCase{"option", 22, 0, ItemField::Whole, 0, "Enable"},
        DisplayCase{"%.3f", 86, 0, ItemField::Whole, 0, "0.125"},
        DisplayCase{"%.6f small", 181, 1, ItemField::Whole, 0, "0.0001"},
        DisplayCase{"%.0f", 164, 2, ItemField::Whole, 0, "12"},
        DisplayCase{"%.1f", 151, 1, ItemField::Whole, 0, "1.5"},
        DisplayCase{"failed float read", 152, 1, ItemField::Whole, 0, "---"},
        DisplayCase{"negative integer", 141, 2, ItemField::Whole, 0, "-500"},
        DisplayCase{"feedback sensor", 171, 1, ItemField::Whole, 0, "Hall Sensors"},
        DisplayCase{"mapping target", 202, 1, ItemField::MappingHigh, 0, "Motor Channel 2"},
        DisplayCase{"mapping action", 202, 1, ItemField::MappingLow, 0, "Slowdown Stop"},
        DisplayCase{"negative mapping target", 202, 2, ItemField::MappingHigh, 0, "---"},
        DisplayCase{"negative mapping action", 202, 2, ItemField::MappingLow, 0, "---"},
        DisplayCase{"failed mapping target", 202, 3, ItemField::MappingHigh, 0, "---"},
        DisplayCase{"failed mapping action", 202, 3, ItemField::MappingLow, 0, "---"},
        DisplayCase{"mapping beyond the lists", 202, 4, ItemField::MappingHigh, 0, ""},
        DisplayCase{"mapping action 9 of 9 choices", 202, 4, ItemField::MappingLow, 0, ""},
        DisplayCase{"capture type beyond the list", 233, 1, ItemField::Whole, 0, ""},
        DisplayCase{"user value", 56, 7, ItemField::Whole, 0, "-42"}));

TEST_F(ConfigDisplayTest, ChecksBoxesFromTheMaskBits) {
    const ConfigTree& right = s_model->Right();
    // 5 is binary 0101, so bits 0 and 2 are set and channels 1 and 3 are checked; channel n uses
    // bit n - 1.
    const bool enabled[4] = {true, false, true, false}; // _di_enable = 5
    for (int channel = 1; channel <= 4; ++channel) {
        const ConfigItemId enable = right.Find(61, 0, ItemField::MaskBit, channel);
        const ConfigItemId invert = right.Find(62, 0, ItemField::MaskBit, channel);
        ASSERT_NE(enable, kNoItem);
        ASSERT_NE(invert, kNoItem);
        EXPECT_EQ(right.Item(enable).checked, enabled[channel - 1]) << channel;
        // The invert mask could not be read: every box shows checked.
        EXPECT_TRUE(right.Item(invert).checked) << channel;
    }
    // DisplayText joins the item's text and its shown value with ": ".
    const ConfigItemId version = s_model->Left().Find(3, 0);
    EXPECT_EQ(s_model->Left().DisplayText(version), "Software Version: 1.1");
}

// A null controller makes no reads. It clears both trees and the shown controller left by the
// earlier build.
TEST(ConfigBuildTest, WithoutControllerOnlyEmptiesTheTrees) {
    StandInController controller("ttyUSB0", 1, test::TwoMotorIdentity());
    ConfigModel model;
    BuildConfiguration(model, &controller, "Orbis");
    ASSERT_FALSE(model.Left().Empty());
    const ConfigReadSummary summary = BuildConfiguration(model, nullptr, "");
    EXPECT_EQ(summary.reads, 0);
    EXPECT_TRUE(model.Left().Empty());
    EXPECT_TRUE(model.Right().Empty());
    EXPECT_FALSE(model.Shown().has_value());
}

// Counts are cut to what the pages hold. Motors stop at 2, and digital inputs stop at 12 (202 sub
// 12 exists, sub 13 does not). A negative analog count gives no analog channels and no analog mask
// reads.
TEST(ConfigBuildTest, CountsBeyondThePageRoomAreCut) {
    ControllerIdentity identity = test::TwoMotorIdentity();
    identity.motors = 5;
    identity.digitalInputs = 40;
    identity.analogInputs = -3;
    StandInController controller("ttyUSB0", 1, identity);
    ConfigModel model;
    BuildConfiguration(model, &controller, "Orbis");
    EXPECT_NE(model.Left().Find(141, 2), kNoItem);
    EXPECT_EQ(model.Left().Find(141, 3), kNoItem);
    EXPECT_NE(model.Right().Find(202, 12, ItemField::MappingHigh), kNoItem);
    EXPECT_EQ(model.Right().Find(202, 13, ItemField::MappingHigh), kNoItem);
    EXPECT_EQ(model.Right().Find(223, 1), kNoItem);
    for (const Address& read : controller.ReadAddresses()) {
        EXPECT_NE(read.first, 71) << "no analog inputs, no analog masks";
    }
}

// The item rows and the dictionary must agree on type and access.
TEST(ConfigItemTableTest, RowsAgreeWithTheDictionary) {
    for (auto rows : {LeftTreeRows(), RightTreeRows()}) {
        for (const ConfigItemRow& row : rows) {
            // Rows with object 0 are headings and read nothing.
            if (row.object == 0) {
                EXPECT_TRUE(row.kind == ConfigItemKind::Group ||
                            row.kind == ConfigItemKind::CalibrationGroup)
                    << row.text;
                continue;
            }
            // Every other row must name a readable dictionary object.
            const ObjectEntry* entry = FindObjectByIndex(row.object);
            ASSERT_NE(entry, nullptr) << row.text;
            EXPECT_TRUE(entry->IsReadable()) << row.text;
            // Only read-only text rows may point at objects that cannot be written.
            EXPECT_EQ(entry->IsWritable(), row.kind != ConfigItemKind::ReadOnlyText) << row.text;
            // kIntegerFormat marks integer rows; any other decimals value means a float object.
            EXPECT_EQ(entry->IsFloat(), row.decimals != kIntegerFormat) << row.text;
            // Only option rows carry a choice list, and every option row has one.
            EXPECT_EQ(row.kind == ConfigItemKind::Option, row.list != nullptr) << row.text;
        }
    }
}

} // namespace
} // namespace kestrova
