/*
 * Exercises VirtualController through the object protocol: reads, writes, acknowledgements and
 * error answers built with Request and decoded with ValueOf. It covers identification, type codes,
 * limits, status bits, digital I/O functions, flash save, load and reset, and the device id. It
 * also covers script download through kScriptSize then kScriptCode words, checking on
 * kAcceptScript, and running scripts compiled by CompileTestScript. A controller owns no flash of
 * its own and is built over a FlashMemory, which each test supplies, so state can outlive the
 * controller through a state file.
 */
#include "VirtualController.h"

#include "CompiledTestScript.h"
#include "SimObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace kestrova::sim {
namespace {

namespace o = objects;

// A script image: "!SCR", code length, variable count, then the code ending in HALT.
std::vector<uint8_t> ScriptImage(std::vector<uint8_t> code, uint16_t variables) {
    // The HALT opcode is appended before the length is taken, so the header's code length counts
    // it.
    code.push_back(255);
    std::vector<uint8_t> image = {0x21, 0x53, 0x43, 0x52, 0};
    // Both 16-bit header fields are written low byte first, each followed or preceded by a zero
    // byte as laid out here.
    image.push_back(static_cast<uint8_t>(code.size()));
    image.push_back(static_cast<uint8_t>(code.size() >> 8));
    image.push_back(0);
    image.push_back(static_cast<uint8_t>(variables));
    image.push_back(static_cast<uint8_t>(variables >> 8));
    image.insert(image.end(), code.begin(), code.end());
    return image;
}

class VirtualControllerTest : public ::testing::Test {
protected:
    // The product id picks the model spec; subclasses pass another one, such as 1301 for a
    // single-motor model.
    explicit VirtualControllerTest(int productId = 102)
        : m_controller(std::make_unique<VirtualController>(1, *FindModel(productId), m_flash)) {}

    ObjectMessage Request(uint8_t commandClass, uint8_t type, int index, int sub,
                          ValueBytes value = {}) {
        ObjectMessage request;
        request.command = static_cast<uint8_t>(commandClass | type);
        request.index = static_cast<uint16_t>(index);
        request.subIndex = static_cast<uint8_t>(sub);
        request.value = value;
        // Every request made through this helper must get an answer; a missing one fails the test
        // and yields a default message.
        const std::optional<ObjectMessage> answer = m_controller->Handle(request);
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(ObjectMessage{});
    }
    ObjectMessage Read(int index, int sub, uint8_t type = kProtoInt32) {
        return Request(kClassRead, type, index, sub);
    }
    ObjectMessage WriteInt(int index, int sub, int32_t value, uint8_t type = kProtoInt32) {
        return Request(kClassWrite, type, index, sub, EncodeValue(type, value));
    }
    ObjectMessage WriteFloat(int index, int sub, float value) {
        return Request(kClassWrite, kProtoFloat, index, sub, EncodeValue(kProtoFloat, value));
    }
    static WireValue ValueOf(const ObjectMessage& answer) {
        // The answer is decoded by its own type code, which may differ from the type asked for.
        return DecodeValue(TypeCodeOf(answer.command), answer.value);
    }
    int32_t ReadInt(int index, int sub = 0) { return ValueOf(Read(index, sub)).AsInt32(); }
    float ReadFloat(int index, int sub = 0) { return ValueOf(Read(index, sub)).AsFloat(); }
    bool Accepted(const ObjectMessage& answer) {
        return CommandClassOf(answer.command) == kClassAck;
    }
    // The announced size comes first, then the image as 32-bit words packed low byte first. The
    // last word is zero-padded, so a 9-byte image sends 3 words.
    void Download(const std::vector<uint8_t>& image, int32_t announced) {
        ASSERT_TRUE(Accepted(WriteInt(o::kScriptSize, 0, announced)));
        for (size_t at = 0; at < image.size(); at += 4) {
            uint32_t word = 0;
            for (size_t i = 0; i < 4 && at + i < image.size(); ++i) {
                word |= static_cast<uint32_t>(image[at + i]) << (8 * i);
            }
            ASSERT_TRUE(Accepted(WriteInt(o::kScriptCode, 0, static_cast<int32_t>(word))));
        }
    }

