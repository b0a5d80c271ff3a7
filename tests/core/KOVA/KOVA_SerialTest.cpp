/*
 * Tests CKOVA_Serial, the controller connection that exchanges 13-byte frames over a serial port,
 * against a pseudo-terminal whose far end a PtyPeer scripts. Each test sets how the peer answers a
 * request, then checks the bytes sent, the value handed back, the failure recorded, whether the
 * port was purged and what the exchange observer heard. A table of cases covers the answer checks.
 * The remaining tests cover frame layout, value conversion, late answers, closed and noisy lines,
 * frame reception, exchanges from two threads and the Identify sequence.
 */
#include "KOVA/KOVA_Serial.h"

#include "PtyPeer.h"
#include "SerialResponder.h"
#include "comm/transport/SerialCOM.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::AnswerBytes;
using test::AtOnce;
using test::PtyPeer;
using test::SerialRequests;
using test::ValueAnswer;

// The serial port under test, with every Purge counted.
class PurgeCountingPort : public CCommInterface {
public:
    // Opens the real serial port at 115200 baud on the peer's slave path; every call other than
    // Purge passes straight through.
    explicit PurgeCountingPort(std::string_view path) : m_port(path, 115200) {}
    bool Open() override { return m_port.Open(); }
    bool Close() override { return m_port.Close(); }
    int Read(std::span<uint8_t> buffer) override { return m_port.Read(buffer); }
    int Write(std::span<const uint8_t> data) override { return m_port.Write(data); }
    void Purge() override {
        ++purges;
        m_port.Purge();
    }
    bool SetTimeouts(int readMs, int writeMs, int extra) override {
        return m_port.SetTimeouts(readMs, writeMs, extra);
    }
    int BytesAvailable() override { return m_port.BytesAvailable(); }
    void WaitForInput(int maxMs) override { m_port.WaitForInput(maxMs); }

    // Atomic because a purge can happen on whichever thread runs an exchange, including the two
    // worker threads below.
    std::atomic<int> purges{0};

private:
    CSerialCOM m_port;
};

// Generous, so that a busy machine never turns a prompt answer into a time-out.
constexpr int kResponseTimeoutMs = 250;

class KOVASerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer must have its pseudo-terminal before the port can open the slave side.
        ASSERT_TRUE(peer.IsReady());
        ASSERT_TRUE(port.Open());
        // These are the port's own read and write time-outs, separate from the controller's answer
        // wait given at construction.
        ASSERT_TRUE(port.SetTimeouts(100, 100, 0));
    }
    void Respond(test::RequestResponder responder) { peer.SetHandler(SerialRequests(responder)); }

    // Members are built in declaration order: the peer supplies the path the port opens, and the
    // controller is bound to the port, so reordering them would use a member not yet built.
    PtyPeer peer;
    PurgeCountingPort port{peer.SlavePath()};
    // Device id 1, which Good answers also carry.
    CKOVA_Serial controller{port, "pts", 1, kResponseTimeoutMs};
};

// Each case answers a read of object 124 sub-index 2 (or a write of it) in its own way.
struct AnswerCase {
    const char* name;
    bool isWrite;
    std::function<PtyPeer::Answer(const ObjectMessage& request)> answer;
    bool succeeds;
    bool purges;
    ExchangeFailure failure;
    int32_t value; // what the caller's variable holds afterwards (it starts at -99)
};

ValueBytes Int32Bytes(int32_t value) {
    return EncodeValue(kProtoInt32, value);
}

// A correct answer from device 1 to the request, typed as a 32-bit integer.
std::vector<uint8_t> Good(const ObjectMessage& request, int32_t value) {
    return ValueAnswer(1, request, kProtoInt32, Int32Bytes(value));
}

