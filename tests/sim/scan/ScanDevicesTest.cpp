/*
 * Drives ScanDevices against virtual devices and scripted pseudo-terminal peers, never real ports.
 * Each test starts its devices, runs a scan over chosen port paths, and then inspects the
 * CConnectionRegistry the scan filled and the ScanStep records its progress callback collected.
 * Scan() clears the steps before every run, but the registry keeps its contents across scans
 * within one test, so later scans add to earlier results unless CloseAllConnections is called. The
 * checks cover display names, shared transports, the order of baud rates tried, adapter handling,
 * warnings for ports that were not scanned, and descriptor leaks.
 */
#include "comm/scan/ScanDevices.h"

#include "KOVA/KOVA_Serial.h"
#include "PtyPeer.h"
#include "SerialResponder.h"
#include "VirtualDevice.h"
#include "comm/can_adapter/AdapterFrame.h"
#include "comm/transport/SerialCOM.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

using test::PtyPeer;

// Expects a path under "/dev/": "/dev/pts/3" becomes "pts/3", the form the scan uses in display
// names, PortName and step link names.
std::string LinkOf(const std::string& path) {
    return path.substr(std::string("/dev/").size());
}

// The iterator holds one descriptor open while counting. That adds the same one to both counts
// being compared, so it cancels out.
size_t OpenDescriptorCount() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<size_t>(std::distance(begin(fds), end(fds)));
}

// Frames of this kind and code among the bytes a peer received.
int CountAdapterFrames(const std::vector<uint8_t>& bytes, uint8_t kind, uint8_t code,
                       uint32_t argument) {
    // Searches the received bytes for the exact encoded frame. Advancing one byte past each match
    // lets the next search start inside it, and every occurrence is counted once.
    const AdapterFrameBytes wanted = EncodeAdapterFrame(kind, 0, code, argument);
    int count = 0;
    for (auto at = bytes.begin();
         (at = std::search(at, bytes.end(), wanted.begin(), wanted.end())) != bytes.end(); ++at) {
        ++count;
    }
    return count;
}

// Scans pseudo-terminals of virtual devices, never the machine's own ports or FTDI devices.
class ScanDevicesTest : public ::testing::Test {
protected:
    // comBaudrate is an index, not a rate. The tests below expect index 4 to try 115200 alone, and
    // index 8 to start at 921600 and work downward.
    void SetUp() override { settings.comBaudrate = 4; }

    // Aborts the test when the device cannot start: every test below needs its device.
    sim::VirtualDevice& Start(std::vector<sim::ControllerConfig> controllers, bool adapter = false,
                              int baud = 0) {
        sim::SimConfig config;
        config.controllers = std::move(controllers);
        config.adapter = adapter;
        config.baud = baud;
        std::string error;
        devices.push_back(sim::VirtualDevice::Start(config, &error));
        // Throwing ends the test; gtest reports the exception as a failure rather than letting the
        // test run on without its device.
        if (!devices.back()) {
            throw std::runtime_error("virtual device did not start: " + error);
        }
        return *devices.back();
    }

    int Scan(std::vector<std::string> ports) {
        steps.clear();
        return ScanDevices(registry, settings, {nullptr, std::move(ports)},
                           [this](const ScanStep& step) { steps.push_back(step); });
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ControllerEntry& entry : registry.Controllers()) {
            names.push_back(entry.displayName);
        }
        return names;
    }

    // The baud rates tried for direct controllers on a link, in order, once each.
    std::vector<int32_t> RatesTried(const std::string& linkName) const {
        std::vector<int32_t> rates;
        for (const ScanStep& step : steps) {
            if (step.stage == ScanStep::Stage::SerialPort && step.linkName == linkName &&
                (rates.empty() || rates.back() != step.baudRate)) {
                rates.push_back(step.baudRate);
            }
        }
        return rates;
    }

    ScanSettings settings;
    std::vector<std::unique_ptr<sim::VirtualDevice>> devices;
    std::vector<ScanStep> steps;
    // Declared last, so it is destroyed first: the scanned connections close before the virtual
    // devices they talk to are torn down.
    CConnectionRegistry registry;
};