    FlashMemory m_flash;
    std::unique_ptr<VirtualController> m_controller;
};

TEST_F(VirtualControllerTest, IdentificationAnswersAsIdentifyExpects) {
    EXPECT_EQ(ReadInt(obj::kVendorId), 0);
    EXPECT_EQ(ReadInt(obj::kProductId), 102);
    EXPECT_EQ(ReadInt(obj::kDeviceId), 1);
    EXPECT_FLOAT_EQ(ReadFloat(obj::kSoftwareVersion), 1.10f);
    EXPECT_GT(ReadFloat(obj::kHardwareVersion), 0.0f);
    const ModelSpec& model = *FindModel(102);
    EXPECT_EQ(ReadInt(obj::kNumDigitalInputs), model.digitalInputs);
    EXPECT_EQ(ReadInt(obj::kNumDigitalOutputs), model.digitalOutputs);
    EXPECT_EQ(ReadInt(obj::kNumAnalogInputs), model.analogInputs);
    EXPECT_EQ(ReadInt(obj::kNumPulseInputs), model.pulseInputs);
    EXPECT_EQ(ReadInt(obj::kNumMotors), 2);
}

TEST_F(VirtualControllerTest, AnswersCarryTheObjectsOwnTypeCode) {
    struct Case {
        int index;
        int sub;
        uint8_t askedType;
        uint8_t answeredType;
    };
    // Each object answers in its own type, whatever type the request carried: an int32 read of a
    // float object gets a float answer.
    const Case cases[] = {
        {obj::kNumMotors, 0, kProtoInt32, kProtoInt8},
        {obj::kSoftwareVersion, 0, kProtoInt32, kProtoFloat},
        {obj::kVendorId, 0, kProtoFloat, kProtoInt32},
        {o::kEncoderPpr, 1, kProtoInt32, kProtoInt16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const ObjectMessage answer = Read(c.index, c.sub, c.askedType);
        EXPECT_EQ(answer.command, kClassReadAnswer | c.answeredType);
        EXPECT_EQ(answer.index, c.index);
        EXPECT_EQ(answer.subIndex, c.sub);
    }
    // A write in another type form is acknowledged in the object's form.
    const ObjectMessage ack = WriteInt(o::kMaxVelocity, 1, 1500);
    // 1500 was sent as an int32 but is stored and echoed as a float.
    EXPECT_EQ(ack.command, kClassAck | kProtoFloat);
    EXPECT_FLOAT_EQ(ValueOf(ack).AsFloat(), 1500.0f);
}

TEST_F(VirtualControllerTest, RefusedRequestsGetTheErrorAnswerAndChangeNothing) {
    struct Case {
        const char* what;
        uint8_t commandClass;
        uint8_t type;
        int index;
        int sub;
    };
    const Case cases[] = {
        {"read of a write-only object", kClassRead, kProtoInt32, obj::kSystemCommand, 0},
        {"read of a write-only motor command", kClassRead, kProtoInt32, obj::kCommand, 1},
        {"read of an unknown object", kClassRead, kProtoInt32, 6, 0},
        {"write of a read-only object", kClassWrite, kProtoInt32, obj::kProductId, 0},
        {"write of a read-only measurement", kClassWrite, kProtoFloat, obj::kVelocity, 1},
        {"write of an unknown object", kClassWrite, kProtoInt32, 300, 0},
        {"motor 3 of a 2-motor controller", kClassRead, kProtoFloat, obj::kVelocity, 3},
        {"motor object on sub-index 0", kClassWrite, kProtoFloat, obj::kVelocityCommand, 0},
        {"controller object on sub-index 1", kClassRead, kProtoInt32, obj::kProductId, 1},
        {"digital input 5 of 4", kClassRead, kProtoInt32, obj::kDiValue, 5},
        {"write with an unknown type code", kClassWrite, 2, obj::kVelocityCommand, 1},
        {"enumeration out of range", kClassWrite, kProtoInt32, obj::kPwmFrequency, 0},
        {"unknown motor command", kClassWrite, kProtoInt32, obj::kCommand, 1},
        {"unknown system command", kClassWrite, kProtoInt32, obj::kSystemCommand, 0},
        {"bit rate not in the table", kClassWrite, kProtoInt32, obj::kCanBitrate, 0},
        {"mapping to a missing motor", kClassWrite, kProtoInt32, obj::kDiFunction, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same value goes with every case; refusals depend on the object, sub-index, type or
        // command, not on the payload.
        const ObjectMessage answer =
            Request(c.commandClass, c.type, c.index, c.sub, EncodeValue(kProtoInt32, 0x0309));
        EXPECT_EQ(CommandClassOf(answer.command), kClassError);
        EXPECT_EQ(answer.index, c.index);
        EXPECT_EQ(answer.subIndex, c.sub);
    }
    // These values were targets of refused writes above, so reading back their defaults shows that
    // nothing changed.
    EXPECT_EQ(ReadInt(obj::kPwmFrequency), 1);
    EXPECT_EQ(ReadInt(obj::kCanBitrate), 1000);
}

TEST_F(VirtualControllerTest, OtherFrameClassesGetNoAnswer) {
    for (uint8_t commandClass : {kClassAck, kClassReadAnswer, kClassError, uint8_t{0x00}}) {
        ObjectMessage request;
        request.command = static_cast<uint8_t>(commandClass | kProtoInt32);
        request.index = obj::kVendorId;
        EXPECT_FALSE(m_controller->Handle(request).has_value());
    }
}

TEST_F(VirtualControllerTest, SetPointsAndMaximaAreLimitedAndTheAckCarriesTheLimitedValue) {
    // Limits seen on model 102: 3000 RPM, 3 A, 24 V and 100000 counts. Each acknowledgement
    // carries the clipped value, not the one sent.
    EXPECT_FLOAT_EQ(ValueOf(WriteFloat(obj::kVelocityCommand, 1, 4500.0f)).AsFloat(), 3000.0f);
    EXPECT_FLOAT_EQ(ValueOf(WriteFloat(obj::kCurrentCommand, 2, -9.0f)).AsFloat(), -3.0f);
    EXPECT_FLOAT_EQ(ValueOf(WriteFloat(obj::kVoltageCommand, 1, 99.0f)).AsFloat(), 24.0f);
    EXPECT_EQ(ValueOf(WriteInt(obj::kPositionCommand, 1, -500000)).AsInt32(), -100000);
    // The maxima themselves stop at what the power stage of a 3 A model can do.
    EXPECT_FLOAT_EQ(ValueOf(WriteFloat(o::kMaxCurrent, 1, 50.0f)).AsFloat(), 3.0f);
    // A lowered maximum limits the next set-point.
    ASSERT_TRUE(Accepted(WriteFloat(o::kMaxVelocity, 2, 1200.0f)));
    EXPECT_FLOAT_EQ(ValueOf(WriteFloat(obj::kVelocityCommand, 2, 2000.0f)).AsFloat(), 1200.0f);
    EXPECT_FLOAT_EQ(ReadFloat(obj::kVelocityCommand, 2), 1200.0f);
    ASSERT_TRUE(Accepted(WriteInt(o::kMaxPosition, 1, 5000)));
    EXPECT_EQ(ValueOf(WriteInt(obj::kPositionCommand, 1, 6000)).AsInt32(), 5000);
}

TEST_F(VirtualControllerTest, StatusBitsFollowPowerMotionAndStops) {
    // The low bits hold power, moving and mode flags, which are all clear before power-on.
    EXPECT_EQ(ReadInt(obj::kStatus, 1) & 0x7, 0);
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn)));
    ASSERT_TRUE(Accepted(WriteFloat(obj::kVelocityCommand, 1, 800.0f)));
    m_controller->Advance(0.5);
    // 800 RPM is asked, but after 0.5 s the ramp has only reached about 500.
    EXPECT_NEAR(ReadFloat(obj::kVelocity, 1), 500.0f, 2.0f);
    EXPECT_EQ(ReadInt(obj::kStatus, 1) & 0x7F,
              status::kPowerOn | status::kMoving | status::kVelocityControl);
    EXPECT_EQ(ReadInt(obj::kStatus, 2) & 0x3, 0) << "motor 2 is untouched";
    EXPECT_GT(ReadInt(obj::kPosition, 1), 0);
    EXPECT_GT(ReadFloat(obj::kBatteryCurrent), 0.1f);

