// The whole saved file of a small controller, byte for byte: every group, every line and every
// separator, so that a wrong line anywhere in the middle is caught, not only at the ends.
#include "StandInController.h"
#include "TempDir.h"
#include "config/ConfigFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace kestrova {
namespace {

using test::StandInController;

// A fixed clock for the header's saved-time line, so the file comes out the same on every run.
LocalDateTime FixedTime() {
    return {2024, 3, 7, 9, 5, 2};
}

// One motor and one channel of each input, output and pulse kind, so per-channel objects appear
// with sub-index 1 only. Objects 56 and 57 still list sub-indexes 1 to 32.
ControllerIdentity OneOfEachIdentity() {
    ControllerIdentity identity;
    identity.productId = 111;
    identity.motorType = 1;
    identity.motors = 1;
    identity.digitalInputs = 1;
    identity.digitalOutputs = 1;
    identity.analogInputs = 1;
    identity.pulseInputs = 1;
    return identity;
}

// Values chosen for the number formats: widths of 10 and more, negative integers, floats on both
// sides of the exponent limits (1e-05 / 0.0001 / 0.000125, 999999 / 1e+06) and failed reads.
void GiveValues(StandInController& controller) {
    // Each tuple is object, sub-index and value. Addresses not listed read back as 0, as the "= 0"
    // lines for 21, 62 and 56,4 to 56,32 show. Through "%g", 0.00001 prints as 1e-05 while 0.0001
    // stays as it is, and 999999 stays while 1000000 becomes 1e+06. Likewise 1234567 becomes
    // 1.23457e+06, -15000000 becomes -1.5e+07 and 1.0 / 3 becomes 0.333333.
    const std::vector<std::tuple<int, int, double>> values = {
        {1, 0, 1},           {2, 0, 111},      {3, 0, 1.1},
        {4, 0, 2},           {5, 0, 65536},    {8, 0, 24.5},
        {9, 0, -0.000125},   {11, 0, 1},       {12, 0, 250},
        {13, 1, 115200},     {13, 2, 921600},  {14, 0, 1000},
        {16, 0, 1},          {22, 0, 1},       {23, 0, 1},
        {31, 0, 1},          {32, 0, 2},       {56, 1, -2147483648.0},
        {56, 2, 2147483647}, {56, 3, -7},      {57, 32, 42},
        {60, 0, 1},          {61, 0, 1},       {63, 0, 1},
        {65, 0, 1},          {66, 0, 1},       {67, 0, 1},
        {70, 0, 1},          {71, 0, 1},       {75, 0, 1},
        {77, 0, 1},          {80, 0, 1},       {86, 0, 0.125},
        {87, 0, 0.00001},    {88, 0, 100000},  {111, 1, -1000},
        {112, 1, 1234567},   {113, 1, -2.5},   {121, 1, 36.6},
        {122, 1, 24},        {123, 1, -0.75},  {124, 1, -15000000},
        {125, 1, -123456},   {126, 1, 42},     {131, 1, 1.0 / 3},
        {141, 1, -500},      {142, 1, 500},    {144, 1, 1024},
        {145, 1, 4},         {146, 1, 1},      {151, 1, 10},
        {152, 1, 24},        {153, 1, 999999}, {154, 1, 1000.5},
        {155, 1, 1000000},   {161, 1, 80},     {162, 1, 12.5},
        {163, 1, 100},       {164, 1, 1.5},    {165, 1, 30},
        {166, 1, 18},        {167, 1, 1},      {172, 1, 1},
        {174, 1, 1},         {175, 1, 250},    {176, 1, 28},
        {177, 1, 70},        {181, 1, 0.5},    {182, 1, 0.01},
        {186, 1, 2},         {187, 1, 0.0001}, {190, 1, 1},
        {191, 1, 3.25},      {193, 1, 1e-10},  {201, 1, 1},
        {202, 1, 259},       {212, 1, 513},    {221, 1, 2048},
        {222, 1, 0.5},       {223, 1, 1},      {224, 1, 257},
        {225, 1, -4096},     {226, 1, 2048},   {227, 1, 4095},
        {228, 1, 10},        {231, 1, 1500},   {232, 1, -0.25},
        {235, 1, 258},       {236, 1, 1000},   {237, 1, 1500},
        {238, 1, 2000},      {239, 1, 5},
    };
    // Structured bindings unpack each tuple; Set receives the value as a double for integer and
    // float objects alike.
    for (const auto& [object, subIndex, value] : values) {
        controller.Set(object, subIndex, value);
    }
    // Assignment replaces the whole failure set. These three reads show up as "---" lines and
    // account for the failedReads of 3.
    controller.failingReads = {{57, 16}, {103, 1}, {132, 1}};
}

// clang-format off
const char* const kExpectedLines[] = {
    "# Kestrova Version 1.10 (2014/01/29)",
    "# Saved date time: 2024/03/07 09:05:02",
    "",
    "I,  1, 0 = 1          \t# vendor_id",
    "I,  2, 0 = 111        \t# product_id",
    "F,  3, 0 = 1.1        \t# software_version",
    "F,  4, 0 = 2          \t# hardware_version",
    "I,  5, 0 = 65536      \t# system_status",
    "F,  8, 0 = 24.5       \t# battery_voltage",
    "F,  9, 0 = -0.000125  \t# battery_current",
    "",
    "I, 11, 0 = 1          \t# device_id",
    "I, 12, 0 = 250        \t# can_br",
    "I, 13, 1 = 115200     \t# serial_bps",
    "I, 13, 2 = 921600     \t# serial_bps",
    "I, 14, 0 = 1000       \t# serial_watchdog",
    "",
    "I, 16, 0 = 1          \t# startup_script_run",
    "",
    "I, 21, 0 = 0          \t# control_mixing",
    "I, 22, 0 = 1          \t# center_safety",
    "I, 23, 0 = 1          \t# min_max_safety",
    "",
    "I, 31, 0 = 1          \t# pwm_switching",
    "I, 32, 0 = 2          \t# pwm_frequency",
    "",
    "I, 56, 1 = -2147483648 \t# user_value",
    "I, 56, 2 = 2147483647 \t# user_value",
    "I, 56, 3 = -7         \t# user_value",
    "I, 56, 4 = 0          \t# user_value",
    "I, 56, 5 = 0          \t# user_value",
    "I, 56, 6 = 0          \t# user_value",
    "I, 56, 7 = 0          \t# user_value",
    "I, 56, 8 = 0          \t# user_value",
    "I, 56, 9 = 0          \t# user_value",
    "I, 56,10 = 0          \t# user_value",
    "I, 56,11 = 0          \t# user_value",
    "I, 56,12 = 0          \t# user_value",
    "I, 56,13 = 0          \t# user_value",
    "I, 56,14 = 0          \t# user_value",
    "I, 56,15 = 0          \t# user_value",
    "I, 56,16 = 0          \t# user_value",
    "I, 56,17 = 0          \t# user_value",
    "I, 56,18 = 0          \t# user_value",
    "I, 56,19 = 0          \t# user_value",
    "I, 56,20 = 0          \t# user_value",
    "I, 56,21 = 0          \t# user_value",
    "I, 56,22 = 0          \t# user_value",
    "I, 56,23 = 0          \t# user_value",
    "I, 56,24 = 0          \t# user_value",
    "I, 56,25 = 0          \t# user_value",
    "I, 56,26 = 0          \t# user_value",
    "I, 56,27 = 0          \t# user_value",
    "I, 56,28 = 0          \t# user_value",
    "I, 56,29 = 0          \t# user_value",
    "I, 56,30 = 0          \t# user_value",
    "I, 56,31 = 0          \t# user_value",
    "I, 56,32 = 0          \t# user_value",
    "",
    "I, 57, 1 = 0          \t# temp_value",
    "I, 57, 2 = 0          \t# temp_value",
    "I, 57, 3 = 0          \t# temp_value",
    "I, 57, 4 = 0          \t# temp_value",
    "I, 57, 5 = 0          \t# temp_value",
    "I, 57, 6 = 0          \t# temp_value",
    "I, 57, 7 = 0          \t# temp_value",
    "I, 57, 8 = 0          \t# temp_value",
    "I, 57, 9 = 0          \t# temp_value",
    "I, 57,10 = 0          \t# temp_value",
    "I, 57,11 = 0          \t# temp_value",
    "I, 57,12 = 0          \t# temp_value",
    "I, 57,13 = 0          \t# temp_value",
    "I, 57,14 = 0          \t# temp_value",
    "I, 57,15 = 0          \t# temp_value",
    "I, 57,16 = --- \t# temp_value",
    "I, 57,17 = 0          \t# temp_value",
    "I, 57,18 = 0          \t# temp_value",
    "I, 57,19 = 0          \t# temp_value",
    "I, 57,20 = 0          \t# temp_value",
    "I, 57,21 = 0          \t# temp_value",
    "I, 57,22 = 0          \t# temp_value",
    "I, 57,23 = 0          \t# temp_value",
    "I, 57,24 = 0          \t# temp_value",
    "I, 57,25 = 0          \t# temp_value",
    "I, 57,26 = 0          \t# temp_value",
    "I, 57,27 = 0          \t# temp_value",
    "I, 57,28 = 0          \t# temp_value",
    "I, 57,29 = 0          \t# temp_value",
    "I, 57,30 = 0          \t# temp_value",
    "I, 57,31 = 0          \t# temp_value",
    "I, 57,32 = 42         \t# temp_value",
    "",
    "I, 60, 0 = 1          \t# num_dis",
    "I, 61, 0 = 1          \t# di_enable",
    "I, 62, 0 = 0          \t# di_invert",
    "I, 63, 0 = 1          \t# di_all_values",
    "",
    "I, 65, 0 = 1          \t# num_dos",
    "I, 66, 0 = 1          \t# do_enable",
    "I, 67, 0 = 1          \t# do_invert",
    "I, 68, 0 = 0          \t# do_all_values",
    "",
    "I, 70, 0 = 1          \t# num_ais",
    "I, 71, 0 = 1          \t# ai_enable",
    "I, 72, 0 = 0          \t# ai_invert",
    "",
    "I, 75, 0 = 1          \t# num_pis",
    "I, 76, 0 = 0          \t# pi_enable",
    "I, 77, 0 = 1          \t# pi_invert",
    "",
    "I, 80, 0 = 1          \t# num_motors",
    "",
    "F, 86, 0 = 0.125      \t# wheel_radius",
    "F, 87, 0 = 1e-05      \t# axle_length",
    "F, 88, 0 = 100000     \t# gear_ratio",
    "",
    "I,102, 1 = 0          \t# status",
    "I,103, 1 = --- \t# fault",
    "",
    "I,111, 1 = -1000      \t# position_command",
    "F,112, 1 = 1.23457e+06 \t# velocity_command",
    "F,113, 1 = -2.5       \t# current_command",
    "F,114, 1 = 0          \t# voltage_command",
    "",
    "F,121, 1 = 36.6       \t# temperature",
    "F,122, 1 = 24         \t# voltage",
    "F,123, 1 = -0.75      \t# current",
    "F,124, 1 = -1.5e+07   \t# velocity",
    "I,125, 1 = -123456    \t# position",
    "I,126, 1 = 42         \t# hall_count",
    "F,131, 1 = 0.333333   \t# ai_potentiometer",
    "F,132, 1 = --- \t# ai_tachometer",
    "",
    "I,141, 1 = -500       \t# min_position",
    "I,142, 1 = 500        \t# max_position",
    "I,143, 1 = 0          \t# home_position",
    "I,144, 1 = 1024       \t# encoder_ppr",
    "I,145, 1 = 4          \t# num_pole_pairs",
    "I,146, 1 = 1          \t# use_soft_limit",
    "",
    "F,151, 1 = 10         \t# max_current",
    "F,152, 1 = 24         \t# max_voltage",
    "F,153, 1 = 999999     \t# max_velocity",
    "F,154, 1 = 1000.5     \t# acceleration",
    "F,155, 1 = 1e+06      \t# deceleration",
    "",
    "F,161, 1 = 80         \t# overheat_limit",
    "F,162, 1 = 12.5       \t# overcurrent_limit",
    "I,163, 1 = 100        \t# overcurrent_delay",
    "F,164, 1 = 1.5        \t# peakcurrent_ratio",
    "F,165, 1 = 30         \t# overvoltage_limit",
    "F,166, 1 = 18         \t# undervoltage_limit",
    "I,167, 1 = 1          \t# stall_detection",
    "I,168, 1 = 0          \t# vel_error_detection",
    "I,169, 1 = 0          \t# pos_error_detection",
    "",
    "I,171, 1 = 0          \t# feedback_sensor",
    "I,172, 1 = 1          \t# profile_mode",
    "I,173, 1 = 0          \t# startup_power_on",
    "I,174, 1 = 1          \t# direction",
    "I,175, 1 = 250        \t# brake_on_delay",
    "I,176, 1 = 28         \t# high_voltage",
    "I,177, 1 = 70         \t# high_temperature",
    "",
    "F,181, 1 = 0.5        \t# cc_kp",
    "F,182, 1 = 0.01       \t# cc_ki",
    "F,185, 1 = 0          \t# cc_kff",
    "",
    "F,186, 1 = 2          \t# vc_kp",
    "F,187, 1 = 0.0001     \t# vc_ki",
    "F,190, 1 = 1          \t# vc_ks",
    "",
    "F,191, 1 = 3.25       \t# pc_kp",
    "F,192, 1 = 0          \t# pc_ki",
    "F,193, 1 = 1e-10      \t# pc_kd",
    "",
    "I,201, 1 = 1          \t# di_value",
    "I,202, 1 = 259        \t# di_function",
    "",
    "I,211, 1 = 0          \t# do_value",
    "I,212, 1 = 513        \t# do_function",
    "",
    "I,221, 1 = 2048       \t# ai_value",
    "F,222, 1 = 0.5        \t# ai_converted_value",
    "I,223, 1 = 1          \t# ai_linearity",
    "I,224, 1 = 257        \t# ai_function",
    "I,225, 1 = -4096      \t# ai_input_min",
    "I,226, 1 = 2048       \t# ai_input_center",
    "I,227, 1 = 4095       \t# ai_input_max",
    "I,228, 1 = 10         \t# ai_input_deadband",
    "",
    "I,231, 1 = 1500       \t# pi_value",
    "F,232, 1 = -0.25      \t# pi_converted_value",
    "I,233, 1 = 0          \t# pi_capture_type",
    "I,234, 1 = 0          \t# pi_linearity",
    "I,235, 1 = 258        \t# pi_function",
    "I,236, 1 = 1000       \t# pi_input_min",
    "I,237, 1 = 1500       \t# pi_input_center",
    "I,238, 1 = 2000       \t# pi_input_max",
    "I,239, 1 = 5          \t# pi_input_deadband",
};
// clang-format on

// Every line ends with CR LF, the last one too; no empty line follows it.
std::string ExpectedFile() {
    // Built from kExpectedLines alone, so the expected bytes here and the expected read order in
    // the second test come from one list.
    std::string file;
    for (const char* line : kExpectedLines) {
        file += line;
        file += "\r\n";
    }
    return file;
}

// The file's lines, split on CR LF, to name the first line that differs.
std::vector<std::string> SplitLines(const std::string& bytes) {
    // Splits on CR LF only, so a bare LF stays inside a line. Bytes ending in CR LF give a final
    // empty entry: "a\r\nb\r\n" splits into "a", "b" and "". Both files are split the same way, so
    // their empty tails match.
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string::npos;
         start = end + 2, end = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, end - start));
    }
    lines.push_back(bytes.substr(start));
    return lines;
}

