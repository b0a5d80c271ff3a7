/*
 * Drives a VirtualDevice from outside, the way a host program would. Each test starts the
 * simulator with a SimConfig, opens a SerialTestClient on its slave path, and checks what results:
 * the serial answers, trace file, request log, links, flash state and boot loader. The fixture
 * keeps the running device in m_device, so direct calls such as SetFloat, SetLoad or SetFaults act
 * on the same controllers the line serves. Start must run before Connect. Resetting m_device stops
 * the device, and some tests rely on that to see a link removed or to start again with the same
 * config. BootLoaderTest adds a hand-built YMODEM sender so the receiving side can be checked
 * block by block.
 */
#include "VirtualDevice.h"

#include "CompiledTestScript.h"
#include "SerialTestClient.h"
#include "SimObjects.h"
#include "YmodemReceiver.h"
#include "comm/can_adapter/AdapterFrame.h"
#include "platform/Clock.h"
#include "script/ScriptDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

namespace kestrova::sim {
namespace {

using test::AnswerClass;
using test::AnswerValue;
using test::SerialTestClient;

// Adds the process id so two test binaries running at the same time in one temporary directory do
// not share a trace, link or state file.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "kestrova-sim-" + std::to_string(::getpid()) + "-" + name;
}

class VirtualDeviceTest : public ::testing::Test {
protected:
    // Fails with the simulator's own error text when Start returns null. The default config
    // answers as controller 1 with product id 102, as the first test expects.
    void Start(SimConfig config = {}) {
        std::string error;
        m_device = VirtualDevice::Start(config, &error);
        ASSERT_NE(m_device, nullptr) << error;
    }
    // Opens the device's slave side at the given speed. The open check is non-fatal, so a closed
    // client is still returned and its later reads simply fail.
    std::unique_ptr<SerialTestClient> Connect(int baud = 115200) {
        auto client = std::make_unique<SerialTestClient>(m_device->SlavePath(), baud);
        EXPECT_TRUE(client->IsOpen());
        return client;
    }
    // True only for a well-formed answer: start byte, length byte 9, the expected controller id
    // and answer class, the end byte at index 12 and a checksum at index 11 that matches. An empty
    // optional, meaning no answer in time, gives false.
    static bool IsAnswer(const std::optional<SerialFrame>& frame, uint8_t id, uint8_t answerClass) {
        return frame && (*frame)[0] == kFrameStart && (*frame)[1] == 9 && (*frame)[2] == id &&
               AnswerClass(*frame) == answerClass && (*frame)[12] == kFrameEnd &&
               (*frame)[11] == SerialChecksum(*frame);
    }

    std::unique_ptr<VirtualDevice> m_device;
};

TEST_F(VirtualDeviceTest, IdentificationSequenceOverTheLine) {
    Start();
    auto client = Connect();
    // Each identification object is read from controller 1, sub-index 0, and the answer must echo
    // the requested index.
    const int objects[] = {1, 2, 11, 3, 4, 60, 65, 70, 75, 80};
    for (int index : objects) {
        SCOPED_TRACE(index);
        const auto answer = client->ReadObject(1, index, 0);
        ASSERT_TRUE(IsAnswer(answer, 1, kClassReadAnswer));
        EXPECT_EQ(SerialFrameMessage(*answer).index, index);
    }
    // Product 102 reads as an integer; the software version reads as 1.10 when asked for with
    // kProtoFloat.
    EXPECT_EQ(AnswerValue(*client->ReadObject(1, obj::kProductId, 0)).AsInt32(), 102);
    EXPECT_FLOAT_EQ(
        AnswerValue(*client->ReadObject(1, obj::kSoftwareVersion, 0, kProtoFloat)).AsFloat(),
        1.10f);
}

TEST_F(VirtualDeviceTest, SeveralControllersOnOneLineAnswerOnlyTheirOwnId) {
    SimConfig config;
    // Three controllers share one line, each given as id and product id. An answer must come from
    // the addressed id and carry that controller's own product.
    config.controllers = {{1, 102}, {2, 1301}, {200, 212}};
    Start(config);
    auto client = Connect();
    const std::pair<uint8_t, int32_t> expected[] = {{1, 102}, {2, 1301}, {200, 212}};
    for (const auto& [id, product] : expected) {
        const auto answer = client->ReadObject(id, obj::kProductId, 0);
        ASSERT_TRUE(IsAnswer(answer, id, kClassReadAnswer));
        EXPECT_EQ(AnswerValue(*answer).AsInt32(), product);
    }
    // The short 100 ms wait keeps the unanswered request for id 3 cheap. The drain then shows that
    // no stray answer from another controller arrives late.
    EXPECT_FALSE(client->ReadObject(3, obj::kProductId, 0, kProtoInt32, 100));
    EXPECT_TRUE(client->Drain(50).empty()) << "nobody answered for id 3";
}

TEST_F(VirtualDeviceTest, AClientAtAnotherSpeedGetsNoAnswer) {
    SimConfig config;
    config.baud = 9600;
    Start(config);
    // The device listens at 9600 only: requests at 115200 and 921600 go unanswered, while the same
    // request after SetBaud(9600) is answered.
    auto client = Connect(115200);
    EXPECT_FALSE(client->ReadObject(1, obj::kProductId, 0, kProtoInt32, 100));
    ASSERT_TRUE(client->SetBaud(9600));
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer));
    ASSERT_TRUE(client->SetBaud(921600));
    EXPECT_FALSE(client->ReadObject(1, obj::kProductId, 0, kProtoInt32, 100));
}

