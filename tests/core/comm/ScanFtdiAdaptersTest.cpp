/*
 * Runs ScanDevices over adapters listed by a FakeFtdiAccess, whose respond hook passes each write
 * to the AdapterPeer kept under that device's serial. Each peer records the adapter commands it
 * receives and hands CAN requests to its bus, a function that plays the controllers behind the
 * adapter. The tests check which devices are opened, the command sequence, how controllers are
 * named, and that an adapter with nothing found is closed. They also check the progress callback
 * and that each scan starts from an empty registry.
 */
#include "comm/scan/ScanDevices.h"

#include "AdapterPeer.h"
#include "FakeFtdiAccess.h"
#include "objects/ObjectDictionary.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kestrova {
namespace {

using test::AdapterPeer;
using test::Bytes;
using test::FakeFtdiAccess;
using test::FtdiDevice;

// Controllers on one CAN bus: device id -> product id. Each answers the identity reads.
AdapterPeer::Bus IdentityBus(std::map<uint32_t, int32_t> products) {
    // The map is captured by value, so the bus keeps its table after IdentityBus returns. A
    // request to an identifier that is not in the map gets no answer, as from an absent
    // controller.
    return [products](const CanMessage& request) {
        std::vector<CanMessage> answers;
        const auto found = products.find(request.identifier);
        if (found == products.end()) {
            return answers;
        }
        ObjectMessage content = DecodeCanPayload(request.data);
        // Both version reads answer the float 1.0, a product-id read answers the mapped product,
        // and any other index answers the integer 2.
        const bool isFloat =
            content.index == obj::kSoftwareVersion || content.index == obj::kHardwareVersion;
        const int32_t value = content.index == obj::kProductId ? found->second : 2;
        content.command = kClassReadAnswer | (isFloat ? kProtoFloat : kProtoInt32);
        content.value = isFloat ? EncodeValue(kProtoFloat, 1.0f) : EncodeValue(kProtoInt32, value);
        CanMessage answer;
        answer.identifier = request.identifier;
        answer.length = 8;
        answer.data = EncodeCanPayload(content);
        answers.push_back(answer);
        return answers;
    };
}

class ScanFtdiAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A write to a serial with no peer gets no answer at all.
        ftdi->respond = [this](const std::string& serial, const Bytes& written) {
            auto peer = peers.find(serial);
            return peer == peers.end() ? std::vector<Bytes>{} : peer->second.Respond(written);
        };
    }

    int Scan() { return ScanDevices(registry, settings, {ftdi, {}}); }

    std::shared_ptr<FakeFtdiAccess> ftdi = std::make_shared<FakeFtdiAccess>();
    // A std::map, so indexing with a new serial creates a default peer on first use; the bit-rate
    // test relies on that.
    std::map<std::string, AdapterPeer> peers;
    ScanSettings settings;
    CConnectionRegistry registry;
};

TEST_F(ScanFtdiAdaptersTest, AdapterWithControllersIsKeptAndNamedAfterTheDevice) {
    // FT0001 is listed and openable yet never opened, while QX0042 is; QX0042's description and
    // serial make the link name "USB-CAN [QX0042]".
    ftdi->devices = {FtdiDevice("FT0001", "Other"), FtdiDevice("QX0042", "USB-CAN")};
    ftdi->openable = {"FT0001", "QX0042"};
    peers["QX0042"].bus = IdentityBus({{1, 102}, {2, 1301}});

    ASSERT_EQ(Scan(), 2);
    // A display name joins the link name, "#" with the device id, and the model name for the
    // answered product id.
    EXPECT_EQ(registry.Controllers()[0].displayName, "USB-CAN [QX0042] #1 - Orbis KT-32(30V,3A)");
    EXPECT_EQ(registry.Controllers()[1].displayName, "USB-CAN [QX0042] #2 - QX-D700");
    EXPECT_EQ(registry.AdapterCount(), 1u);
    EXPECT_EQ(registry.Controllers()[0].connection->PortName(), "USB-CAN [QX0042]");
    EXPECT_EQ(ftdi->opened, std::vector<std::string>{"QX0042"}) << "only adapters are opened";
    EXPECT_EQ(ftdi->latencyMs, 1);

    using Command = std::pair<uint8_t, uint32_t>;
    // The second command carries the bit rate in kilobits per second, 1000 here; the last one, {5,
    // 1}, is the run command.
    const std::vector<Command> expected = {{5, 0}, {3, 1000}, {1, 0}, {2, 0},
                                           {9, 0}, {10, 0},   {5, 1}};
    EXPECT_EQ(peers["QX0042"].commands, expected);
}

