/*
 * Checks how serial ports are named, ordered and gathered. LinkNameOf gives the short name shown
 * for a path. OrderPortPaths sorts found device paths by family, then by number. ListSerialPorts
 * appends the ports named in settings after the machine's own, and StableNamesIn maps each device
 * that a by-id style directory links to onto that link. The last test builds its own device and
 * link tree in a temporary directory, so no real hardware is needed.
 */
#include "comm/scan/SerialPortList.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(SerialPortListTest, LinkNames) {
    // Only a path under /dev/ with something after the prefix loses that prefix; a bare /dev/ and
    // paths elsewhere come back whole.
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/7", "pts/7"},
        {"/tmp/kestrova-sim", "/tmp/kestrova-sim"},
        {"/dev/", "/dev/"},
        {"ttyS1", "ttyS1"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(LinkNameOf(path), name) << path;
    }
}

TEST(SerialPortListTest, FamiliesInFixedOrderEachNumerically) {
    const std::vector<std::string> found = {
        "/dev/rfcomm0", "/dev/ttyS10",  "/dev/ttyXRUSB0", "/dev/ttyUSB10",
        "/dev/ttyAMA0", "/dev/ttyS2",   "/dev/ttyACM1",   "/dev/ttyUSB2",
        "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyTHS1",   "/dev/ttyS0",
    };
    // Families go ttyUSB, ttyACM, ttyS, ttyAMA, rfcomm, ttyTHS, ttyXRUSB, and within one family
    // the number counts as a number, so ttyUSB2 sorts before ttyUSB10 where plain text order would
    // put it after.
    const std::vector<std::string> expected = {
        "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
        "/dev/ttyACM1", "/dev/ttyS0",   "/dev/ttyS2",    "/dev/ttyS10",
        "/dev/ttyAMA0", "/dev/rfcomm0", "/dev/ttyTHS1",  "/dev/ttyXRUSB0",
    };
    EXPECT_EQ(OrderPortPaths(found), expected);
}

TEST(SerialPortListTest, ExtraPortsComeLastOnceEach) {
    // The duplicate /tmp/kestrova-a is listed once, at its first place, so exactly two extras
    // follow whatever ports this machine has.
    const std::vector<SerialPortInfo> ports = ListSerialPorts(
        std::vector<std::string>{"/tmp/kestrova-a", "/tmp/kestrova-b", "/tmp/kestrova-a"});
    ASSERT_GE(ports.size(), 2u);
    const SerialPortInfo& a = ports[ports.size() - 2];
    const SerialPortInfo& b = ports.back();
    EXPECT_EQ(a.path, "/tmp/kestrova-a");
    EXPECT_EQ(b.path, "/tmp/kestrova-b");
    EXPECT_TRUE(a.fromSettings);
    EXPECT_EQ(b.linkName, "/tmp/kestrova-b");
    // Writing the bound as i + 2 < size keeps it from wrapping below zero, and it covers only the
    // machine's own entries.
    for (size_t i = 0; i + 2 < ports.size(); ++i) {
        EXPECT_FALSE(ports[i].fromSettings);
        EXPECT_NE(ports[i].path, "/tmp/kestrova-a");
    }
}

TEST(SerialPortListTest, StableNamesFollowTheByIdLinks) {
    test::TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "dev");
    fs::create_directories(root / "by-id");
    test::TempDir::WriteFile(root / "dev" / "ttyUSB0", "x");
    test::TempDir::WriteFile(root / "dev" / "ttyUSB1", "x");
    fs::create_symlink("../dev/ttyUSB0", root / "by-id" / "usb-ZARVO_QX-CAN_QX0042-if00-port0");
    // A link whose target does not exist must be left out, so only one name remains.
    fs::create_symlink("../dev/ttyUSB9", root / "by-id" / "usb-dangling");

    const auto names = StableNamesIn((root / "by-id").string());
    ASSERT_EQ(names.size(), 1u);
    // Keys are canonical device paths, so the expected key is resolved the same way, through any
    // links in the temporary directory's own path.
    const std::string device = fs::canonical(root / "dev" / "ttyUSB0").string();
    ASSERT_TRUE(names.contains(device));
    EXPECT_EQ(names.at(device), (root / "by-id" / "usb-ZARVO_QX-CAN_QX0042-if00-port0").string());
    EXPECT_TRUE(StableNamesIn((root / "absent").string()).empty());
}

} // namespace
} // namespace kestrova
