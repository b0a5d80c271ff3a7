/*
 * Tests CUsbFtdi, which lists and opens USB FTDI adapters through an access object it holds by
 * shared pointer. Most tests use FakeFtdiAccess. Its fields choose the devices present, which
 * serials open and which calls fail, and they record resets, purges, writes and latency so the
 * tests can check what CUsbFtdi did. A CUsbFtdi built without a serial only enumerates. One built
 * with a serial opens and resets the device at once, and while it is closed its I/O calls return
 * -1 or false. The last test uses the machine's own layer from MakeSystemFtdiAccess.
 */
#include "comm/transport/UsbFtdi.h"

#include "FakeFtdiAccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kestrova {
namespace {

using test::Bytes;
using test::FakeFtdiAccess;
using test::FtdiDevice;

class UsbFtdiTest : public ::testing::Test {
protected:
    // Shared with the CUsbFtdi under test, so fields changed after construction still take effect
    // on its next call.
    std::shared_ptr<FakeFtdiAccess> ftdi = std::make_shared<FakeFtdiAccess>();
};

// Three of the five serials are kept. Each kept entry's index is its position in the full device
// list (1, 2, 4), not in the kept list.
TEST_F(UsbFtdiTest, EnumerateKeepsAdaptersInListOrder) {
    ftdi->devices = {FtdiDevice("FT1234"), FtdiDevice("QX0001", "CAN A"), FtdiDevice("AQXB"),
                     FtdiDevice("qx0002"), FtdiDevice("QX0003", "CAN B")};
    CUsbFtdi lister(ftdi);
    ASSERT_EQ(lister.Enumerate(), 3);
    const auto& found = lister.Devices();
    EXPECT_EQ(found[0].serialNumber, "QX0001");
    EXPECT_EQ(found[0].description, "CAN A");
    EXPECT_EQ(found[0].index, 1);
    EXPECT_EQ(found[0].usbId, 0x04036001u);
    EXPECT_EQ(found[1].serialNumber, "AQXB");
    EXPECT_EQ(found[1].index, 2);
    EXPECT_EQ(found[2].serialNumber, "QX0003");
    EXPECT_EQ(found[2].index, 4);
    EXPECT_FALSE(lister.IsOpen());
}

// Only list positions 0 to 31 are examined, so QX31 is found and QX32, the 33rd entry, is not.
TEST_F(UsbFtdiTest, EnumerateExaminesOnlyTheFirst32) {
    for (int i = 0; i < 40; ++i) {
        ftdi->devices.push_back(FtdiDevice(i == 31 || i == 32 ? "QX" + std::to_string(i) : "X"));
    }
    CUsbFtdi lister(ftdi);
    ASSERT_EQ(lister.Enumerate(), 1);
    EXPECT_EQ(lister.Devices()[0].serialNumber, "QX31");
}

// The lister is built before any devices are set, so Enumerate reads the list at call time, not at
// construction.
TEST_F(UsbFtdiTest, EnumerateResultsWithoutAdapters) {
    CUsbFtdi lister(ftdi);
    ftdi->devices = {FtdiDevice("QX1")};
    ASSERT_EQ(lister.Enumerate(), 1);

    ftdi->devices = {FtdiDevice("FT1"), FtdiDevice("A1B2")};
    EXPECT_EQ(lister.Enumerate(), 0);
    EXPECT_TRUE(lister.Devices().empty()) << "the list is refilled, not added to";

    ftdi->devices.clear();
    EXPECT_EQ(lister.Enumerate(), 0);

    ftdi->devices = {FtdiDevice("QX1")};
    // A failure while listing, or while fetching a device's details, gives -1 and leaves the list
    // empty.
    ftdi->failList = true;
    EXPECT_EQ(lister.Enumerate(), -1);
    ftdi->failList = false;
    ftdi->failFetch = true;
    EXPECT_EQ(lister.Enumerate(), -1);
    EXPECT_TRUE(lister.Devices().empty());
}

// Construction opens QX7 and makes one reset attempt. The device stays open even though the reset
// fails, whereas an explicit Open reports the reset's result.
TEST_F(UsbFtdiTest, ConstructionOpensAndResetsEvenWhenTheResetFails) {
    ftdi->openable = {"QX7"};
    ftdi->failReset = true;
    CUsbFtdi device(ftdi, "QX7");
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.Name(), "QX7");
    EXPECT_EQ(ftdi->resets, 1);
}