TEST_F(VirtualDeviceTest, CorruptInputIsNeverAnsweredAndServingGoesOn) {
    Start();
    auto client = Connect();
    ObjectMessage read;
    read.command = kClassRead | kProtoInt32;
    read.index = obj::kProductId;
    const SerialFrame good = EncodeSerialFrame(1, read);

    // Three copies of a valid request, each spoiled in one place: a checksum bit flipped, the end
    // byte replaced, and the length byte changed from 9 to 8.
    SerialFrame badChecksum = good;
    badChecksum[11] ^= 0x40;
    SerialFrame badEnd = good;
    badEnd[12] = 0x04;
    SerialFrame badLength = good;
    badLength[1] = 8;
    for (const SerialFrame& bad : {badChecksum, badEnd, badLength}) {
        ASSERT_TRUE(client->Write(bad));
    }
    // Loose bytes that form no valid frame.
    const uint8_t noise[] = {'\r', '\n', 0xFF, 0x00, 0x02, 0x02, 0x09};
    ASSERT_TRUE(client->Write(noise));
    ASSERT_TRUE(client->Write(std::span(good).first(5))); // half a frame, then a whole one
    ASSERT_TRUE(client->Write(good));
    // Only one frame's worth of answer may come back within 150 ms. So neither the spoiled frames,
    // the noise nor the half frame may produce an answer, or keep the whole frame after them from
    // being answered.
    const std::vector<uint8_t> answered = client->Drain(150);
    ASSERT_EQ(answered.size(), kSerialFrameSize) << "only the whole frame is answered";

    // A flood of noise, ended by bytes that hold no start byte so no half frame stays pending.
    std::mt19937 random(5);
    // Seed 5 makes the 200000 random bytes the same on every run, so a failure can be repeated.
    std::vector<uint8_t> flood(200000);
    for (uint8_t& byte : flood) {
        byte = static_cast<uint8_t>(random());
    }
    flood.insert(flood.end(), 16, 0x00);
    ASSERT_TRUE(client->Write(flood));
    // Any answers the flood happened to provoke are read off and discarded, so the final request
    // is judged only on its own answer.
    client->Drain(200);
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer));
}

TEST_F(VirtualDeviceTest, ServesTheNextClientAfterOneDisappears) {
    Start();
    {
        // The first client sends six bytes of a request and is destroyed at the end of this block.
        // This leaves the device with a partial frame and a closed peer.
        auto first = Connect();
        ObjectMessage read;
        read.command = kClassRead | kProtoInt32;
        read.index = obj::kProductId;
        const SerialFrame frame = EncodeSerialFrame(1, read);
        ASSERT_TRUE(first->Write(std::span(frame).first(6))); // gone in mid-frame
    }
    // The next client on the same slave path must still get a proper answer. Neither the hang-up
    // nor the six stale bytes may stop the device from serving.
    auto second = Connect();
    EXPECT_TRUE(IsAnswer(second->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer));
}