    // Quick stop zeroes both velocity and set-point but leaves the motor powered.
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kQuickStop)));
    m_controller->Advance(0.1);
    EXPECT_FLOAT_EQ(ReadFloat(obj::kVelocity, 1), 0.0f);
    EXPECT_FLOAT_EQ(ReadFloat(obj::kVelocityCommand, 1), 0.0f);
    EXPECT_EQ(ReadInt(obj::kStatus, 1) & 0x3, status::kPowerOn);

    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOff)));
    EXPECT_EQ(ReadInt(obj::kStatus, 1) & status::kPowerOn, 0);
}

TEST_F(VirtualControllerTest, PowerOnIsRefusedWhileAFaultStands) {
    // Poke sets the fault directly, bypassing the protocol, which refuses writes to it as it does
    // other measurements.
    ASSERT_TRUE(m_controller->Poke(obj::kFault, 1, WireValue{false, fault::kShortCircuit, 0}));
    EXPECT_EQ(ReadInt(obj::kFault, 1), fault::kShortCircuit);
    EXPECT_TRUE(ReadInt(obj::kStatus, 1) & status::kFaultDetected);
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn).command), kClassError);
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kClearFault)));
    EXPECT_EQ(ReadInt(obj::kFault, 1), 0);
    EXPECT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn)));
}

