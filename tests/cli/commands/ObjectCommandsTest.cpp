/*
 * Runs the CLI's object commands (get, set, info) and its argument parsing against a scripted
 * controller on a pseudo-terminal. FakeController keeps a small table of objects and answers each
 * request through the peer's handler. It turns an unknown index into an error answer and any other
 * device id into silence. CliTest wires the two together in SetUp, so every test shares one
 * controller whose stored values change with each write. Tests check the exit status, the exact
 * stdout or single stderr line, the last command byte sent and, for usage errors, that nothing
 * reached the line.
 */
#include "CliRun.h"
#include "KestrovaVersion.h"

#include "PtyPeer.h"
#include "SerialResponder.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova::cli {
namespace {

using test::AnswerBytes;
using test::AtOnce;
using test::PtyPeer;
using test::SerialRequests;
using test::ValueAnswer;

// A controller at device id 1 that knows a few objects; writes are limited to 1000.
class FakeController {
public:
    // Gives no answer for ids other than 1, so the CLI sees silence. Indexes missing from the
    // table get an error answer; any other request is answered with the stored value in the
    // object's own type.
    PtyPeer::Answer Answer(uint8_t deviceId, const ObjectMessage& request) {
        if (deviceId != 1) {
            return {};
        }
        const auto found = m_objects.find(request.index);
        if (found == m_objects.end()) {
            return AtOnce(AnswerBytes(1, kClassError, request.index, request.subIndex, {}));
        }
        auto& [type, value] = found->second;
        // A write replaces the stored value, clamped to at most 1000 in the object's type, and the
        // answer echoes the new value. For example, setting 1500 stores and returns 1000, while
        // smaller or negative values pass unchanged.
        if (CommandClassOf(request.command) == kClassWrite) {
            const WireValue asked = DecodeValue(TypeCodeOf(request.command), request.value);
            value = type == kProtoFloat ? EncodeValue(type, std::min(asked.AsFloat(), 1000.0f))
                                        : EncodeValue(type, std::min(asked.AsInt32(), 1000));
        }
        return AtOnce(ValueAnswer(1, request, type, value));
    }

private:
    // Maps an index to its wire type and encoded value. Only these indexes answer, so commands on
    // any other index, such as _temperature or _position_command, get an error answer.
    std::map<int, std::pair<uint8_t, ValueBytes>> m_objects = {
        {obj::kVendorId, {kProtoInt32, EncodeValue(kProtoInt32, 7)}},
        {obj::kProductId, {kProtoInt32, EncodeValue(kProtoInt32, 112)}},
        {obj::kDeviceId, {kProtoInt32, EncodeValue(kProtoInt32, 1)}},
        {obj::kSoftwareVersion, {kProtoFloat, EncodeValue(kProtoFloat, 1.5f)}},
        {obj::kHardwareVersion, {kProtoFloat, EncodeValue(kProtoFloat, 2.0f)}},
        {obj::kNumDigitalInputs, {kProtoInt8, EncodeValue(kProtoInt8, 6)}},
        {obj::kNumDigitalOutputs, {kProtoInt8, EncodeValue(kProtoInt8, 2)}},
        {obj::kNumAnalogInputs, {kProtoInt8, EncodeValue(kProtoInt8, 4)}},
        {obj::kNumPulseInputs, {kProtoInt8, EncodeValue(kProtoInt8, 3)}},
        {obj::kNumMotors, {kProtoInt8, EncodeValue(kProtoInt8, 2)}},
        {obj::kVelocity, {kProtoFloat, EncodeValue(kProtoFloat, -12.5f)}},
        {obj::kVelocityCommand, {kProtoFloat, EncodeValue(kProtoFloat, 0.0f)}},
        {obj::kPosition, {kProtoInt32, EncodeValue(kProtoInt32, -40000)}},
        {obj::kDoAllValues, {kProtoInt32, EncodeValue(kProtoInt32, 5)}},
        {300, {kProtoInt16, EncodeValue(kProtoInt16, 300)}},
    };
};

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.IsReady());
        // Each decoded request from the line goes to the fake. Tests may replace this handler, as
        // ABadFrameIsNamedAsSuch does.
        peer.SetHandler(SerialRequests([this](uint8_t id, const ObjectMessage& request) {
            return controller.Answer(id, request);
        }));
    }

    CliRun RunWith(std::vector<std::string> arguments) { return RunCommandLine(arguments); }
    // On the peer's line.
    CliRun RunOnPeer(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--port", peer.SlavePath()});
        return RunWith(arguments);
    }
    // The command byte of the last request the controller saw.
    int LastCommandByte() {
        const std::vector<uint8_t> sent = peer.Received();
        // Takes the byte ten from the end of everything received, which relies on the last frame
        // being a complete request. With fewer than 13 bytes it returns -1.
        return sent.size() >= 13 ? sent[sent.size() - 10] : -1;
    }

    FakeController controller;
    PtyPeer peer;
};