TEST_F(VirtualDeviceTest, RequestLogKeepsTheOrderOfWrites) {
    Start();
    auto client = Connect();
    // Four requests in order: power on motor 1, a velocity command above the limit, a refused
    // write of the product id, and a status read.
    ASSERT_TRUE(client->WriteInt(1, obj::kCommand, 1, motorcmd::kPowerOn, kProtoInt16));
    ASSERT_TRUE(client->WriteFloat(1, obj::kVelocityCommand, 1, 9000.0f));
    ASSERT_TRUE(client->WriteInt(1, obj::kProductId, 0, 5));
    ASSERT_TRUE(client->ReadObject(1, obj::kStatus, 1));
    // Requests() returns the log by value, one record per request with its answer, in the order
    // the requests arrived.
    const std::vector<RequestRecord> log = m_device->Requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].request.index, obj::kCommand);
    EXPECT_EQ(log[1].request.index, obj::kVelocityCommand);
    // The 9000 asked for comes back as 3000 in the recorded answer, the value left after limiting.
    EXPECT_FLOAT_EQ(DecodeValue(kProtoFloat, log[1].answer->value).real, 3000.0f);
    EXPECT_TRUE(log[2].WasRefused());
    EXPECT_FALSE(log[3].IsWrite());
    // ClearRequests empties the log, so later checks see only new requests.
    m_device->ClearRequests();
    EXPECT_TRUE(m_device->Requests().empty());
}

// Every line of the trace without its time, and the times on their own.
struct TraceLines {
    // The text after the first tab of each line.
    std::vector<std::string> fields;
    // The number before the first tab of each line, in file order.
    std::vector<long> milliseconds;
};

// Reads lines of the form "<milliseconds>\t<fields>". std::stol throws on a line whose leading
// part is not a number, and a file that cannot be opened gives an empty result.
TraceLines ReadTrace(const std::string& path) {
    TraceLines trace;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        trace.milliseconds.push_back(std::stol(line.substr(0, tab)));
        trace.fields.push_back(line.substr(tab + 1));
    }
    return trace;
}

TEST_F(VirtualDeviceTest, TraceShowsEveryExchangeWhileTheDeviceRuns) {
    SimConfig config;
    config.controllers = {{1, 102}, {2, 1301}};
    // The trace goes under the test's temporary directory and is removed at the end.
    config.tracePath = TempPath("trace.txt");
    Start(config);
    auto client = Connect();
    ASSERT_TRUE(client->WriteInt(1, obj::kCommand, 1, motorcmd::kPowerOn, kProtoInt16));
    ASSERT_TRUE(client->WriteFloat(1, obj::kVelocityCommand, 1, 9000.0f));
    ASSERT_TRUE(client->WriteInt(2, obj::kProductId, 0, 5));
    ASSERT_TRUE(client->ReadObject(2, obj::kProductId, 0));
    // The 50 ms wait covers the request to the absent id 9. As the expected list shows, it adds no
    // lines to the trace.
    ASSERT_FALSE(client->ReadObject(9, obj::kProductId, 0, kProtoInt32, 50)) << "nobody has id 9";

    // Read while the device still runs: each line is on disk as soon as it was answered.
    const TraceLines trace = ReadTrace(config.tracePath);
    // One line per request and one per answer, with tab-separated fields: direction, controller
    // id, operation, value type, object index, object name, sub-index and value. A "-" stands
    // where there is no value, and answers may end with a note such as "limited" or "error".
    const std::vector<std::string> expected = {
        "req\t1\twrite\ti16\t101\t_command\t1\t1",
        "ans\t1\twrite\ti16\t101\t_command\t1\t1",
        "req\t1\twrite\tf32\t112\t_velocity_command\t1\t9000",
        "ans\t1\twrite\tf32\t112\t_velocity_command\t1\t3000\tlimited",
        "req\t2\twrite\ti32\t2\t_product_id\t0\t5",
        "ans\t2\twrite\ti32\t2\t_product_id\t0\t-\terror",
        "req\t2\tread\ti32\t2\t_product_id\t0\t-",
        "ans\t2\tread\ti32\t2\t_product_id\t0\t1301",
    };
    EXPECT_EQ(trace.fields, expected);
    // Equal times are allowed, but no time may go backwards.
    EXPECT_TRUE(std::is_sorted(trace.milliseconds.begin(), trace.milliseconds.end()));
    m_device.reset();
    std::filesystem::remove(config.tracePath);
}