TEST_F(VirtualControllerTest, DigitalInputFunctionsActOnTheirTargetMotor) {
    // Input 1: emergency stop of motor 2 (target 1 = the second channel).
    ASSERT_TRUE(Accepted(WriteInt(obj::kDiFunction, 1, 0x0101)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 2, motorcmd::kPowerOn)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn)));
    // Raw input 1 goes high, and its function acts on motor 2 only; motor 1 stays powered.
    ASSERT_TRUE(m_controller->Poke(obj::kDiValue, 1, WireValue{false, 1, 0}));
    m_controller->Advance(0.01);
    EXPECT_EQ(ReadInt(obj::kDiValue, 1), 1);
    EXPECT_EQ(ReadInt(obj::kDiAllValues) & 1, 1);
    EXPECT_EQ(ReadInt(obj::kStatus, 2) & (status::kEmergencyStop | status::kPowerOn),
              status::kEmergencyStop);
    EXPECT_TRUE(ReadInt(obj::kStatus, 1) & status::kPowerOn);

    // Inverted, the released switch is the active one.
    ASSERT_TRUE(Accepted(WriteInt(o::kDiInvert, 0, 1)));
    ASSERT_TRUE(m_controller->Poke(obj::kDiValue, 1, WireValue{false, 0, 0}));
    m_controller->Advance(0.01);
    EXPECT_EQ(ReadInt(obj::kDiValue, 1), 1);
    // Disabled, it reads inactive and stops nothing.
    ASSERT_TRUE(Accepted(WriteInt(o::kDiEnable, 0, 0)));
    m_controller->Advance(0.01);
    EXPECT_EQ(ReadInt(obj::kDiValue, 1), 0);
    // The emergency stop left a state on motor 2 that needs ClearFault before power-on is accepted
    // again.
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 2, motorcmd::kClearFault)));
    EXPECT_TRUE(Accepted(WriteInt(obj::kCommand, 2, motorcmd::kPowerOn)));
}

TEST_F(VirtualControllerTest, LoadHomeCounterInputSetsThePosition) {
    ASSERT_TRUE(Accepted(WriteInt(o::kHomePosition, 1, 1234)));
    // Function 0x0008 with target byte 0 ties input 2 to motor 1; when active, the input copies
    // the home position into the position.
    ASSERT_TRUE(Accepted(WriteInt(obj::kDiFunction, 2, 0x0008)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kPosition, 1, -50)));
    ASSERT_TRUE(m_controller->Poke(obj::kDiValue, 2, WireValue{false, 1, 0}));
    m_controller->Advance(0.01);
    EXPECT_EQ(ReadInt(obj::kPosition, 1), 1234);
}