// Replaces one byte of a good frame. The offsets used below are 1 for length, 2 for device id, 3
// for command, 4 and 5 for index, 6 for sub-index, 11 for checksum and 12 for the end byte.
std::vector<uint8_t> Tampered(const ObjectMessage& request, size_t offset, uint8_t byte,
                              bool fixChecksum) {
    std::vector<uint8_t> frame = Good(request, 42);
    frame[offset] = byte;
    if (fixChecksum) {
        // Recomputing the checksum after the change makes the frame fail only on the altered field
        // and not on its checksum.
        frame[11] = SerialChecksum(std::span<const uint8_t, kSerialFrameSize>(frame.data(), 13));
    }
    return frame;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Purges are expected for another device, a bad length or end byte, a command of the wrong class,
// a mismatched index or sub-index, silence and half a frame. A bad checksum, an error answer and
// every success leave the port unpurged. An unknown type code 6 still succeeds, but yields 0.
const AnswerCase kAnswerCases[] = {
    {"plain read", false, [](auto& r) { return AtOnce(Good(r, 42)); }, true, false,
     ExchangeFailure::None, 42},
    {"wrong checksum", false, [](auto& r) { return AtOnce(Tampered(r, 11, 0x00, false)); }, false,
     false, ExchangeFailure::BadChecksum, -99},
    {"error answer", false,
     [](auto& r) { return AtOnce(AnswerBytes(1, 0x80, r.index, r.subIndex, {})); }, false, false,
     ExchangeFailure::ErrorAnswer, -99},
    {"error answer with any low nibble and object", false,
     [](auto&) { return AtOnce(AnswerBytes(1, 0x8F, 999, 77, {})); }, false, false,
     ExchangeFailure::ErrorAnswer, -99},
    {"another device id", false, [](auto& r) { return AtOnce(Tampered(r, 2, 2, true)); }, false,
     true, ExchangeFailure::OtherDevice, -99},
    {"wrong length byte", false, [](auto& r) { return AtOnce(Tampered(r, 1, 8, true)); }, false,
     true, ExchangeFailure::BadFrame, -99},
    {"write acknowledgement to a read", false,
     [](auto& r) { return AtOnce(Tampered(r, 3, kClassAck | kProtoInt32, true)); }, false, true,
     ExchangeFailure::BadFrame, -99},
    {"wrong index", false, [](auto& r) { return AtOnce(Tampered(r, 4, 125, true)); }, false, true,
     ExchangeFailure::WrongObject, -99},
    {"wrong index high byte", false, [](auto& r) { return AtOnce(Tampered(r, 5, 1, true)); }, false,
     true, ExchangeFailure::WrongObject, -99},
    {"wrong sub-index", false, [](auto& r) { return AtOnce(Tampered(r, 6, 1, true)); }, false, true,
     ExchangeFailure::WrongObject, -99},
    {"missing end byte", false, [](auto& r) { return AtOnce(Tampered(r, 12, 0x00, true)); }, false,
     true, ExchangeFailure::BadFrame, -99},
    {"garbage before the start byte", false,
     [](auto& r) {
         // Bytes before the start byte are skipped, even a 0x03 among them.
         return AtOnce(Joined({0xAA, 0x55, 0x03, 0xFF}, Good(r, 42)));
     },
     true, false, ExchangeFailure::None, 42},
    {"garbage arriving on its own first", false,
     [](auto& r) {
         // Two stray bytes arrive 5 ms ahead of the frame, so the receiver must drop them and keep
         // waiting.
         return PtyPeer::Answer{{{0x11, 0x22}, 0ms}, {Good(r, 42), 5ms}};
     },
     true, false, ExchangeFailure::None, 42},
    {"no answer", false, [](auto&) { return PtyPeer::Answer{}; }, false, true,
     ExchangeFailure::NoAnswer, -99},
    {"half an answer", false,
     [](auto& r) {
         std::vector<uint8_t> half = Good(r, 42);
         // Seven of the thirteen bytes reach the port and the rest never come, so the wait ends at
         // the time-out as an incomplete answer.
         half.resize(7);
         return AtOnce(half);
     },
     false, true, ExchangeFailure::IncompleteAnswer, -99},
    {"answer in pieces", false,
     [](auto& r) {
         const std::vector<uint8_t> frame = Good(r, 42);
         // The frame arrives in pieces of 3, 6 and 4 bytes, 5 ms apart, and must be put together.
         return PtyPeer::Answer{{{frame.begin(), frame.begin() + 3}, 0ms},
                                {{frame.begin() + 3, frame.begin() + 9}, 5ms},
                                {{frame.begin() + 9, frame.end()}, 5ms}};
     },
     true, false, ExchangeFailure::None, 42},
    {"acknowledgement carrying a limited value", true,
     [](auto& r) { return AtOnce(ValueAnswer(1, r, kProtoInt32, Int32Bytes(1000))); }, true, false,
     ExchangeFailure::None, 1000},
    {"read answer to a write", true,
     [](auto& r) { return AtOnce(AnswerBytes(1, 0x48, r.index, r.subIndex, Int32Bytes(5))); },
     false, true, ExchangeFailure::BadFrame, -99},
    {"answer in 8-bit form", false,
     [](auto& r) {
         // With the 8-bit type only the first value byte counts: 0xFE is -2 and the 0x7F filler is
         // ignored.
         return AtOnce(ValueAnswer(1, r, kProtoInt8, {0xFE, 0x7F, 0x7F, 0x7F}));
     },
     true, false, ExchangeFailure::None, -2},
    {"answer in 16-bit form", false,
     [](auto& r) {
         // With the 16-bit type the first two value bytes count, low byte first: 0xF830 is -2000.
         return AtOnce(ValueAnswer(1, r, kProtoInt16, {0x30, 0xF8, 0x7F, 0x7F}));
     },
     true, false, ExchangeFailure::None, -2000},
    {"answer with an unknown type code", false,
     [](auto& r) { return AtOnce(ValueAnswer(1, r, 6, Int32Bytes(1234))); }, true, false,
     ExchangeFailure::None, 0},
};

// Lets gtest print a failing case by its name.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class KOVASerialAnswerTest : public KOVASerialTest,
                             public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(KOVASerialAnswerTest, ChecksTheAnswerAndPurgesWhenTheLineMayHoldLeftovers) {
    const AnswerCase& c = GetParam();
    // The responder ignores the device id and answers through the case's function; c refers into
    // the static table, so it outlives the exchange.
    Respond([&c](uint8_t, const ObjectMessage& request) { return c.answer(request); });
    std::vector<ExchangeReport> reports;
    // Collecting the reports lets the test check that one call produces exactly one report.
    controller.SetExchangeObserver([&reports](const ExchangeReport& r) { reports.push_back(r); });
    int32_t value = -99;
    int32_t written = 5000;
    const bool ok = c.isWrite ? controller.SetVal(written, obj::kVelocity, 2)
                              : controller.GetVal(value, obj::kVelocity, 2);
    // For a write, the table's value column holds the acknowledged value on success and -99 on
    // failure, matching what a failed read leaves in value.
    const int32_t result = c.isWrite ? (ok ? written : -99) : value;
    EXPECT_EQ(ok, c.succeeds);
    // Only whether any purge happened is checked, not how many.
    EXPECT_EQ(port.purges.load() > 0, c.purges);
    EXPECT_EQ(controller.LastFailure(), c.failure);
    EXPECT_EQ(result, c.value);
    // A refused or broken write must leave the caller's variable as it was.
    if (c.isWrite && !ok) {
        EXPECT_EQ(written, 5000);
    }
    // The watcher hears of the exchange once, with the same verdict.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].index, obj::kVelocity);
    EXPECT_EQ(reports[0].subIndex, 2);
    EXPECT_EQ(reports[0].isWrite, c.isWrite);
    EXPECT_EQ(reports[0].failure, c.failure);
}

INSTANTIATE_TEST_SUITE_P(Answers, KOVASerialAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character of a case name becomes '_'.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST_F(KOVASerialTest, RequestFramesCarryTheCommandTheObjectAndTheValue) {
    Respond([](uint8_t, const ObjectMessage& request) {
        // Echoing the request's value bytes back as a float answer lets both calls succeed
        // whatever values they carry.
        return AtOnce(ValueAnswer(1, request, kProtoFloat, request.value));
    });
    float velocity = 1500.0f;
    ASSERT_TRUE(controller.SetVal(velocity, obj::kVelocityCommand, 1));
    int32_t position = 0;
    ASSERT_TRUE(controller.GetVal(position, 0x10000 + obj::kPosition, 0x102));
    // Each frame is 0x02, length 0x09, device id 1, the command, the index low byte then high
    // byte, the sub-index, four value bytes, the checksum and 0x03. The write carries 1500.0f
    // (0x44BB8000) low byte first. For the read, index 0x10000 plus kPosition and sub-index 0x102
    // arrive as their low two bytes and low byte.
    const std::vector<uint8_t> expected = {
        0x02, 0x09, 0x01, 0x1C, 0x70, 0x00, 0x01, 0x00, 0x80, 0xBB, 0x44, 0x0D, 0x03, // write
        0x02, 0x09, 0x01, 0x38, 0x7D, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0xB8, 0x03, // read
    };
    EXPECT_EQ(peer.Received(), expected);
}

TEST_F(KOVASerialTest, DeviceId200TravelsAs0xC8AndItsAnswerIsAccepted) {
    CKOVA_Serial far(port, "pts", 200, kResponseTimeoutMs);
    Respond([](uint8_t deviceId, const ObjectMessage& request) {
        // Only requests addressed to device 200 are answered, so success shows the id went out and
        // came back as 200.
        return deviceId == 200 ? AtOnce(ValueAnswer(200, request, kProtoInt32, Int32Bytes(7)))
                               : PtyPeer::Answer{};
    });
    int32_t value = 0;
    EXPECT_TRUE(far.GetVal(value, obj::kStatus, 1));
    EXPECT_EQ(value, 7);
    // Byte 2, the device id, carries 200 as the single byte 0xC8.
    EXPECT_EQ(peer.Received().at(2), 0xC8);
}

TEST_F(KOVASerialTest, ValuesConvertToTheFormTheCallerAsked) {
    Respond([](uint8_t, const ObjectMessage& request) {
        if (request.index == obj::kPosition) {
            return AtOnce(ValueAnswer(1, request, kProtoInt32, Int32Bytes(7)));
        }
        return AtOnce(ValueAnswer(1, request, kProtoFloat, EncodeValue(kProtoFloat, -2.7f)));
    });
    float asFloat = 0.0f;
    ASSERT_TRUE(controller.GetVal(asFloat, obj::kPosition, 1));
    // An integer answer read into a float becomes 7.0, because the answer's type, not the
    // caller's, decides how its bytes are decoded.
    EXPECT_EQ(asFloat, 7.0f);
    int32_t asInt = 0;
    ASSERT_TRUE(controller.GetVal(asInt, obj::kVelocity, 1));
    // A float answer read into an integer is truncated toward zero, so -2.7 becomes -2.
    EXPECT_EQ(asInt, -2);
    float acknowledged = 3.0f;
    ASSERT_TRUE(controller.SetVal(acknowledged, obj::kVelocityCommand, 1));
    // A float write takes back the acknowledged float, -2.7, in place of the 3.0 that was sent.
    EXPECT_FLOAT_EQ(acknowledged, -2.7f);
}

// An answer that comes after its exchange gave up carries the same object and would pass every
// check of the next request for it; it is dropped before that request goes out.
TEST_F(KOVASerialTest, ALateAnswerIsNeverTakenForTheNextRequest) {
    std::atomic<int> calls{0};
    Respond([&calls](uint8_t, const ObjectMessage& request) {
        const int call = calls++;
        if (call == 0) {
            // The first request is answered 200 ms late, long after the 30 ms wait of the
            // impatient controller below.
            return PtyPeer::Answer{{ValueAnswer(1, request, kProtoInt32, Int32Bytes(1)), 200ms}};
        }
        return AtOnce(ValueAnswer(1, request, kProtoInt32, Int32Bytes(call + 1)));
    });
    CKOVA_Serial impatient(port, "pts", 1, 30);
    int32_t value = 0;
    EXPECT_FALSE(impatient.GetVal(value, obj::kStatus, 1));
    // After 300 ms the late frame is sitting on the port when the next request goes out.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(impatient.GetVal(value, obj::kStatus, 1));
    EXPECT_EQ(value, 2) << "the late answer (1) was taken";
    int32_t acknowledged = 7;
    ASSERT_TRUE(impatient.SetVal(acknowledged, obj::kStatus, 1));
    // The third call answers 3, so no earlier frame was left over to shift the answers by one.
    EXPECT_EQ(acknowledged, 3);
    EXPECT_EQ(port.purges, 1) << "only the time-out purges";
}

// The same, when the object is asked again at once and the late answer comes during that wait:
// it must not pass for the new answer. Asking another object does not wait.
TEST_F(KOVASerialTest, AnObjectAskedAgainRightAfterItsTimeOutWaitsOutTheLateAnswer) {
    std::atomic<int> calls{0};
    Respond([&calls](uint8_t, const ObjectMessage& request) {
        const int call = calls++;
        if (call == 0) {
            // The late answer comes 150 ms after the first request, so with a 100 ms wait it
            // arrives during the immediate second read of the same object.
            return PtyPeer::Answer{{ValueAnswer(1, request, kProtoInt32, Int32Bytes(1)), 150ms}};
        }
        return AtOnce(ValueAnswer(1, request, kProtoInt32, Int32Bytes(call + 1)));
    });
    CKOVA_Serial impatient(port, "pts", 1, 100);
    int32_t value = 0;
    EXPECT_FALSE(impatient.GetVal(value, obj::kStatus, 1));
    ASSERT_TRUE(impatient.GetVal(value, obj::kStatus, 1));
    EXPECT_EQ(value, 2) << "the late answer (1) was taken";
    ASSERT_TRUE(impatient.GetVal(value, obj::kStatus, 2));
    EXPECT_EQ(value, 3);
}

TEST_F(KOVASerialTest, AClosedTransportFailsWithoutWaiting) {
    ASSERT_TRUE(port.Close());
    int32_t value = 5;
    const uint64_t start = TickCountMs();
    EXPECT_FALSE(controller.GetVal(value, obj::kStatus, 1));
    // 25 ms is far below the 250 ms answer wait, so this failure must not go through that wait.
    EXPECT_LT(TickCountMs() - start, 25u);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(controller.LastFailure(), ExchangeFailure::NotSent);
    EXPECT_EQ(port.purges.load(), 0);
}

// A line that has garbage waiting at every look, for two seconds.
class NoisyLine : public CCommInterface {
public:
    bool Open() override { return true; }
    bool Close() override { return true; }
    int Read(std::span<uint8_t> buffer) override {
        std::fill(buffer.begin(), buffer.end(), 0xAA);
        return static_cast<int>(buffer.size());
    }
    int Write(std::span<const uint8_t> data) override {
        // Each write starts two seconds of noise, covering the whole exchange that follows it.
        m_quietAt = TickCountMs() + 2000;
        return static_cast<int>(data.size());
    }
    void Purge() override {}
    bool SetTimeouts(int, int, int) override { return true; }
    // Reports 64 bytes waiting until two seconds after the last write; reads return only 0xAA,
    // which is never a start byte, so no frame can form.
    int BytesAvailable() override { return TickCountMs() < m_quietAt ? 64 : 0; }

private:
    uint64_t m_quietAt = 0;
};

TEST(KOVASerialNoiseTest, AStreamOfGarbageEndsAtTheTimeout) {
    NoisyLine line;
    CKOVA_Serial controller(line, "noise", 1, 30);
    int32_t value = 0;
    const uint64_t start = TickCountMs();
    EXPECT_FALSE(controller.GetVal(value, obj::kStatus, 1));
    // The bound is far below the two seconds of noise, so the controller's 30 ms wait must end the
    // scan even though input never stops.
    EXPECT_LT(TickCountMs() - start, 1000u);
    EXPECT_EQ(controller.LastFailure(), ExchangeFailure::NoAnswer);
}

TEST_F(KOVASerialTest, AShortCompleteFrameEndsTheWaitAtOnce) {
    CKOVA_Serial patient(port, "pts", 1, 3000);
    Respond([](uint8_t, const ObjectMessage&) {
        // A start byte, length 2, device 1, a command, one more byte and the end byte: complete by
        // its own length byte but shorter than 13 bytes.
        return AtOnce({0x02, 0x02, 0x01, 0x40, 0x00, 0x03});
    });
    int32_t value = 0;
    const uint64_t start = TickCountMs();
    EXPECT_FALSE(patient.GetVal(value, obj::kStatus, 1));
    // Less than half of the 3000 ms wait, so the short frame must end the wait as soon as it is
    // complete rather than by time-out.
    EXPECT_LT(TickCountMs() - start, 1500u);
    EXPECT_EQ(patient.LastFailure(), ExchangeFailure::IncompleteAnswer);
    EXPECT_GT(port.purges.load(), 0);
}

TEST_F(KOVASerialTest, ReceiveTakesAFrameAlreadyWaitingEvenAfterTheDeadline) {
    ObjectMessage message;
    message.command = kClassReadAnswer | kProtoInt32;
    message.index = 5;
    const SerialFrame frame = EncodeSerialFrame(1, message);
    ASSERT_TRUE(peer.Send(frame));
    const uint64_t deadline = TickCountMs() + 1000;
    // Waits, up to a second, until all 13 bytes are on the port, so that ReceiveFrame finds them
    // without having to wait.
    while (port.BytesAvailable() < 13 && TickCountMs() < deadline) {
        port.WaitForInput(10);
    }
    SerialFrame buffer{};
    // Even with a time-out of 0, a frame that is already there is returned in full.
    EXPECT_EQ(controller.ReceiveFrame(buffer, 0), 13);
    EXPECT_EQ(buffer, frame);
}

TEST_F(KOVASerialTest, ReceiveKeepsNothingOfGarbageWithoutAStartByte) {
    ASSERT_TRUE(peer.Send(std::vector<uint8_t>{0x10, 0x20, 0x03, 0x30}));
    SerialFrame buffer{};
    // The bytes include 0x03 but no start byte, so nothing is kept as a frame and 0 comes back.
    EXPECT_EQ(controller.ReceiveFrame(buffer, 40), 0);
}

TEST_F(KOVASerialTest, ExchangesFromTwoThreadsNeverInterleave) {
    Respond([](uint8_t, const ObjectMessage& request) {
        // Each sub-index gets a different value, so an answer taken by the wrong thread shows up
        // as a mismatch.
        return AtOnce(ValueAnswer(1, request, kProtoInt32, Int32Bytes(request.subIndex * 100)));
    });
    std::atomic<int> mismatches{0};
    auto worker = [&](int subIndex) {
        for (int i = 0; i < 200; ++i) {
            int32_t value = -1;
            if (!controller.GetVal(value, obj::kStatus, subIndex) || value != subIndex * 100) {
                ++mismatches;
            }
        }
    };
    std::thread first(worker, 1);
    std::thread second(worker, 2);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(KOVASerialTest, IdentifyReadsTheIdentityInOrder) {
    const std::map<int, std::pair<uint8_t, ValueBytes>> objects = {
        {obj::kVendorId, {kProtoInt32, Int32Bytes(0x5A)}},
        {obj::kProductId, {kProtoInt32, Int32Bytes(112)}},
        {obj::kDeviceId, {kProtoInt32, Int32Bytes(1)}},
        {obj::kSoftwareVersion, {kProtoFloat, EncodeValue(kProtoFloat, 1.25f)}},
        {obj::kHardwareVersion, {kProtoFloat, EncodeValue(kProtoFloat, 2.5f)}},
        {obj::kNumDigitalInputs, {kProtoInt8, EncodeValue(kProtoInt8, 6)}},
        {obj::kNumDigitalOutputs, {kProtoInt8, EncodeValue(kProtoInt8, 2)}},
        {obj::kNumAnalogInputs, {kProtoInt8, EncodeValue(kProtoInt8, 4)}},
        {obj::kNumPulseInputs, {kProtoInt8, EncodeValue(kProtoInt8, 3)}},
        {obj::kNumMotors, {kProtoInt8, EncodeValue(kProtoInt8, 2)}},
    };
    Respond([&objects](uint8_t, const ObjectMessage& request) {
        const auto& [type, value] = objects.at(request.index);
        return AtOnce(ValueAnswer(1, request, type, value));
    });
    ASSERT_TRUE(controller.Identify());
    const ControllerIdentity& id = controller.Identity();
    EXPECT_EQ(id.vendorId, 0x5A);
    EXPECT_EQ(id.productId, 112);
    // Motor type 1 is not among the answers; with product 112, it is what Identify reports.
    EXPECT_EQ(id.motorType, 1);
    EXPECT_EQ(id.reportedDeviceId, 1);
    EXPECT_FLOAT_EQ(id.softwareVersion, 1.25f);
    EXPECT_FLOAT_EQ(id.hardwareVersion, 2.5f);
    EXPECT_EQ(id.digitalInputs, 6);
    EXPECT_EQ(id.digitalOutputs, 2);
    EXPECT_EQ(id.analogInputs, 4);
    EXPECT_EQ(id.pulseInputs, 3);
    EXPECT_EQ(id.motors, 2);
    std::vector<int> order;
    const std::vector<uint8_t> sent = peer.Received();
    // Each 13-byte request holds the index low byte at offset 4 and the sub-index at offset 6,
    // which Identify always sends as 0.
    for (size_t at = 0; at + 13 <= sent.size(); at += 13) {
        order.push_back(sent[at + 4]);
        EXPECT_EQ(sent[at + 6], 0);
    }
    // The map answers by index whatever the order, so only this check ties Identify to its order
    // of reads.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 11, 3, 4, 60, 65, 70, 75, 80}));
}

TEST_F(KOVASerialTest, IdentifyStopsAtTheFirstFailure) {
    Respond([](uint8_t, const ObjectMessage& request) {
        if (request.index == obj::kNumDigitalInputs) {
            return AtOnce(AnswerBytes(1, kClassError, request.index, 0, {}));
        }
        return AtOnce(ValueAnswer(1, request, kProtoInt32, Int32Bytes(1)));
    });
    EXPECT_FALSE(controller.Identify());
    // The error comes at the sixth object, digital inputs, and six frames of 13 bytes show that
    // nothing was asked after it.
    EXPECT_EQ(peer.Received().size(), 6u * 13u);
    // The identity read's failure is the one from that refused read.
    EXPECT_EQ(controller.LastFailure(), ExchangeFailure::ErrorAnswer);
}

} // namespace
} // namespace kestrova