// One successful get or set: its arguments after the port, the exact stdout, and the command byte
// the request must carry.
struct GoodCase {
    std::vector<std::string> arguments;
    std::string output;
    int commandByte;
};

TEST_F(CliTest, GetAndSetPrintInTheFormOfTheObjectOrTheOneAsked) {
    // Short name, long name and number read the same object. The command byte follows the type
    // asked for, not only the object's: the float velocity read with --int goes out as 0x38 and
    // prints -12, and the integer position read with --float goes out as 0x3C. Sets use 0x1C and
    // 0x18 for the float and integer forms, and print the controller's echo, so 1500 prints 1000.
    const GoodCase cases[] = {
        {{"get", "_v", "1"}, "-12.5\n", 0x3C},
        {{"get", "_velocity", "1"}, "-12.5\n", 0x3C},
        {{"get", "124", "1"}, "-12.5\n", 0x3C},
        {{"get", "_v", "1", "--int"}, "-12\n", 0x38},
        {{"get", "_p", "2"}, "-40000\n", 0x38},
        {{"get", "--float", "_p", "2"}, "-40000\n", 0x3C},
        {{"get", "300"}, "300\n", 0x38},
        {{"get", "_nm"}, "2\n", 0x38},
        {{"set", "_vc", "1", "250.5"}, "250.5\n", 0x1C},
        {{"set", "_vc", "1", "1500"}, "1000\n", 0x1C},
        {{"set", "_do", "0x3"}, "3\n", 0x18},
        {{"set", "_do", "-2"}, "-2\n", 0x18},
        {{"set", "_do", "4", "--float"}, "4\n", 0x1C},
    };
    for (const GoodCase& c : cases) {
        const CliRun run = RunOnPeer(c.arguments);
        EXPECT_EQ(run.status, kExitOk) << c.arguments[1] << ": " << run.err;
        EXPECT_EQ(run.out, c.output) << c.arguments[1];
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(LastCommandByte(), c.commandByte) << c.arguments[1];
    }
}

TEST_F(CliTest, InfoPrintsEveryIdentityField) {
    const CliRun run = RunOnPeer({"info"});
    ASSERT_EQ(run.status, kExitOk) << run.err;
    // Model and motor type are not objects in the fake's table, so the CLI works them out from the
    // identity values it does answer.
    EXPECT_EQ(run.out, "port: " + peer.SlavePath() +
                           "\n"
                           "device id: 1\n"
                           "vendor id: 7\n"
                           "product id: 112\n"
                           "model: Orbis KR-32(30V,3A)\n"
                           "motor type: 1 (brushless, Hall sensors)\n"
                           "reported device id: 1\n"
                           "software version: 1.5\n"
                           "hardware version: 2\n"
                           "digital inputs: 6\n"
                           "digital outputs: 2\n"
                           "analog inputs: 4\n"
                           "pulse inputs: 3\n"
                           "motors: 2\n");
}