TEST_F(VirtualControllerTest, InputsChangeByThemselves) {
    const int32_t analog = ReadInt(obj::kAiValue, 1);
    const int32_t pulse = ReadInt(obj::kPiValue, 1);
    bool toggled = false;
    const int32_t lastInput = ReadInt(obj::kDiValue, 4);
    // Digital input 4 toggles by itself, so up to five one-second steps are given for it to
    // change.
    for (int i = 0; i < 5 && !toggled; ++i) {
        m_controller->Advance(1.0);
        toggled = ReadInt(obj::kDiValue, 4) != lastInput;
    }
    EXPECT_TRUE(toggled);
    EXPECT_NE(ReadInt(obj::kAiValue, 1), analog);
    EXPECT_NE(ReadInt(obj::kPiValue, 1), pulse);
    // The converted analog value stays within -1..1.
    const float converted = ReadFloat(obj::kAiConvertedValue, 1);
    EXPECT_GE(converted, -1.0f);
    EXPECT_LE(converted, 1.0f);
}

TEST_F(VirtualControllerTest, DigitalOutputsTakeWritesAndFollowTheirFunction) {
    // Bit n-1 of the all-values object is output n, so 0x2 sets only output 2.
    ASSERT_TRUE(Accepted(WriteInt(obj::kDoAllValues, 0, 0x2)));
    EXPECT_EQ(ReadInt(obj::kDoValue, 1), 0);
    EXPECT_EQ(ReadInt(obj::kDoValue, 2), 1);
    ASSERT_TRUE(Accepted(WriteInt(obj::kDoValue, 1, 1)));
    EXPECT_EQ(ReadInt(obj::kDoAllValues), 0x3);
    // Output 2 shows "motor 1 powered".
    ASSERT_TRUE(Accepted(WriteInt(obj::kDoFunction, 2, 0x0001)));
    // Once a function is assigned, the output shows that condition instead of the written bit;
    // motor 1 is off, so bit 2 drops.
    EXPECT_EQ(ReadInt(obj::kDoAllValues), 0x1);
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn)));
    EXPECT_EQ(ReadInt(obj::kDoAllValues), 0x3);
    // Output 1 shows a supply above motor 1's high-voltage level (24 V nominal).
    ASSERT_TRUE(Accepted(WriteInt(obj::kDoFunction, 1, 0x0003)));
    // The supply is 24 V nominal, so a 20 V level reads as exceeded and a 28 V level does not.
    ASSERT_TRUE(Accepted(WriteInt(o::kHighVoltage, 1, 20)));
    EXPECT_EQ(ReadInt(obj::kDoValue, 1), 1);
    ASSERT_TRUE(Accepted(WriteInt(o::kHighVoltage, 1, 28)));
    EXPECT_EQ(ReadInt(obj::kDoValue, 1), 0);
}

TEST_F(VirtualControllerTest, FlashSaveLoadAndFactoryDefaults) {
    ASSERT_TRUE(Accepted(WriteFloat(o::kAcceleration, 2, 2500.0f)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kCommand, 1, motorcmd::kPowerOn)));
    // A save given as int16 is accepted like one given as int32.
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kSaveToFlash, kProtoInt16)));
    ASSERT_TRUE(Accepted(WriteFloat(o::kAcceleration, 2, 100.0f)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kLoadFromFlash)));
    EXPECT_FLOAT_EQ(ReadFloat(o::kAcceleration, 2), 2500.0f);
    // Factory defaults change only the settings (acceleration back to 1000) and leave the motor's
    // power state alone.
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kFactoryDefaults)));
    EXPECT_FLOAT_EQ(ReadFloat(o::kAcceleration, 2), 1000.0f);
    EXPECT_TRUE(ReadInt(obj::kStatus, 1) & status::kPowerOn) << "defaults do not stop a motor";
    // Reset reloads what flash holds, 2500, rather than the defaults, and starts with every motor
    // off.
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kReset)));
    EXPECT_FLOAT_EQ(ReadFloat(o::kAcceleration, 2), 2500.0f) << "a reset starts from flash";
    EXPECT_FALSE(ReadInt(obj::kStatus, 1) & status::kPowerOn) << "and with the power off";
}