TEST_F(ScanDevicesTest, TwoControllersOnOnePortShareItsTransport) {
    sim::VirtualDevice& device = Start({{1, 102}, {2, 212}});
    const std::string link = LinkOf(device.SlavePath());

    ASSERT_EQ(Scan({device.SlavePath()}), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{link + " #1 - Orbis KT-32(30V,3A)",
                                                 link + " #2 - Orbis PR-62(30V,10A)"}));
    // Both controllers sit on one port, so a single serial transport serves them. The identical
    // Transport() addresses below confirm that they share it.
    EXPECT_EQ(registry.SerialTransportCount(), 1u);
    EXPECT_EQ(registry.AdapterCount(), 0u);
    auto* first = dynamic_cast<CKOVA_Serial*>(registry.Controllers()[0].connection.get());
    auto* second = dynamic_cast<CKOVA_Serial*>(registry.Controllers()[1].connection.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&first->Transport(), &second->Transport());
    EXPECT_EQ(first->PortName(), link);
    EXPECT_EQ(second->Identity().motorType, 1);
    EXPECT_EQ(second->ResponseTimeout(), 30);

    // The kept connections work after the scan.
    int32_t product = 0;
    // A read through a kept connection after the scan still reaches the device and returns the
    // product it was started with.
    ASSERT_TRUE(second->GetVal(product, 2, 0));
    EXPECT_EQ(product, 212);
}

TEST_F(ScanDevicesTest, BaudSearchStopsAtTheRateThatAnswers) {
    // With index 8 the search stops at the first rate that answers: the fast device at its first
    // try, the slow one after two lower rates.
    settings.comBaudrate = 8;
    sim::VirtualDevice& fast = Start({{1, 102}}, false, 921600);
    sim::VirtualDevice& slow = Start({{1, 101}}, false, 230400);
    ASSERT_EQ(Scan({fast.SlavePath(), slow.SlavePath()}), 2);
    EXPECT_EQ(RatesTried(LinkOf(fast.SlavePath())), std::vector<int32_t>{921600});
    EXPECT_EQ(RatesTried(LinkOf(slow.SlavePath())), (std::vector<int32_t>{921600, 460800, 230400}));
}

TEST_F(ScanDevicesTest, OneTableRateIsTheOnlyRateTried) {
    settings.comBaudrate = 4;
    sim::VirtualDevice& at115200 = Start({{1, 102}});
    sim::VirtualDevice& at9600 = Start({{1, 102}}, false, 9600);
    // Only 115200 is tried, so the 9600 device never answers and the one controller found is the
    // default-rate device.
    ASSERT_EQ(Scan({at9600.SlavePath(), at115200.SlavePath()}), 1);
    EXPECT_EQ(RatesTried(LinkOf(at9600.SlavePath())), std::vector<int32_t>{115200});
    EXPECT_EQ(registry.Controllers()[0].connection->PortName(), LinkOf(at115200.SlavePath()));
}

// Controllers the virtual device does not model: id 1 reports product 999, id 2 a KT-32.
PtyPeer::Handler UnlistedAndListedProducts() {
    // Answers version objects with the float 1.0, the product object with 999 for id 1 and 102 for
    // id 2, and every other object with 1. Any other id gets an empty answer, which the scan sees
    // as silence.
    return test::SerialRequests([](uint8_t id, const ObjectMessage& request) {
        const bool isFloat =
            request.index == obj::kSoftwareVersion || request.index == obj::kHardwareVersion;
        const int32_t value = request.index != obj::kProductId ? 1 : (id == 1 ? 999 : 102);
        if (id != 1 && id != 2) {
            return PtyPeer::Answer{};
        }
        return test::AtOnce(test::ValueAnswer(id, request, isFloat ? kProtoFloat : kProtoInt32,
                                              isFloat ? EncodeValue(kProtoFloat, 1.0f)
                                                      : EncodeValue(kProtoInt32, value)));
    });
}