class ConfigFileSaveBytesTest : public ::testing::Test {
protected:
    // Values and failing reads are set before each test, so both tests save the same controller
    // state.
    ConfigFileSaveBytesTest() : m_controller("ttyUSB0", 1, OneOfEachIdentity()) {
        GiveValues(m_controller);
    }

    StandInController m_controller;
    test::TempDir m_directory;
};

// The line shape, as read off the expected lines: the tag; the object right-aligned in three
// columns; a comma; the sub-index in two columns; " = "; the value left-aligned in ten columns;
// one space; a tab; and "# name". A value of ten or more characters, such as -2147483648 or
// 1.23457e+06, gets only the one space. "---" is not padded to ten columns and is followed by one
// space.
TEST_F(ConfigFileSaveBytesTest, OneMotorAndOneChannelOfEachKindGiveExactlyThisFile) {
    const std::string path = (m_directory / "motion_controller.cfg").string();
    const ConfigSaveResult result = SaveConfigurationFile(path, m_controller, FixedTime);
    // result.error is streamed only when the save fails, to say why.
    ASSERT_TRUE(result.saved) << result.error;
    // Three failed reads, one for each address in failingReads, since each address is read once,
    // as the next test checks.
    EXPECT_EQ(result.failedReads, 3);
    const std::string bytes = test::TempDir::ReadFile(path);

    const std::vector<std::string> saved = SplitLines(bytes);
    const std::vector<std::string> expected = SplitLines(ExpectedFile());
    // Walks the common prefix, reports only the first differing line and then stops. A difference
    // in the number of lines is left to the size check below.
    for (size_t n = 0; n < std::min(saved.size(), expected.size()); ++n) {
        if (saved[n] != expected[n]) {
            ADD_FAILURE() << "first difference on line " << n + 1 << ":\n  saved:    \"" << saved[n]
                          << "\"\n  expected: \"" << expected[n] << "\"";
            break;
        }
    }
    EXPECT_EQ(saved.size(), expected.size());
    // The full byte comparison is the deciding check; the line-by-line report above only makes its
    // failure easier to locate.
    EXPECT_EQ(bytes, ExpectedFile());
}