TEST_F(VirtualDeviceTest, ATraceThatCannotBeWrittenStopsTheStart) {
    SimConfig config;
    // The directory does not exist, so the trace cannot be created. Start must return null with an
    // error that mentions the trace.
    config.tracePath = TempPath("no-such-directory/trace.txt");
    std::string error;
    EXPECT_EQ(VirtualDevice::Start(config, &error), nullptr);
    EXPECT_NE(error.find("trace"), std::string::npos) << error;
}

TEST_F(VirtualDeviceTest, DirectAccessAndTheLineSeeTheSameController) {
    Start();
    auto client = Connect();
    // A direct SetFloat on motor 2's maximum velocity is seen by a read on the line, and a line
    // write is seen by a direct GetFloat: both paths reach one controller state.
    ASSERT_TRUE(m_device->SetFloat(1, objects::kMaxVelocity, 2, 1500.0f));
    EXPECT_FLOAT_EQ(
        AnswerValue(*client->ReadObject(1, objects::kMaxVelocity, 2, kProtoFloat)).AsFloat(),
        1500.0f);
    ASSERT_TRUE(client->WriteInt(1, obj::kCommand, 2, motorcmd::kPowerOn, kProtoInt16));
    ASSERT_TRUE(client->WriteFloat(1, obj::kVelocityCommand, 2, 5000.0f));
    // The 5000 written on the line is held at the 1500 maximum set above.
    EXPECT_EQ(m_device->GetFloat(1, obj::kVelocityCommand, 2), 1500.0f);
    EXPECT_EQ(m_device->GetInt(1, obj::kStatus, 2).value() & status::kPowerOn, status::kPowerOn);
    // Direct reads give an empty optional for an unknown controller or motor.
    EXPECT_FALSE(m_device->GetInt(9, obj::kStatus, 1)) << "no controller 9";
    EXPECT_FALSE(m_device->GetInt(1, obj::kStatus, 3)) << "no motor 3";
    // The motor turns with the wall clock while nobody asks.
    SleepMs(200);
    EXPECT_GT(m_device->GetFloat(1, obj::kVelocity, 2).value(), 50.0f);
}

TEST_F(VirtualDeviceTest, ShortedLeadsSetInProcessTripTheMotorOnPowerOn) {
    Start();
    EXPECT_FALSE(m_device->SetLoad(9, 1, {})) << "no controller 9";
    EXPECT_FALSE(m_device->SetLoad(1, 3, {})) << "no motor 3";
    // The load is set on motor 1 before power-on. The test then expects a short-circuit fault on
    // that motor and none on motor 2.
    ASSERT_TRUE(m_device->SetLoad(1, 1, {0.0f, true}));
    ASSERT_TRUE(m_device->SetInt(1, obj::kCommand, 1, motorcmd::kPowerOn));
    // The fault appears while the simulation runs on its own, so the test polls every 5 ms for up
    // to 2 s instead of reading once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (m_device->GetInt(1, obj::kFault, 1) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m_device->GetInt(1, obj::kFault, 1), fault::kShortCircuit);
    EXPECT_EQ(m_device->GetInt(1, obj::kFault, 2), 0);
}