struct FailureCase {
    std::vector<std::string> arguments; // after --port PATH
    std::string message;                // expected somewhere in the single line on stderr
};

TEST_F(CliTest, ControllerFailuresExitOneWithALineThatSaysWhatFailed) {
    // The first two cases run the same command and check the start and end of one message. Id 2
    // gets silence, and --timeout 5 keeps that wait short.
    const FailureCase cases[] = {
        {{"get", "_tp", "1"}, "reading _temperature (121) sub-index 1 of device 1 on "},
        {{"get", "_tp", "1"}, ": error answer"},
        {{"--id", "2", "get", "_v", "1"}, "device 2 on " + peer.SlavePath() + ": no answer"},
        {{"--id", "2", "--timeout", "5", "info"}, "identify device 2 on "},
        {{"set", "_pc", "1", "5"}, "writing _position_command (111) sub-index 1"},
    };
    for (const FailureCase& c : cases) {
        const CliRun run = RunOnPeer(c.arguments);
        EXPECT_EQ(run.status, kExitFailed) << c.message;
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The first newline must be the last character, so stderr holds exactly one line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST_F(CliTest, ABadFrameIsNamedAsSuch) {
    peer.SetHandler(SerialRequests([](uint8_t, const ObjectMessage& request) {
        // A normal value answer with byte 12 overwritten, which the CLI must reject as a bad frame
        // rather than report as no answer.
        std::vector<uint8_t> frame = ValueAnswer(1, request, kProtoInt32, {});
        frame[12] = 0x00;
        return AtOnce(frame);
    }));
    const CliRun run = RunOnPeer({"get", "_s", "1"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find(": bad frame\n"), std::string::npos) << run.err;
}

TEST_F(CliTest, APortThatCannotBeOpenedIsNamed) {
    // A path that does not exist reports the system error text, while /dev/null opens but is
    // refused as not a serial device.
    const CliRun missing = RunWith({"--port", "/dev/kestrova-missing", "get", "_v", "1"});
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_EQ(missing.err,
              "kestrova-cli: cannot open port /dev/kestrova-missing: No such file or directory\n");
    const CliRun notTty = RunWith({"--port", "/dev/null", "info"});
    EXPECT_EQ(notTty.status, kExitFailed);
    EXPECT_EQ(notTty.err, "kestrova-cli: cannot open port /dev/null: not a serial device\n");
}

TEST_F(CliTest, UsageErrorsExitTwoWithOneLineAndTouchNoPort) {
    // Each case must fail on the arguments alone. They cover missing or extra words, unknown
    // options and commands, ids outside 0 to 255, a bad baud rate, an index of 70000, both --int
    // and --float, and set values that are not numbers, not integral or too large for 32 bits.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--port"},
        {"--port", "/dev/null"},
        {"--bogus", "info"},
        {"--baud", "fast", "info"},
        {"--baud", "12345", "info"},
        {"--id", "256", "info"},
        {"--id", "-1", "info"},
        {"--timeout", "0", "info"},
        {"--can=yes", "info"},
        {"frobnicate"},
        {"info", "extra"},
        {"get"},
        {"get", "_nope"},
        {"get", "_v", "1", "2"},
        {"get", "_v", "256"},
        {"get", "_v", "x"},
        {"get", "70000"},
        {"get", "_v", "--int", "--float"},
        {"get", "_v", "--hex"},
        {"get", "_sco"},
        {"set", "_vc"},
        {"set", "_vc", "1", "fast"},
        {"set", "_vc", "1", "nan"},
        {"set", "_pc", "1", "1.5"},
        {"set", "_pc", "1", "99999999999"},
        {"set", "_v", "1", "5"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> withPort = arguments;
        // The port exists, so only the arguments can be at fault.
        if (arguments.empty() || arguments[0] != "--port") {
            withPort.insert(withPort.begin(), {"--port", peer.SlavePath()});
        }
        const CliRun run = RunWith(withPort);
        std::string joined;
        for (const auto& word : arguments) {
            joined += word + " ";
        }
        EXPECT_EQ(run.status, kExitUsage) << joined << "-> " << run.err;
        // rfind from position 0 can match only at the start, so this checks that the message
        // begins with the program prefix.
        EXPECT_EQ(run.err.rfind("kestrova-cli: ", 0), 0u) << joined;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << joined << "-> " << run.err;
    }
    // No case may have written a single byte to the line.
    EXPECT_TRUE(peer.Received().empty());
}

// A link option typed after the command is refused before any port is opened, with where it goes.
TEST_F(CliTest, LinkOptionsAfterTheCommandAreToldWhereTheyGo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"info", "--timeout", "100"},
         "info: unknown option --timeout (a link option: give it before the command, as in "
         "kestrova-cli --timeout MS info ...)"},
        {{"get", "_v", "--port=/dev/null"},
         "get: unknown option --port=/dev/null (a link option: give it before the command, as in "
         "kestrova-cli --port PATH get ...)"},
        {{"config", "save", "x.cfg", "--id", "2"},
         "config: unknown option --id (a link option: give it before the command, as in "
         "kestrova-cli --id N config ...)"},
        {{"monitor", "_v", "--can"},
         "monitor: unknown option --can (a link option: give it before the command, as in "
         "kestrova-cli --can monitor ...)"},
        {{"scan", "--timeout=200"},
         "scan: unknown option --timeout=200 (a link option: give it before the command, as in "
         "kestrova-cli --timeout MS scan ...)"},
        {{"set", "_vc", "1", "5", "--can-bitrate", "500"},
         "set: unknown option --can-bitrate (a link option: give it before the command, as in "
         "kestrova-cli --can-bitrate KBIT set ...)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The port still comes first, so only the misplaced option can be at fault. Each refusal
        // names that option and shows where it belongs.
        arguments.insert(arguments.begin(), {"--port", peer.SlavePath()});
        const CliRun run = RunWith(arguments);
        EXPECT_EQ(run.status, kExitUsage) << c.err;
        EXPECT_EQ(run.err, "kestrova-cli: " + c.err + "\n");
    }
    EXPECT_TRUE(peer.Received().empty());
}

TEST_F(CliTest, HelpListsTheLinkOptionsAndEveryCommand) {
    const CliRun run = RunWith({"--help"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("--timeout MS"), std::string::npos);
    // Every command in the command table must start an indented help line, matched as newline, two
    // spaces, the name and a space.
    for (const CommandSpec& command : Commands()) {
        EXPECT_NE(run.out.find("\n  " + std::string(command.name) + " "), std::string::npos)
            << command.name;
    }
}

// Answered before any command or port is looked at; a bad link option still counts as misuse.
TEST_F(CliTest, VersionNeedsNoCommandOrPort) {
    const CliRun run = RunWith({"--version"});
    EXPECT_EQ(run.status, kExitOk);
    EXPECT_EQ(run.out, std::string("kestrova-cli ") + kVersion + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(peer.Received().empty());
    // --version takes no value, and a bad link option given before it is still reported as misuse
    // rather than answered with the version.
    EXPECT_EQ(RunWith({"--version=2"}).status, kExitUsage);
    EXPECT_EQ(RunWith({"--baud", "x", "--version"}).status, kExitUsage);
}

TEST_F(CliTest, LinkOptionsAcceptTheEqualsForm) {
    // Every link option in --name=value form, all before the command.
    const CliRun run =
        RunWith({"--port=" + peer.SlavePath(), "--id=1", "--timeout=50", "get", "_nm"});
    EXPECT_EQ(run.status, kExitOk) << run.err;
    EXPECT_EQ(run.out, "2\n");
}

} // namespace
} // namespace kestrova::cli
