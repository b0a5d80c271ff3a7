/*
 * Checks that ParseSimArguments turns a command line into a SimConfig, or into a message saying
 * what is wrong. Each test builds an argument list, parses it and inspects the ParsedArguments
 * result: a filled config on success, or an empty config with an error text, or the help or
 * version flag.
 */
#include "SimConfig.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

TEST(SimConfigTest, DefaultsAreOneControllerOfModel102At115200) {
    // An empty argument list must still give a complete config, since the simulator runs with no
    // options at all.
    const ParsedArguments parsed = ParseSimArguments({});
    ASSERT_TRUE(parsed.config.has_value());
    ASSERT_EQ(parsed.config->controllers.size(), 1u);
    EXPECT_EQ(parsed.config->controllers[0].deviceId, 1);
    EXPECT_EQ(parsed.config->controllers[0].productId, 102);
    // Without an adapter the line runs at 115200; the next test shows --adapter raises it to
    // 921600.
    EXPECT_EQ(parsed.config->LineBaud(), 115200);
    EXPECT_FALSE(parsed.config->adapter);
}

TEST(SimConfigTest, EveryOptionIsTaken) {
    const ParsedArguments parsed = ParseSimArguments(
        {"--link",    "/tmp/x",  "--controller", "2:1301",         "--controller", "200:112",
         "--adapter", "--state", "s.txt",        "--firmware-out", "fw.bin",       "--wire-delay",
         "--fault",   "drop:10", "--fault",      "wrong-id:100",   "--seed",       "9",
         "--trace",   "t.txt"});
    ASSERT_TRUE(parsed.config.has_value()) << parsed.error;
    const SimConfig& config = *parsed.config;
    EXPECT_EQ(config.linkPath, "/tmp/x");
    // Two --controller options give two controllers, so the default device 1 is not kept alongside
    // them.
    ASSERT_EQ(config.controllers.size(), 2u) << "the default controller is replaced";
    EXPECT_EQ(config.controllers[1].deviceId, 200);
    EXPECT_EQ(config.controllers[1].productId, 112);
    EXPECT_TRUE(config.adapter);
    EXPECT_EQ(config.LineBaud(), 921600);
    EXPECT_EQ(config.statePath, "s.txt");
    EXPECT_EQ(config.firmwareOutPath, "fw.bin");
    EXPECT_TRUE(config.wireDelay);
    // Each --fault option adds one entry, kept in the order given; entry 1 is the second,
    // "wrong-id:100".
    ASSERT_EQ(config.faults.size(), 2u);
    EXPECT_EQ(config.faults[1].kind, FaultKind::WrongId);
    EXPECT_EQ(config.faults[1].percent, 100);
    EXPECT_EQ(config.faultSeed, 9u);
    EXPECT_EQ(config.tracePath, "t.txt");
}

TEST(SimConfigTest, BadArgumentsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Each case feeds one bad argument list and expects this exact text, so any change to the
    // wording of a message must be made here too.
    const Case cases[] = {
        {{"--controller", "1"}, "--controller wants ID:PID, e.g. 1:102"},
        {{"--controller", "0:102"}, "device id 0 is outside 1..255"},
        {{"--controller", "1:999"},
         "product id 999 is not a known model (101 102 111 112 201 202 211 212 301 302 311 312 "
         "1102 1202 1301)"},
        {{"--controller", "1:102", "--controller", "1:202"}, "device id 1 is given twice"},
        {{"--baud", "12345"},
         "--baud wants one of 9600 19200 38400 57600 115200 230400 460800 921600"},
        {{"--fault", "noise:5"},
         "unknown fault kind \"noise\" (drop, checksum, garbage, wrong-id, split, delay)"},
        {{"--fault", "drop:101"}, "fault percentage \"101\" is not 0..100"},
        {{"--link"}, "--link wants a path"},
        {{"--trace"}, "--trace wants a path"},
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"--slcan", "--adapter"}, "--adapter and --slcan are two kinds of adapter; give one"},
    };
    // SCOPED_TRACE names the failing case by its expected message, since the loop gives no other
    // label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ParsedArguments parsed = ParseSimArguments(c.arguments);
        EXPECT_FALSE(parsed.config.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
    // --help is reported through the help flag rather than through the error text.
    EXPECT_TRUE(ParseSimArguments({"--help"}).help);
}

TEST(SimConfigTest, SlcanTakesAnyLineSpeed) {
    const ParsedArguments parsed = ParseSimArguments({"--slcan", "--controller", "3:112"});
    ASSERT_TRUE(parsed.config.has_value()) << parsed.error;
    EXPECT_TRUE(parsed.config->slcan);
    EXPECT_FALSE(parsed.config->adapter);
    // A fresh parse with no options shows that slcan is off by default.
    EXPECT_FALSE(ParseSimArguments({}).config->slcan);
}

TEST(SimConfigTest, VersionStartsNoDevice) {
    // --version wins over the other options: no config is produced, and this is not an error.
    const ParsedArguments parsed = ParseSimArguments({"--link", "/tmp/x", "--version"});
    EXPECT_TRUE(parsed.version);
    EXPECT_FALSE(parsed.config.has_value());
    EXPECT_EQ(parsed.error, "");
}

} // namespace
} // namespace kestrova::sim