TEST_F(VirtualDeviceTest, FaultsSpoilAnswersOnRequest) {
    SimConfig config;
    // The fault seed is fixed. Each SetFaults call puts one kind in force, with 100 as its second
    // value, and an empty list turns faults off again.
    config.faultSeed = 3;
    Start(config);
    auto client = Connect();
    m_device->SetFaults({{FaultKind::Drop, 100}});
    // With Drop, no answer arrives within 100 ms.
    EXPECT_FALSE(client->ReadObject(1, obj::kProductId, 0, kProtoInt32, 100));

    m_device->SetFaults({{FaultKind::Checksum, 100}});
    const auto spoiled = client->ReadObject(1, obj::kProductId, 0);
    ASSERT_TRUE(spoiled);
    // With Checksum, the answer arrives but its byte at index 11 no longer matches the computed
    // checksum.
    EXPECT_NE((*spoiled)[11], SerialChecksum(*spoiled));

    m_device->SetFaults({{FaultKind::Delay, 100}});
    // With Delay, the answer misses a 30 ms wait, yet a full frame still arrives within 500 ms.
    EXPECT_FALSE(client->ReadObject(1, obj::kProductId, 0, kProtoInt32, 30)) << "late";
    EXPECT_EQ(client->Read(kSerialFrameSize, 500).size(), kSerialFrameSize) << "but it comes";

    m_device->SetFaults({{FaultKind::Split, 100}});
    // With Split, the answer still has to come out as one valid frame to the client.
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer));

    m_device->SetFaults({});
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer));
}

TEST_F(VirtualDeviceTest, WireDelayHoldsTheAnswerForItsTimeOnTheWire) {
    SimConfig config;
    config.wireDelay = true;
    config.baud = 9600;
    Start(config);
    auto client = Connect(9600);
    // The time is measured around the whole exchange. The bound works out to 26 × 10 × 1000000 /
    // 9600 = 27083 µs after integer division.
    const uint64_t start = TickCountUs();
    ASSERT_TRUE(client->ReadObject(1, obj::kProductId, 0));
    // 26 bytes of 10 bits at 9600 baud.
    EXPECT_GE(TickCountUs() - start, 26u * 10u * 1000000u / 9600u);
}

TEST_F(VirtualDeviceTest, AdapterLineCarriesCanMessagesToTheBus) {
    SimConfig config;
    config.adapter = true;
    config.controllers = {{5, 112}};
    Start(config);
    // The adapter line is opened at 921600, with controller 5 reached through CAN messages.
    auto client = Connect(921600);
    // Ten carriage-return and line-feed pairs go out ahead of the first adapter frame.
    const std::string wakeUp = "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
    ASSERT_TRUE(
        client->Write(std::span(reinterpret_cast<const uint8_t*>(wakeUp.data()), wakeUp.size())));
    // Two adapter commands, with 0 and then 1 as the last argument, must each get one
    // adapter-sized reply. The first reply's second byte must be kAdapterAnswer.
    ASSERT_TRUE(client->Write(EncodeAdapterFrame(kAdapterCommand, 0, 5, 0)));
    std::vector<uint8_t> ack = client->Read(kAdapterFrameSize, 200);
    ASSERT_EQ(ack.size(), kAdapterFrameSize);
    EXPECT_EQ(ack[1], kAdapterAnswer);
    ASSERT_TRUE(client->Write(EncodeAdapterFrame(kAdapterCommand, 0, 5, 1)));
    ASSERT_EQ(client->Read(kAdapterFrameSize, 200).size(), kAdapterFrameSize);

    ObjectMessage read;
    read.command = kClassRead | kProtoInt32;
    read.index = obj::kProductId;
    // A product-id read is packed into a CAN message for identifier 5 with 4 data bytes and
    // wrapped in an adapter frame. The reply unwraps to a CAN message from identifier 5 carrying
    // 112.
    CanMessage message;
    message.identifier = 5;
    message.length = 4;
    message.data = EncodeCanPayload(read);
    ASSERT_TRUE(client->Write(EncodeCanMessageFrame(message)));
    const std::vector<uint8_t> reply = client->Read(kAdapterFrameSize, 200);
    ASSERT_EQ(reply.size(), kAdapterFrameSize);
    CanMessage answer;
    DecodeCanMessageFrame(
        std::span<const uint8_t, kAdapterFrameSize>(reply.data(), kAdapterFrameSize), answer);
    EXPECT_EQ(answer.identifier, 5u);
    EXPECT_EQ(DecodeValue(kProtoInt32, DecodeCanPayload(answer.data).value).integer, 112);

    // Serial controller frames mean nothing to an adapter.
    ASSERT_TRUE(client->Write(EncodeSerialFrame(5, read)));
    EXPECT_TRUE(client->Drain(100).empty());
}