TEST_F(VirtualControllerTest, FlashStateFileSurvivesANewController) {
    // The process id in the name keeps concurrent test runs from sharing one state file; it is
    // removed before and after.
    const std::string path = ::testing::TempDir() + "flash-" + std::to_string(::getpid()) + ".txt";
    std::filesystem::remove(path);
    {
        FlashMemory flash(path);
        ASSERT_TRUE(flash.Load(nullptr));
        VirtualController controller(1, *FindModel(212), flash);
        ObjectMessage write;
        write.command = kClassWrite | kProtoInt32;
        write.index = o::kEncoderPpr;
        write.subIndex = 2;
        write.value = EncodeValue(kProtoInt32, 2048);
        ASSERT_EQ(CommandClassOf(controller.Handle(write)->command), kClassAck);
        write.index = obj::kSystemCommand;
        write.subIndex = 0;
        write.value = EncodeValue(kProtoInt32, syscmd::kSaveToFlash);
        ASSERT_EQ(CommandClassOf(controller.Handle(write)->command), kClassAck);
    }
    FlashMemory reloaded(path);
    ASSERT_TRUE(reloaded.Load(nullptr));
    VirtualController restarted(1, *FindModel(212), reloaded);
    EXPECT_EQ(restarted.Peek(o::kEncoderPpr, 2)->AsInt32(), 2048);
    // Device 2 over the same file gets the default 1000, because saved settings are keyed by
    // device id.
    VirtualController other(2, *FindModel(212), reloaded);
    EXPECT_EQ(other.Peek(o::kEncoderPpr, 2)->AsInt32(), 1000) << "flash is per controller";
    std::filesystem::remove(path);
}

TEST_F(VirtualControllerTest, SaveFailsWhenTheStateFileCannotBeWritten) {
    // The path's directory does not exist, so the save cannot write and answers with an error.
    FlashMemory flash("/nonexistent-directory/flash.txt");
    VirtualController controller(1, *FindModel(102), flash);
    ObjectMessage save;
    save.command = kClassWrite | kProtoInt16;
    save.index = obj::kSystemCommand;
    save.value = EncodeValue(kProtoInt16, syscmd::kSaveToFlash);
    EXPECT_EQ(CommandClassOf(controller.Handle(save)->command), kClassError);
}

TEST_F(VirtualControllerTest, DeviceIdChangesTakeEffectAfterReset) {
    ASSERT_TRUE(Accepted(WriteInt(obj::kDeviceId, 0, 7)));
    // A new device id is only stored until reset; the live id stays 1 until the reset after a
    // save.
    EXPECT_EQ(m_controller->DeviceId(), 1);
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kSaveToFlash)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kReset)));
    EXPECT_EQ(m_controller->DeviceId(), 7);
    // Device id 0 is refused.
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kDeviceId, 0, 0).command), kClassError);
}

TEST_F(VirtualControllerTest, ScriptDownloadIsCheckedBeforeItIsAccepted) {
    const std::vector<uint8_t> image = ScriptImage({12, 11}, 2); // PUSH 0, POP, HALT
    Download(image, static_cast<int32_t>(image.size()));
    // Acceptance copies the downloaded bytes into the script slot, which must equal the image byte
    // for byte.
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript)));
    EXPECT_EQ(std::vector<uint8_t>(m_controller->Script().Program().begin(),
                                   m_controller->Script().Program().end()),
              image);

    struct Bad {
        const char* what;
        std::vector<uint8_t> image;
        int32_t announced;
    };
    std::vector<uint8_t> badMagic = image;
    badMagic[0] = 0x22;
    std::vector<uint8_t> noHalt = image;
    noHalt.back() = 0;
    // Each bad image is fully downloaded but must fail at kAcceptScript: a wrong first magic byte,
    // an announced size 4 more than sent, or a last byte that is not HALT.
    const Bad bad[] = {
        {"wrong magic", badMagic, static_cast<int32_t>(image.size())},
        {"size differs from the header", image, static_cast<int32_t>(image.size()) + 4},
        {"no HALT at the end", noHalt, static_cast<int32_t>(image.size())},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        Download(b.image, b.announced);
        EXPECT_EQ(CommandClassOf(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript).command),
                  kClassError);
    }
    // An incomplete download is refused too; the accepted program stays.
    ASSERT_TRUE(Accepted(WriteInt(obj::kScriptSize, 0, 40)));
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript).command),
              kClassError);
    EXPECT_EQ(m_controller->Script().Program().size(), image.size());
}