// One read per value line, in file order, in the integer or float form its tag names.
TEST_F(ConfigFileSaveBytesTest, ReadsEachLineOnceInFileOrderInTheFormOfItsTag) {
    // Here the save is checked only for success; what matters in this test is the order of the
    // reads it made.
    ASSERT_TRUE(
        SaveConfigurationFile((m_directory / "a.cfg").string(), m_controller, FixedTime).saved);

    // The expected reads come from the expected file itself: one read per value line, in that
    // order.
    std::vector<test::RecordedExchange> expected;
    for (const char* line : kExpectedLines) {
        char tag = 0;
        int object = 0;
        int subIndex = 0;
        if (std::sscanf(line, "%c,%d,%d =", &tag, &object, &subIndex) == 3 &&
            (tag == 'I' || tag == 'F')) {
            // Only the kind and the address are compared below; the value 0.0 is never checked.
            expected.push_back({false, tag == 'F', object, subIndex, 0.0});
        }
    }
    // The count guards the parse above: any value line that sscanf misreads or drops would change
    // it.
    ASSERT_EQ(expected.size(), 171u);
    // One exchange per value line and nothing more, so every read, failing ones included, happens
    // exactly once and no address is read twice.
    ASSERT_EQ(m_controller.exchanges.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        const test::RecordedExchange& read = m_controller.exchanges[n];
        // Saving only reads from the controller, and each line's tag fixes whether its read is an
        // integer or a float read.
        EXPECT_FALSE(read.isWrite) << "exchange " << n;
        EXPECT_EQ(read.isFloat, expected[n].isFloat) << "object " << read.object;
        EXPECT_EQ(read.object, expected[n].object) << "exchange " << n;
        EXPECT_EQ(read.subIndex, expected[n].subIndex) << "exchange " << n;
    }
}

} // namespace
} // namespace kestrova