TEST_F(ScanFtdiAdaptersTest, BitrateIndexOutsideTheTableConfiguresOneMegabit) {
    // Index 12 lies outside the table, so CanBitrateForIndex gives 1000000 and the command carries
    // 1000; index 3 gives 250000, sent as 250.
    settings.canBitrate = 12;
    ftdi->devices = {FtdiDevice("QX1")};
    ftdi->openable = {"QX1"};
    // Creating the peer is enough for the adapter's commands to be recorded.
    peers["QX1"];
    Scan();
    ASSERT_GE(peers["QX1"].commands.size(), 2u);
    EXPECT_EQ(peers["QX1"].commands[1], (std::pair<uint8_t, uint32_t>{3, 1000}));

    settings.canBitrate = 3;
    peers["QX1"].commands.clear();
    Scan();
    EXPECT_EQ(peers["QX1"].commands[1], (std::pair<uint8_t, uint32_t>{3, 250}));
}

TEST_F(ScanFtdiAdaptersTest, RefusedSetUpSkipsToTheRunCommandAndAnEmptyAdapterIsClosed) {
    ftdi->devices = {FtdiDevice("QX1")};
    ftdi->openable = {"QX1"};
    AdapterPeer& peer = peers["QX1"];
    peer.bus = IdentityBus({{7, 102}});
    Scan();
    EXPECT_EQ(registry.Controllers().size(), 0u) << "id 7 lies outside 1 to 2";
    EXPECT_EQ(registry.AdapterCount(), 0u);
    EXPECT_EQ(ftdi->OpenCount(), 0) << "an adapter with nothing behind it is closed again";

    peer.commands.clear();
    // The same peer is reused with acknowledgements turned off, so its recorded commands are
    // cleared first.
    peer.acknowledgeCommands = false;
    Scan();
    ASSERT_FALSE(peer.commands.empty());
    using Command = std::pair<uint8_t, uint32_t>;
    // Ten start tries, then the bit rate (refused), then straight to the run command.
    EXPECT_EQ(peer.commands.size(), 12u);
    EXPECT_EQ(peer.commands[10], (Command{3, 1000}));
    EXPECT_EQ(peer.commands[11], (Command{5, 1}));
}

TEST_F(ScanFtdiAdaptersTest, UnknownProductsAndEmptyRangesLeaveNoTrace) {
    ftdi->devices = {FtdiDevice("QX1")};
    ftdi->openable = {"QX1"};
    // Product 999 has no model name, so id 1 is left out and only id 2 is registered.
    peers["QX1"].bus = IdentityBus({{1, 999}, {2, 102}});
    ASSERT_EQ(Scan(), 1);
    EXPECT_EQ(registry.Controllers()[0].connection->DeviceId(), 2);

    // A begin above the end makes an empty range, so no id is asked and nothing is found.
    settings.scanBegin = 5;
    settings.scanEnd = 3;
    peers["QX1"].sentMessages.clear();
    EXPECT_EQ(Scan(), 0);
    EXPECT_TRUE(peers["QX1"].sentMessages.empty()) << "no id is asked";
}

// openable is left empty, so the open fails; the device is tried once and nothing is written to
// it.
TEST_F(ScanFtdiAdaptersTest, AdapterThatWillNotOpenFailsQuickly) {
    ftdi->devices = {FtdiDevice("QX1")};
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(ftdi->opened, std::vector<std::string>{"QX1"});
    EXPECT_TRUE(ftdi->writes.empty());
}

TEST_F(ScanFtdiAdaptersTest, ProgressNamesEachStepBeforeItRuns) {
    ftdi->devices = {FtdiDevice("QX1", "CAN")};
    ftdi->openable = {"QX1"};
    peers["QX1"].bus = IdentityBus({{2, 102}});
    std::vector<ScanStep> steps;
    ScanDevices(registry, settings, {ftdi, {}},
                [&steps](const ScanStep& step) { steps.push_back(step); });
    // One step for the adapter, without an id, then one for each id in the default range, 1 and 2.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].stage, ScanStep::Stage::FtdiAdapter);
    EXPECT_EQ(steps[0].linkName, "CAN [QX1]");
    EXPECT_FALSE(steps[0].deviceId.has_value());
    EXPECT_EQ(steps[1].deviceId, 1);
    EXPECT_EQ(steps[2].deviceId, 2);
}

TEST_F(ScanFtdiAdaptersTest, NextScanEmptiesTheRegistryFirst) {
    ftdi->devices = {FtdiDevice("QX1")};
    ftdi->openable = {"QX1"};
    peers["QX1"].bus = IdentityBus({{1, 102}});
    ASSERT_EQ(Scan(), 1);
    registry.SetCurrentController(registry.Controllers()[0].connection.get());
    // The second scan finds nothing, yet it must still clear the current controller, empty the
    // registry and close the adapter the first scan left open.
    peers["QX1"].bus = IdentityBus({});
    EXPECT_EQ(Scan(), 0);
    EXPECT_EQ(registry.CurrentController(), nullptr);
    EXPECT_TRUE(registry.IsEmpty());
    EXPECT_EQ(ftdi->OpenCount(), 0);
}

} // namespace
} // namespace kestrova