TEST_F(ScanDevicesTest, UnknownProductIsNotListed) {
    PtyPeer line(UnlistedAndListedProducts());
    ASSERT_TRUE(line.IsReady());
    // Both ids answer, but only id 2's product is one the scan lists.
    ASSERT_EQ(Scan({line.SlavePath()}), 1);
    EXPECT_EQ(registry.Controllers()[0].connection->DeviceId(), 2);
}

TEST_F(ScanDevicesTest, EmptyIdRangeAsksNothing) {
    sim::VirtualDevice& device = Start({{3, 102}, {4, 102}, {5, 102}});
    // A begin above the end is an empty range: the scan sends nothing at all, not even to the
    // first port.
    settings.scanBegin = 5;
    settings.scanEnd = 3;
    EXPECT_EQ(Scan({device.SlavePath()}), 0);
    EXPECT_TRUE(device.Requests().empty());
    EXPECT_TRUE(registry.IsEmpty());
}

TEST_F(ScanDevicesTest, AdapterWithControllersIsKeptAndItsPortNotTriedDirectly) {
    sim::VirtualDevice& adapter = Start({{1, 102}, {2, 1102}}, true);
    const std::string link = LinkOf(adapter.SlavePath());
    ASSERT_EQ(Scan({adapter.SlavePath()}), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{link + " #1 - Orbis KT-32(30V,3A)",
                                                 link + " #2 - Vela R7"}));
    EXPECT_EQ(registry.AdapterCount(), 1u);
    EXPECT_EQ(registry.SerialTransportCount(), 0u);
    // No SerialPort step ran on the adapter's link, so finding controllers behind the adapter kept
    // the scan from probing that port directly.
    EXPECT_TRUE(RatesTried(link).empty());

    float version = 0;
    EXPECT_TRUE(registry.Controllers()[1].connection->GetVal(version, 3, 0)) << "over CAN";
}

TEST_F(ScanDevicesTest, EmptyAdapterIsClosedAndItsPortTriedForDirectControllers) {
    sim::VirtualDevice& adapter = Start({{7, 102}}, true);
    const std::string link = LinkOf(adapter.SlavePath());
    // The scan finds nothing behind this adapter, so it releases the adapter and probes the same
    // port for direct controllers at the single table rate.
    EXPECT_EQ(Scan({adapter.SlavePath()}), 0);
    EXPECT_TRUE(registry.IsEmpty());
    EXPECT_EQ(RatesTried(link), std::vector<int32_t>{115200});
    // Closed again: the port opens for someone else.
    CSerialCOM after(adapter.SlavePath(), 115200);
    EXPECT_TRUE(after.Open());
}

TEST_F(ScanDevicesTest, CanBitrateIndexOutsideTheTableIsOneMegabit) {
    sim::VirtualDevice& adapter = Start({{1, 102}}, true);
    // An index past the table falls back to 1 Mbit/s, which the virtual adapter's controller
    // answers at.
    settings.canBitrate = 12;
    EXPECT_EQ(Scan({adapter.SlavePath()}), 1);
    // A controller at 1 Mbit/s does not hear an adapter set to 250 kbit/s.
    settings.canBitrate = 3;
    EXPECT_EQ(Scan({adapter.SlavePath()}), 0);
}