TEST_F(VirtualDeviceTest, AScriptInAnEndlessLoopLeavesTheLineAnswering) {
    Start();
    auto client = Connect();
    // The script never ends: it counts n up and computes x forever.
    const auto script = test::CompileTestScript("n = 0; loop: n++; x = n * 3 / 2; goto loop;");
    const auto size = static_cast<int32_t>(script.image.size());
    // The download order used here is the image size, then each image word, then accept, then run.
    // Every step must be acknowledged with kClassAck.
    ASSERT_TRUE(IsAnswer(client->WriteInt(1, obj::kScriptSize, 0, size), 1, kClassAck));
    for (size_t k = 0; k < DownloadWordCount(size); ++k) {
        const auto word = static_cast<int32_t>(ImageWord(script.image, k));
        ASSERT_TRUE(IsAnswer(client->WriteInt(1, obj::kScriptCode, 0, word), 1, kClassAck));
    }
    ASSERT_TRUE(
        IsAnswer(client->WriteInt(1, obj::kSystemCommand, 0, syscmd::kAcceptScript, kProtoInt16), 1,
                 kClassAck));
    ASSERT_TRUE(
        IsAnswer(client->WriteInt(1, obj::kSystemCommand, 0, syscmd::kRunScript, kProtoInt16), 1,
                 kClassAck));

    // The program's usual response time-out: every request is answered within it.
    constexpr int kTimeoutMs = 30;
    float last = -1.0f;
    int counted = 0;
    // 100 float reads of script variable sub-index 1, each given only 30 ms, with 2 ms gaps. A
    // single late answer fails the test.
    for (int request = 0; request < 100; ++request) {
        const auto answer = client->ReadObject(1, obj::kScriptVariable, 1, kProtoFloat, kTimeoutMs);
        ASSERT_TRUE(IsAnswer(answer, 1, kClassReadAnswer)) << "request " << request;
        const float n = AnswerValue(*answer).AsFloat();
        // Counts reads that saw a larger value than the one before. More than 90 of 100 must do
        // so, which shows the script kept running between reads.
        counted += n > last ? 1 : 0;
        last = n;
        SleepMs(2);
    }
    EXPECT_GT(counted, 90) << "the loop keeps counting between the requests";
    EXPECT_TRUE(m_device->ScriptRunning(1));
    EXPECT_EQ(m_device->GetInt(1, obj::kSystemStatus), kSystemScriptRunning);
}

TEST_F(VirtualDeviceTest, LinkPointsToTheDeviceAndGoesAwayWithIt) {
    SimConfig config;
    // Start creates a symbolic link at this path to the slave path, and the client opens the link
    // instead of the slave path.
    config.linkPath = TempPath("link");
    Start(config);
    EXPECT_EQ(std::filesystem::read_symlink(config.linkPath), m_device->SlavePath());
    auto client = std::make_unique<SerialTestClient>(config.linkPath, 115200);
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kVendorId, 0), 1, kClassReadAnswer));
    // The client is closed before the device stops. Afterwards no link may remain, not even a
    // dangling one, which is why symlink_status is used.
    client.reset();
    m_device.reset();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(config.linkPath)));
}

