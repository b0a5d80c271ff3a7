/*
 * Drives SlcanEmulator line by line and checks what it answers, against a ControllerBus of two
 * virtual controllers that listen at different bit rates. The fixture makes controller 2 store 500
 * kbit/s and reset, so it comes up at that rate. One test then walks through the adapter's command
 * set in order: refusals while closed, bit-rate selection, open, frames, close and reopen at the
 * other rate.
 */
#include "SlcanEmulator.h"

#include "FlashMemory.h"
#include "comm/can/SlcanCodec.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

namespace kestrova::sim {
namespace {

// Controller 1 at 1000 kbit/s and controller 2, which stores 500 kbit/s, on the adapter's bus.
class SlcanEmulatorTest : public ::testing::Test {
protected:
    // Controller 2's new bit rate only takes effect after it is saved to flash and the controller
    // is reset, so all three pokes are needed before the adapter is built.
    void SetUp() override {
        SimConfig config;
        config.slcan = true;
        config.controllers = {{1, 102}, {2, 1301}};
        m_bus = std::make_unique<ControllerBus>(config, m_flash, nullptr);
        WireValue rate;
        rate.integer = 500;
        ASSERT_TRUE(m_bus->FindByDeviceId(2)->Poke(obj::kCanBitrate, 0, rate));
        WireValue save;
        save.integer = syscmd::kSaveToFlash;
        ASSERT_TRUE(m_bus->FindByDeviceId(2)->Poke(obj::kSystemCommand, 0, save));
        WireValue reset;
        reset.integer = syscmd::kReset;
        ASSERT_TRUE(m_bus->FindByDeviceId(2)->Poke(obj::kSystemCommand, 0, reset));
        m_adapter = std::make_unique<SlcanEmulator>(*m_bus);
    }

    // A read of the product id, as the program sends it.
    static std::string ReadProductId(uint32_t id) {
        CanMessage message;
        message.identifier = id;
        message.length = 4;
        ObjectMessage request;
        request.command = kClassRead | kProtoInt32;
        request.index = obj::kProductId;
        message.data = EncodeCanPayload(request);
        const std::string line = EncodeSlcanFrame(message);
        // The encoded frame ends in a terminator; HandleLine is given the line without it, as a
        // reader would hand it over after splitting on that character.
        return line.substr(0, line.size() - 1);
    }

    FlashMemory m_flash;
    std::unique_ptr<ControllerBus> m_bus;
    std::unique_ptr<SlcanEmulator> m_adapter;
};

TEST_F(SlcanEmulatorTest, CommandsInOrderAndWhatTheAdapterAnswers) {
    struct Step {
        std::string line;
        std::string reply; // "answer" stands for a frame line from the controller
    };
    // A frame only reaches a controller listening at the adapter's current rate: S8 matches
    // controller 1, and after the later close, S6 and open, only controller 2 answers.
    const Step steps[] = {
        {ReadProductId(1), "\a"}, // closed: frames are refused
        {"C", "\a"},              // already closed
        {"S9", "\a"},
        {"S", "\a"},
        {"S8", "\r"},
        {"V", "V1013\r"},
        {"O", "\r"},
        {"O", "\a"},  // already open
        {"S6", "\a"}, // only while closed
        {ReadProductId(1), "z\ranswer"},
        {ReadProductId(2), "z\r"}, // listens at 500 kbit/s only
        {ReadProductId(9), "z\r"},
        {"T00000001400000000", "Z\r"},
        {"t00", "\a"},
        {"x", "\a"},
        {"C", "\r"},
        {"S6", "\r"},
        {"O", "\r"},
        {ReadProductId(2), "z\ranswer"},
        {ReadProductId(1), "z\r"},
    };
    for (const Step& step : steps) {
        const std::string reply = m_adapter->HandleLine(step.line);
        // An expected reply ending in "answer" means the head (such as "z\r") must come first,
        // followed by one frame line from the controller.
        if (step.reply.ends_with("answer")) {
            const std::string head = step.reply.substr(0, step.reply.size() - 6);
            ASSERT_EQ(reply.substr(0, head.size()), head) << step.line;
            ASSERT_TRUE(reply.ends_with("\r")) << step.line;
            // This cuts out the frame line between the head and its closing "\r" so that it can be
            // decoded.
            const std::string frame = reply.substr(head.size(), reply.size() - head.size() - 1);
            const SlcanLine answer = DecodeSlcanLine(frame);
            ASSERT_EQ(answer.kind, SlcanLineKind::Frame) << reply;
            // Characters 1..3 of a standard frame line are the identifier in hex, so the answer
            // must come from the identifier it was sent to.
            EXPECT_EQ(answer.message.identifier, std::stoul(step.line.substr(1, 3), nullptr, 16));
            EXPECT_EQ(answer.message.length, 8);
            const ObjectMessage content = DecodeCanPayload(answer.message.data);
            EXPECT_EQ(content.index, obj::kProductId);
            EXPECT_EQ(CommandClassOf(content.command), kClassReadAnswer);
        } else {
            EXPECT_EQ(reply, step.reply) << step.line;
        }
    }
    EXPECT_TRUE(m_adapter->IsOpen());
    // The adapter stays open at the rate chosen by the last S6.
    EXPECT_EQ(m_adapter->BitrateKbit(), 500);
}

} // namespace
} // namespace kestrova::sim