// The peer never answers, so every frame the scan writes is recorded and each count below pins one
// exact frame and argument.
TEST_F(ScanDevicesTest, SilentAdapterGetsTenStartTriesAndAQuickProbe) {
    PtyPeer silent;
    ASSERT_TRUE(silent.IsReady());
    const uint64_t started = TickCountMs();
    EXPECT_EQ(Scan({silent.SlavePath()}), 0);
    const uint64_t elapsed = TickCountMs() - started;
    const std::vector<uint8_t> received = silent.Received();
    // Start-up is retried exactly ten times, while every later frame is sent only once.
    EXPECT_EQ(CountAdapterFrames(received, kAdapterCommand, 5, 0), 10);
    EXPECT_EQ(CountAdapterFrames(received, kAdapterQuery, 20, 0), 1);
    EXPECT_EQ(CountAdapterFrames(received, kAdapterCommand, 3, 1000), 1);
    EXPECT_EQ(CountAdapterFrames(received, kAdapterCommand, 1, 0), 0) << "set-up stops at code 3";
    EXPECT_EQ(CountAdapterFrames(received, kAdapterCommand, 5, 1), 1);
    // Start-up (50 + 10 x 33 + 9 x 10 + 33), set-up (2 x 33), probe (2 x 33) and the direct
    // probe (2 x 30): about 0.7 s. A probe that waited its full time-outs would take far longer.
    EXPECT_LT(elapsed, 3000u);
}

// Lines that misbehave: the scan ends, lists what answered properly and stays usable.
TEST_F(ScanDevicesTest, MisbehavingLinesDoNotStopTheScan) {
    // The garbage peer answers every write at once with 64 bytes of 0x55, clearing what it
    // received so nothing piles up.
    const std::vector<uint8_t> noise(64, 0x55);
    PtyPeer garbage([noise](std::vector<uint8_t>& pending) {
        pending.clear();
        return PtyPeer::Answer{{noise, std::chrono::milliseconds(0)}};
    });
    // The refusing peer answers each complete frame with a refusal echoing the frame's byte 3.
    // Trailing bytes shorter than a frame wait for the next write.
    PtyPeer refusing([](std::vector<uint8_t>& pending) {
        PtyPeer::Answer answer;
        while (pending.size() >= kAdapterFrameSize) {
            const AdapterFrameBytes refusal = EncodeAdapterFrame(kAdapterRefusal, 0, pending[3], 0);
            answer.push_back({{refusal.begin(), refusal.end()}, std::chrono::milliseconds(0)});
            pending.erase(pending.begin(), pending.begin() + kAdapterFrameSize);
        }
        return answer;
    });
    // The busy peer answers each write with 100 noise blocks, 1 ms apart, so the line keeps
    // talking long after the question.
    PtyPeer busy([noise](std::vector<uint8_t>& pending) {
        pending.clear();
        PtyPeer::Answer flood;
        for (int i = 0; i < 100; ++i) {
            flood.push_back({noise, std::chrono::milliseconds(1)});
        }
        return flood;
    });
    sim::VirtualDevice& good = Start({{1, 102}});
    // The one good device is last, so it is listed only if the scan gets past the garbage,
    // refusing, busy and missing ports before it.
    const std::vector<std::string> ports = {garbage.SlavePath(), refusing.SlavePath(),
                                            busy.SlavePath(), "/dev/kestrova-no-such-port",
                                            good.SlavePath()};
    ASSERT_EQ(Scan(ports), 1);
    EXPECT_EQ(registry.Controllers()[0].connection->PortName(), LinkOf(good.SlavePath()));
}

TEST_F(ScanDevicesTest, PortVanishingMidScanEndsItsProbe) {
    sim::VirtualDevice& stays = Start({{1, 102}, {2, 102}});
    Start({{1, 102}, {2, 102}});
    // The second device's path is taken from the list's last entry, so it is the one pop_back
    // destroys below.
    const std::string vanishing = devices.back()->SlavePath();
    ScanDevices(registry, settings, {nullptr, {vanishing, stays.SlavePath()}},
                [this, &vanishing](const ScanStep& step) {
                    if (step.stage == ScanStep::Stage::SerialPort &&
                        step.linkName == LinkOf(vanishing) && step.deviceId == 2) {
                        devices.pop_back();
                    }
                });
    std::vector<std::string> expected = {LinkOf(vanishing) + " #1 - Orbis KT-32(30V,3A)",
                                         LinkOf(stays.SlavePath()) + " #1 - Orbis KT-32(30V,3A)",
                                         LinkOf(stays.SlavePath()) + " #2 - Orbis KT-32(30V,3A)"};
    EXPECT_EQ(Names(), expected);
    int32_t value = 0;
    // The controller found before the port vanished stays in the registry, but reads through it
    // now fail.
    EXPECT_FALSE(registry.Controllers()[0].connection->GetVal(value, 2, 0)) << "gone, still listed";
}