TEST_F(VirtualDeviceTest, LinkOverARegularFileIsRefused) {
    const std::string path = TempPath("not-a-link");
    // A regular file with content sits at the link path. Start must fail with that message and
    // leave the file as it is.
    std::ofstream(path) << "keep me";
    SimConfig config;
    config.linkPath = path;
    std::string error;
    EXPECT_EQ(VirtualDevice::Start(config, &error), nullptr);
    EXPECT_NE(error.find("is not a symbolic link"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    std::filesystem::remove(path);
}

// A second simulator on a live link would take it over and delete it when it ends, leaving the
// first one unreachable; a link left behind by a killed simulator is simply replaced.
TEST_F(VirtualDeviceTest, ALiveLinkIsRefusedAndAStaleOneReplaced) {
    SimConfig config;
    config.linkPath = TempPath("link");
    Start(config);
    std::string error;
    // A second Start with the same link path must fail and name the live slave path. The link must
    // still lead to the first device, which still answers.
    EXPECT_EQ(VirtualDevice::Start(config, &error), nullptr);
    EXPECT_NE(error.find("already leads to the live line " + m_device->SlavePath()),
              std::string::npos)
        << error;
    EXPECT_EQ(std::filesystem::read_symlink(config.linkPath), m_device->SlavePath());
    auto client = std::make_unique<SerialTestClient>(config.linkPath, 115200);
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kVendorId, 0), 1, kClassReadAnswer));
    client.reset();
    m_device.reset();

    // A link to a pseudo-terminal path that does not exist, as a killed simulator would leave.
    // Start must replace it with a link to its own slave path.
    std::filesystem::create_symlink("/dev/pts/kestrova-gone", config.linkPath);
    auto second = VirtualDevice::Start(config, &error);
    ASSERT_NE(second, nullptr) << error;
    EXPECT_EQ(std::filesystem::read_symlink(config.linkPath), second->SlavePath());
}

TEST_F(VirtualDeviceTest, FlashStateSurvivesARestartOfTheDevice) {
    SimConfig config;
    config.statePath = TempPath("state");
    // Removed first so state saved by an earlier run cannot decide the result.
    std::filesystem::remove(config.statePath);
    Start(config);
    {
        auto client = Connect();
        // PWM frequency 4 is saved to flash, then changed to 2 without saving. After a restart
        // with the same state path, only the saved 4 may come back.
        ASSERT_TRUE(client->WriteInt(1, objects::kPwmFrequency, 0, 4));
        const auto saved =
            client->WriteInt(1, obj::kSystemCommand, 0, syscmd::kSaveToFlash, kProtoInt16);
        ASSERT_TRUE(IsAnswer(saved, 1, kClassAck));
        ASSERT_TRUE(client->WriteInt(1, objects::kPwmFrequency, 0, 2));
    }
    m_device.reset();
    Start(config);
    auto client = Connect();
    EXPECT_EQ(AnswerValue(*client->ReadObject(1, objects::kPwmFrequency, 0)).AsInt32(), 4);
    std::filesystem::remove(config.statePath);
}

// The sender's side of a firmware download, with one acknowledgement "lost": block 2 goes out
// twice, as a sender does when its ACK does not arrive.
class BootLoaderTest : public VirtualDeviceTest {
protected:
    // Data of up to 128 bytes makes a 128-byte block; anything longer makes a 1024-byte block,
    // with padding of 0x1A and data past 1024 bytes dropped by the resize. The layout is the
    // marker (0x01 or 0x02 by size), the number, its complement 0xFF - number, the data, then the
    // CRC-16 of the padded data, high byte first.
    static std::vector<uint8_t> Block(uint8_t number, std::vector<uint8_t> data) {
        const size_t size = data.size() > 128 ? 1024 : 128;
        data.resize(size, 0x1A);
        std::vector<uint8_t> block(3 + size + 2);
        block[0] = size == 1024 ? 0x02 : 0x01;
        block[1] = number;
        block[2] = static_cast<uint8_t>(0xFF - number);
        std::copy(data.begin(), data.end(), block.begin() + 3);
        // Cuts the two trailing zero bytes so the CRC is appended straight after the data.
        block.resize(3 + size);
        const uint16_t crc = Crc16Xmodem(data);
        block.push_back(static_cast<uint8_t>(crc >> 8));
        block.push_back(static_cast<uint8_t>(crc));
        return block;
    }
    // Block 0 holds the file name, a NUL, the size in decimal and a space, in a zeroed 128-byte
    // field. For 1500 bytes the text is "fw.bin", NUL, "1500 ".
    static std::vector<uint8_t> Header(size_t fileSize) {
        std::vector<uint8_t> field(128, 0);
        const std::string text = std::string("fw.bin") + '\0' + std::to_string(fileSize) + ' ';
        std::memcpy(field.data(), text.data(), text.size());
        return Block(0, field);
    }
    // Sends the bytes and waits up to 1000 ms for a single reply byte; 0 means nothing came back.
    uint8_t SendAndRead(SerialTestClient& client, const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(client.Write(bytes));
        const std::vector<uint8_t> reply = client.Read(1, 1000);
        return reply.empty() ? 0 : reply[0];
    }
};