// No device has this serial, so nothing opens. Every call then fails without reaching the fake, as
// the zero purge count shows.
TEST_F(UsbFtdiTest, DeviceThatDoesNotOpenFailsEverythingCleanly) {
    CUsbFtdi device(ftdi, "QX-GONE");
    EXPECT_FALSE(device.IsOpen());
    uint8_t buffer[4] = {};
    EXPECT_EQ(device.Read(buffer), -1);
    EXPECT_EQ(device.Write(buffer), -1);
    EXPECT_EQ(device.BytesAvailable(), -1);
    EXPECT_FALSE(device.SetTimeouts(33, 100, 1));
    device.Purge();
    EXPECT_EQ(ftdi->purges, 0);
    EXPECT_FALSE(device.Close()) << "closing a closed device is false";
    EXPECT_FALSE(device.Open());
}

TEST_F(UsbFtdiTest, OpenAndCloseResults) {
    ftdi->openable = {"QX1"};
    CUsbFtdi device(ftdi, "QX1");
    ASSERT_TRUE(device.IsOpen());
    EXPECT_TRUE(device.Open());
    EXPECT_EQ(ftdi->opened.size(), 1u) << "open on an open device changes nothing";
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Close());
    ftdi->failReset = true;
    EXPECT_FALSE(device.Open()) << "the reset decides the result of Open";
}

// OpenCount is the number of devices the fake holds open; leaving the scope must bring it back to
// zero.
TEST_F(UsbFtdiTest, DestructionClosesAnOpenDevice) {
    ftdi->openable = {"QX1"};
    {
        CUsbFtdi device(ftdi, "QX1");
        EXPECT_EQ(ftdi->OpenCount(), 1);
    }
    EXPECT_EQ(ftdi->OpenCount(), 0);
}

// The third argument becomes the latency. The result follows the time-out call alone: a latency
// failure still gives true, and a time-out failure returns before any latency is set.
TEST_F(UsbFtdiTest, TimeoutsSetLatencyAndIgnoreItsFailure) {
    ftdi->openable = {"QX1"};
    CUsbFtdi device(ftdi, "QX1");
    EXPECT_TRUE(device.SetTimeouts(33, 100, 1));
    EXPECT_EQ(ftdi->latencyMs, 1);
    ftdi->failLatency = true;
    EXPECT_TRUE(device.SetTimeouts(33, 100, 4));
    ftdi->failTimeouts = true;
    ftdi->failLatency = false;
    EXPECT_FALSE(device.SetTimeouts(33, 100, 9));
    EXPECT_EQ(ftdi->latencyMs, 1) << "no latency after a failed time-out call";
}

TEST_F(UsbFtdiTest, ReadWriteAndPurge) {
    ftdi->openable = {"QX1"};
    CUsbFtdi device(ftdi, "QX1");
    ftdi->incoming["QX1"] = {1, 2, 3, 4, 5};
    EXPECT_EQ(device.BytesAvailable(), 5);
    uint8_t buffer[2] = {};
    // Read takes at most the buffer's size, here two of the five waiting bytes.
    EXPECT_EQ(device.Read(buffer), 2);
    EXPECT_EQ(buffer[1], 2);
    const uint8_t out[3] = {9, 8, 7};
    EXPECT_EQ(device.Write(out), 3);
    EXPECT_EQ(ftdi->writes.back(), (Bytes{9, 8, 7}));

    // The two bytes queued to arrive after the purge must not be left waiting.
    ftdi->arrivingAfterPurge["QX1"] = {7, 7};
    device.Purge();
    EXPECT_EQ(device.BytesAvailable(), 0) << "what arrived after the purge is read and dropped";

    ftdi->incoming["QX1"] = {1};
    // When the purge call fails, nothing is read afterwards, so the one waiting byte stays.
    ftdi->failPurge = true;
    device.Purge();
    EXPECT_EQ(device.BytesAvailable(), 1) << "a failed purge reads nothing";
}

// Runs against the machine's real FTDI layer. A serial no adapter has keeps the device closed, so
// Close, Write and BytesAvailable fail as they do with the fake.
TEST(UsbFtdiSystemTest, AbsentDeviceOnTheMachinesLayerStaysClosed) {
    CUsbFtdi device(MakeSystemFtdiAccess(), "QX-NO-SUCH-DEVICE");
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Close());
    uint8_t buffer[1] = {};
    EXPECT_EQ(device.Write(buffer), -1);
    EXPECT_EQ(device.BytesAvailable(), -1);
}

} // namespace
} // namespace kestrova