TEST_F(ScanDevicesTest, PortHeldByAnotherProgramIsSkipped) {
    sim::VirtualDevice& device = Start({{1, 102}});
    // While this open holds the port, the scan skips it without a single step or request.
    CSerialCOM holder(device.SlavePath(), 115200);
    ASSERT_TRUE(holder.Open());
    EXPECT_EQ(Scan({device.SlavePath()}), 0);
    EXPECT_TRUE(steps.empty()) << "nothing is tried on it";
    EXPECT_TRUE(device.Requests().empty());
    // A built-in port held for good (a serial console's getty) is not told at every scan; a
    // plugged-in one is, since the user can act: another program took their device. (Held by
    // this very process, the port's lock names no other program.)
    EXPECT_TRUE(registry.ScanWarnings().empty());
    // The same held port, now also listed as a USB port, makes the scan record a warning instead
    // of passing it over silently.
    ScanSources plugged;
    plugged.serialPorts = {device.SlavePath()};
    plugged.usbPorts = {device.SlavePath()};
    EXPECT_EQ(ScanDevices(registry, settings, plugged), 0);
    EXPECT_EQ(registry.ScanWarnings(),
              std::vector<std::string>{device.SlavePath() +
                                       " was not scanned: in use by another program"});
    EXPECT_TRUE(device.Requests().empty());
}

// A port the user named that cannot be had is told with the reason; a listed port that is
// merely absent is not (a machine lists serial ports without hardware behind them).
TEST_F(ScanDevicesTest, PortsNamedButNotScannedAreToldWithTheReason) {
    sim::VirtualDevice& good = Start({{1, 102}});
    // Bound but not listening: a connection to it is refused, and nothing else can take it.
    const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string network = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const std::string missing = "/dev/kestrova-no-such-named-port";

    ScanSources sources;
    // The first path is listed but not named, so its absence draws no warning. The missing path
    // and the network address are named, so each warning carries its own reason, and the good
    // device is still found.
    sources.serialPorts = {"/dev/kestrova-no-such-port", missing, network, good.SlavePath()};
    sources.namedPorts = {missing, network, good.SlavePath()};
    EXPECT_EQ(ScanDevices(registry, settings, sources), 1);
    ::close(refusing);
    EXPECT_EQ(registry.ScanWarnings(),
              (std::vector<std::string>{missing + " was not scanned: No such file or directory",
                                        network + " was not scanned: connection refused"}));
}

TEST_F(ScanDevicesTest, TwoScansLeakNoDescriptor) {
    sim::VirtualDevice& direct = Start({{1, 102}});
    sim::VirtualDevice& adapter = Start({{2, 102}}, true);
    sim::VirtualDevice& empty = Start({{9, 102}});
    const std::vector<std::string> ports = {direct.SlavePath(), adapter.SlavePath(),
                                            empty.SlavePath(), "/dev/kestrova-no-such-port"};
    // Id 9 is not found, so two controllers result: the direct one and the one behind the adapter.
    ASSERT_EQ(Scan(ports), 2);
    // The baseline is taken after one scan and close, so descriptors opened once and kept for the
    // process's life do not count as leaks.
    registry.CloseAllConnections();
    const size_t before = OpenDescriptorCount();
    ASSERT_EQ(Scan(ports), 2);
    ASSERT_EQ(Scan(ports), 2);
    registry.CloseAllConnections();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

} // namespace
} // namespace kestrova