TEST_F(VirtualControllerTest, ScriptSizeAndWordsAreBounded) {
    // 5 and kCapacity + 1 are both refused as sizes.
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kScriptSize, 0, 5).command), kClassError);
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kScriptSize, 0, ScriptSlot::kCapacity + 1).command),
              kClassError);
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kScriptCode, 0, 1).command), kClassError)
        << "words before a size";
    // 12 bytes make 3 words; a fourth is refused.
    const ObjectMessage sized = WriteInt(obj::kScriptSize, 0, 12);
    EXPECT_EQ(ValueOf(sized).AsInt32(), 12) << "the accepted size is acknowledged";
    for (int word = 0; word < 3; ++word) {
        EXPECT_TRUE(Accepted(WriteInt(obj::kScriptCode, 0, word)));
    }
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kScriptCode, 0, 3).command), kClassError)
        << "more words than the size";
}

TEST_F(VirtualControllerTest, RunAndStopMarkTheScriptInBothStatusWords) {
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kSystemCommand, 0, syscmd::kRunScript).command),
              kClassError)
        << "nothing to run";
    // An empty code part still gets HALT, with 3 variables declared.
    const std::vector<uint8_t> image = ScriptImage({}, 3);
    Download(image, static_cast<int32_t>(image.size()));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kRunScript)));
    EXPECT_EQ(ReadInt(obj::kSystemStatus) & kSystemScriptRunning, kSystemScriptRunning);
    EXPECT_TRUE(ReadInt(obj::kStatus, 1) & status::kScriptRunning);
    // Variables are numbered from 1, so with 3 declared, sub-index 3 reads and 4 is refused.
    EXPECT_EQ(Read(obj::kScriptVariable, 3, kProtoFloat).command, kClassReadAnswer | kProtoFloat);
    EXPECT_EQ(CommandClassOf(Read(obj::kScriptVariable, 4, kProtoFloat).command), kClassError);
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kScriptSize, 0, 11).command), kClassError)
        << "no download over a running script";
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kStopScript)));
    EXPECT_EQ(ReadInt(obj::kSystemStatus) & kSystemScriptRunning, 0);
    EXPECT_FALSE(ReadInt(obj::kStatus, 2) & status::kScriptRunning);
}

// Downloads the script over the line and starts it.
class VirtualControllerScriptTest : public VirtualControllerTest {
protected:
    void RunScript(const test::CompiledTestScript& script) {
        Download(script.image, static_cast<int32_t>(script.image.size()));
        ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript)));
        ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kRunScript)));
    }
    // SubIndexOf maps a script variable's name to its sub-index in kScriptVariable.
    float Variable(const test::CompiledTestScript& script, const char* name) {
        return ReadFloat(obj::kScriptVariable, script.SubIndexOf(name));
    }
};

TEST_F(VirtualControllerScriptTest, ScriptsDriveTheControllersOwnObjects) {
    const auto script = test::CompileTestScript(
        "powered = setv(_command, 1, 1); asked = setv(_vc, 1, 5000); limit = getv(_xv, 1);\n"
        "loop: v = getv(_velocity, 1); sleep(10); goto loop;");
    RunScript(script);
    m_controller->Advance(1.0);
    EXPECT_EQ(Variable(script, "powered"), 1.0f);
    // setv returns 1 when the write is accepted, even though the 5000 was cut down.
    EXPECT_EQ(Variable(script, "asked"), 1.0f) << "accepted, though limited";
    // The set-point in force equals what the script read from _xv, so the 5000 was limited to it.
    EXPECT_EQ(ReadFloat(obj::kVelocityCommand, 1), Variable(script, "limit"));
    EXPECT_GT(Variable(script, "v"), 100.0f) << "the motor speeds up under the script";
    EXPECT_NEAR(Variable(script, "v"), ReadFloat(obj::kVelocity, 1), 100.0f);
    EXPECT_EQ(ReadInt(obj::kSystemStatus), kSystemScriptRunning);
}