TEST_F(BootLoaderTest, FirmwareArrivesWithARepeatedBlockAndTheControllerComesBack) {
    SimConfig config;
    config.firmwareOutPath = TempPath("firmware");
    std::filesystem::remove(config.firmwareOutPath);
    Start(config);
    auto client = Connect();
    // The boot loader request is acknowledged as a normal answer. The device must then be in its
    // boot loader and send 'C' within 2 s.
    ASSERT_TRUE(
        IsAnswer(client->WriteInt(1, obj::kSystemCommand, 0, syscmd::kEnterBootLoader, kProtoInt16),
                 1, kClassAck));
    EXPECT_TRUE(m_device->InBootLoader());
    EXPECT_EQ(client->Read(1, 2000), std::vector<uint8_t>{'C'});

    // 1500 bytes of a simple pattern, enough to need four data blocks.
    std::vector<uint8_t> file(1500);
    for (size_t i = 0; i < file.size(); ++i) {
        file[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    const uint64_t headerSent = TickCountUs();
    EXPECT_EQ(SendAndRead(*client, Header(file.size())), YmodemReceiver::kAck);
    // Not before the 133-byte header could have crossed a 115200-baud wire: a sender that drops
    // stale input right after writing must not lose the acknowledgement.
    EXPECT_GE(TickCountUs() - headerSent, 133u * 10u * 1000000u / 115200u);
    EXPECT_EQ(client->Read(1, 1000), std::vector<uint8_t>{'C'});
    // The 1500 bytes split as 1024 + 128 + 128 + 220. The last 220 go out in a 1024-byte block
    // padded with 0x1A, so the receiver must cut the file back to the 1500 named in the header.
    const auto first = Block(1, std::vector<uint8_t>(file.begin(), file.begin() + 1024));
    const auto second = Block(2, std::vector<uint8_t>(file.begin() + 1024, file.begin() + 1152));
    const auto third = Block(3, std::vector<uint8_t>(file.begin() + 1152, file.begin() + 1280));
    const auto fourth = Block(4, std::vector<uint8_t>(file.begin() + 1280, file.end()));
    EXPECT_EQ(SendAndRead(*client, first), YmodemReceiver::kAck);
    EXPECT_EQ(SendAndRead(*client, second), YmodemReceiver::kAck);
    EXPECT_EQ(SendAndRead(*client, second), YmodemReceiver::kAck) << "repeat after a lost ACK";
    EXPECT_EQ(SendAndRead(*client, third), YmodemReceiver::kAck);
    EXPECT_EQ(SendAndRead(*client, fourth), YmodemReceiver::kAck);
    // EOT is acknowledged, then an all-zero block 0 closes the batch and is acknowledged too. The
    // final EOT is written without waiting for a reply.
    EXPECT_EQ(SendAndRead(*client, {YmodemReceiver::kEot}), YmodemReceiver::kAck);
    EXPECT_EQ(SendAndRead(*client, Block(0, std::vector<uint8_t>(128, 0))), YmodemReceiver::kAck);
    ASSERT_TRUE(client->Write(std::vector<uint8_t>{YmodemReceiver::kEot}));

    // Both the file at firmwareOutPath and the device's own copy must equal the 1500 bytes sent,
    // with block 2 kept once and no padding.
    std::ifstream stored(config.firmwareOutPath, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(stored)),
                                       std::istreambuf_iterator<char>());
    EXPECT_EQ(written, file);
    EXPECT_EQ(m_device->ReceivedFirmware(), file);
    EXPECT_FALSE(m_device->InBootLoader());
    EXPECT_TRUE(IsAnswer(client->ReadObject(1, obj::kProductId, 0), 1, kClassReadAnswer))
        << "the controller is back";
    std::filesystem::remove(config.firmwareOutPath);
}

} // namespace
} // namespace kestrova::sim
