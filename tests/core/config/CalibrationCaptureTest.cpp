/*
 * Tests CalibrationCapture, which reads the raw value of one input channel from a controller to
 * fill in calibration values. Begin reads the raw value, reads and saves object 23 sub 0, and
 * writes 0 to it. It also seeds the three middle calibration fields from the raw reading. Sample
 * widens that range with later readings, and End writes the saved object 23 value back. The
 * controller records every read and write as an exchange, so the tests compare the exact sequence,
 * including runs where chosen reads fail.
 */
#include "config/CalibrationCapture.h"
#include "StandInController.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::RecordedExchange;
using test::StandInController;

// Values as if a user had edited them. Begin may overwrite only the middle three; the first and
// last must survive.
constexpr CalibrationValues kEdited{3, 900, 1400, 2100, 30};

class CalibrationCaptureExchangesTest : public ::testing::Test {
protected:
    // A new controller per test, so each test's recorded exchanges start empty.
    StandInController controller{"ttyUSB0", 1, test::TwoMotorIdentity()};
};

// One Begin and End run: the channel code, which of the two reads fail, the exchanges expected in
// order, and the values expected after Begin.
struct BeginCase {
    const char* what;
    int channelCode;
    bool rawFails;
    bool safetyFails;
    std::vector<RecordedExchange> exchanges; // Begin, then End
    CalibrationValues after;
};

class CalibrationCaptureBeginTest : public CalibrationCaptureExchangesTest,
                                    public ::testing::WithParamInterface<BeginCase> {};

TEST_P(CalibrationCaptureBeginTest, SavesSwitchesOffAndRestoresTheSafetyCheck) {
    const BeginCase& c = GetParam();
    // Channel code 2 reads object 221 sub 2, and code 257 (256 + 1) reads object 231 sub 1. Object
    // 23 sub 0 starts at 1.
    controller.Set(221, 2, 1510);
    controller.Set(231, 1, 700);
    controller.Set(23, 0, 1);
    if (c.rawFails) {
        controller.failingReads.insert({221, 2});
    }
    if (c.safetyFails) {
        controller.failingReads.insert({23, 0});
    }
    CalibrationCapture capture(c.channelCode);
    CalibrationValues values = kEdited;
    capture.Begin(&controller, values);
    EXPECT_EQ(values, c.after);
    capture.End(&controller);
    EXPECT_EQ(controller.exchanges, c.exchanges);
}

// Entries starting with true are the writes, 0 at Begin and the saved 1 at End. If the raw read
// fails, the exchanges are unchanged and the edited values stay. If the safety read fails on a
// first run, nothing is ever written.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationCaptureBeginTest,
    ::testing::Values(BeginCase{"analog input 2",
                                2,
                                false,
                                false,
                                {{false, false, 221, 2, 1510},
                                 {false, false, 23, 0, 1},
                                 {true, false, 23, 0, 0},
                                 {true, false, 23, 0, 1}},
                                {3, 1510, 1510, 1510, 30}},
                      BeginCase{"pulse input 1",
                                256 + 1,
                                false,
                                false,
                                {{false, false, 231, 1, 700},
                                 {false, false, 23, 0, 1},
                                 {true, false, 23, 0, 0},
                                 {true, false, 23, 0, 1}},
                                {3, 700, 700, 700, 30}},
                      // Nothing to put back: the check is left on rather than off for good.
                      BeginCase{"safety unreadable",
                                2,
                                false,
                                true,
                                {{false, false, 221, 2, 1510}, {false, false, 23, 0, 1}},
                                {3, 1510, 1510, 1510, 30}},
                      BeginCase{"raw value unreadable",
                                2,
                                true,
                                false,
                                {{false, false, 221, 2, 1510},
                                 {false, false, 23, 0, 1},
                                 {true, false, 23, 0, 0},
                                 {true, false, 23, 0, 1}},
                                kEdited}),
    [](const auto& info) {
        // Test parameter names may hold only letters, digits and underscores, so every other
        // character of the description becomes '_'.
        std::string name = info.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// The first run saves 1. On the second run the safety read fails, yet Begin still writes 0 and End
// writes 1 again, because the value saved by the earlier run is kept.
TEST_F(CalibrationCaptureExchangesTest, AnEarlierSettingIsPutBackWhenALaterReadFails) {
    controller.Set(23, 0, 1);
    CalibrationCapture capture(1);
    CalibrationValues values = kEdited;
    capture.Begin(&controller, values);
    capture.End(&controller);
    controller.failingReads.insert({23, 0});
    controller.exchanges.clear();
    capture.Begin(&controller, values);
    capture.End(&controller);
    const std::vector<RecordedExchange> writes = controller.Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].value, 0.0);
    EXPECT_EQ(writes[1].value, 1.0);
    EXPECT_EQ(capture.SavedSafety(), 1);
}

// Channel code 1 reads object 221 sub 1. 1900 raises the max and 1100 lowers the min. -5 and a
// failed read change nothing. 1450 still counts as a change because it becomes the middle value.
TEST_F(CalibrationCaptureExchangesTest, SamplesWidenTheRangeAndSkipNegativeOrFailedReadings) {
    CalibrationCapture capture(1);
    CalibrationValues values{0, 1500, 1500, 1500, 20};
    const struct {
        double reading;
        bool fails;
        bool changed;
    } steps[] = {{1900, false, true},
                 {-5, false, false},
                 {1100, false, true},
                 {1000, true, false},
                 {1450, false, true}};
    for (const auto& step : steps) {
        controller.Set(221, 1, step.reading);
        controller.failingReads.clear();
        if (step.fails) {
            controller.failingReads.insert({221, 1});
        }
        EXPECT_EQ(capture.Sample(&controller, values), step.changed) << step.reading;
    }
    EXPECT_EQ(values, (CalibrationValues{0, 1100, 1450, 1900, 20}));
}

// With no controller, every call returns without reading or writing. SavedSafety stays -1, meaning
// nothing has been saved.
TEST_F(CalibrationCaptureExchangesTest, WithoutAControllerNothingIsReadOrWritten) {
    CalibrationCapture capture(1);
    CalibrationValues values = kEdited;
    EXPECT_FALSE(capture.ReadRaw(nullptr).has_value());
    capture.Begin(nullptr, values);
    EXPECT_FALSE(capture.Sample(nullptr, values));
    capture.End(nullptr);
    EXPECT_EQ(values, kEdited);
    EXPECT_EQ(capture.SavedSafety(), -1);
}

} // namespace
} // namespace kestrova