TEST_F(VirtualControllerScriptTest, DivisionByZeroStopsTheScriptWithAFaultStatus) {
    // The division faults before x = 8 runs, so x stays 7.
    const auto script = test::CompileTestScript("x = 7; zero = 0; y = x / zero; x = 8;");
    RunScript(script);
    m_controller->Advance(0.01);
    EXPECT_FALSE(m_controller->ScriptRunning());
    const int32_t status = ReadInt(obj::kSystemStatus);
    EXPECT_EQ(status & kSystemScriptRunning, 0);
    EXPECT_EQ(status & kSystemScriptFault, kSystemScriptFault);
    // The fault kind sits in the bits from kSystemScriptFaultShift up.
    EXPECT_EQ(status >> kSystemScriptFaultShift, static_cast<int>(ScriptFault::DivisionByZero));
    EXPECT_EQ(Variable(script, "x"), 7.0f) << "the variables stay readable after the fault";

    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kRunScript)));
    EXPECT_EQ(ReadInt(obj::kSystemStatus), kSystemScriptRunning) << "a new run clears the fault";
}

TEST_F(VirtualControllerScriptTest, AScriptThatEndsClearsTheRunningBits) {
    const auto script = test::CompileTestScript("a = 2.5; b = a * 4;");
    RunScript(script);
    m_controller->Advance(0.01);
    EXPECT_EQ(ReadInt(obj::kSystemStatus), 0);
    EXPECT_FALSE(ReadInt(obj::kStatus, 1) & status::kScriptRunning);
    EXPECT_EQ(Variable(script, "b"), 10.0f);
}

TEST_F(VirtualControllerScriptTest, AScriptMayStopOrResetItsOwnController) {
    // The write to _sco stops the script at once, so n = 2 never runs.
    const auto stopping = test::CompileTestScript("n = 1; setv(_sco, 0, 9); n = 2;");
    RunScript(stopping);
    m_controller->Advance(0.01);
    EXPECT_FALSE(m_controller->ScriptRunning());
    EXPECT_EQ(Variable(stopping, "n"), 1.0f);

    const auto resetting = test::CompileTestScript("n = 1; setv(_sco, 0, 99); n = 2;");
    Download(resetting.image, static_cast<int32_t>(resetting.image.size()));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kAcceptScript)));
    // With the startup-run flag saved to flash, the reset the script asks for starts it again.
    ASSERT_TRUE(Accepted(WriteInt(o::kStartupScriptRun, 0, 1, kProtoInt8)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kSaveToFlash)));
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kRunScript)));
    m_controller->Advance(0.001);
    EXPECT_TRUE(m_controller->ScriptRunning()) << "the reset started the script again";
    // The reset keeps device id 1, since no other id was stored.
    EXPECT_EQ(ReadInt(obj::kDeviceId), 1);
}

TEST_F(VirtualControllerTest, BootLoaderRequestIsHandedOnOnce) {
    ASSERT_TRUE(Accepted(WriteInt(obj::kSystemCommand, 0, syscmd::kEnterBootLoader, kProtoInt16)));
    // The request is handed out once; a second take gets nothing.
    EXPECT_TRUE(m_controller->TakeBootLoaderRequest());
    EXPECT_FALSE(m_controller->TakeBootLoaderRequest());
    // With the boot loader unreachable, entering it is refused.
    m_controller->SetBootLoaderReachable(false);
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kSystemCommand, 0, syscmd::kEnterBootLoader).command),
              kClassError);
}

class SingleMotorControllerTest : public VirtualControllerTest {
protected:
    SingleMotorControllerTest() : VirtualControllerTest(1301) {}
};

TEST_F(SingleMotorControllerTest, SecondChannelDoesNotExist) {
    EXPECT_EQ(ReadInt(obj::kNumMotors), 1);
    // On the single-motor model 1301, sub-index 2 is outside the motor range, so both write and
    // read are refused.
    EXPECT_EQ(CommandClassOf(WriteInt(obj::kCommand, 2, motorcmd::kPowerOn).command), kClassError);
    EXPECT_EQ(CommandClassOf(Read(obj::kStatus, 2).command), kClassError);
}

} // namespace
} // namespace kestrova::sim
