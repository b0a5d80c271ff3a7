/*
 * Checks how the program finds SocketCAN channels and what it reports about them. It reads the bit
 * rate out of a kernel RTM_NEWLINK netlink message, formats the listing line and the bit-rate
 * mismatch warning, and lists CAN interfaces from a sysfs-style tree. It also checks which CAN
 * channels and serial ports a scan tries, and the one-line failure on a kernel without AF_CAN.
 * LinkMessage builds the netlink bytes by hand, and a TempDir tree is passed as the sysfs root.
 */
#include "comm/can/SocketCanInterfaces.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/scan/CanChannelSources.h"
#include "comm/scan/ScanDevices.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace kestrova {
namespace {

using test::TempDir;

// Builds a netlink message the way the kernel lays it out: aligned attributes, nested ones
// holding their children.
class LinkMessage {
public:
    // nlmsg_len stays 0 until Bytes writes it.
    explicit LinkMessage(uint16_t type = RTM_NEWLINK) {
        nlmsghdr header{};
        header.nlmsg_type = type;
        Append(&header, sizeof header);
        ifinfomsg info{};
        info.ifi_index = 3;
        Append(&info, sizeof info);
    }
    // The rtattr is written with rta_len 0 and its offset returned, so children can be appended
    // before Close fills in the length.
    size_t Open(uint16_t type) {
        const size_t at = m_bytes.size();
        const rtattr attribute{0, type};
        Append(&attribute, sizeof attribute);
        return at;
    }
    // rta_len is rtattr's first field, so copying the byte count from the attribute's start to the
    // current end sets it; a nested close adds no padding, because each child Attribute has
    // already aligned.
    void Close(size_t at) {
        const auto length = static_cast<unsigned short>(m_bytes.size() - at);
        std::memcpy(m_bytes.data() + at, &length, sizeof length);
    }
    void Attribute(uint16_t type, const void* data, size_t size) {
        const size_t at = Open(type);
        Append(data, size);
        Close(at);
        // Padding comes after Close, so rta_len counts the payload but not the alignment bytes:
        // "can0" with its NUL is 4 + 5 = 9 bytes, padded to 12.
        m_bytes.resize(RTA_ALIGN(m_bytes.size()));
    }
    // nlmsg_len is the header's first field; it is written into a copy, so the builder can still
    // be extended.
    std::vector<uint8_t> Bytes() {
        std::vector<uint8_t> bytes = m_bytes;
        const auto length = static_cast<uint32_t>(bytes.size());
        std::memcpy(bytes.data(), &length, sizeof length);
        return bytes;
    }

private:
    void Append(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    std::vector<uint8_t> m_bytes;
};

// IFLA_LINKINFO holds IFLA_INFO_KIND "can" and IFLA_INFO_DATA. That in turn holds IFLA_CAN_STATE
// and, unless withTiming is false, IFLA_CAN_BITTIMING carrying the rate.
std::vector<uint8_t> CanLinkMessage(uint32_t bitRate, bool withTiming = true) {
    LinkMessage message;
    const char name[] = "can0";
    message.Attribute(IFLA_IFNAME, name, sizeof name);
    const size_t linkInfo = message.Open(IFLA_LINKINFO);
    const char kind[] = "can";
    message.Attribute(IFLA_INFO_KIND, kind, sizeof kind);
    const size_t data = message.Open(IFLA_INFO_DATA);
    const uint32_t state = 0;
    message.Attribute(IFLA_CAN_STATE, &state, sizeof state);
    if (withTiming) {
        can_bittiming timing{};
        timing.bitrate = bitRate;
        timing.sample_point = 875;
        message.Attribute(IFLA_CAN_BITTIMING, &timing, sizeof timing);
    }
    message.Close(data);
    message.Close(linkInfo);
    return message.Bytes();
}

TEST(SocketCanInterfacesTest, BitRateFromTheKernelsLinkMessage) {
    EXPECT_EQ(CanBitrateFromLinkMessage(CanLinkMessage(500000)), 500000u);
    EXPECT_EQ(CanBitrateFromLinkMessage(CanLinkMessage(1000000)), 1000000u);
    // An interface not yet given a rate, and links of other kinds, have none.
    EXPECT_EQ(CanBitrateFromLinkMessage(CanLinkMessage(0)), std::nullopt);
    EXPECT_EQ(CanBitrateFromLinkMessage(CanLinkMessage(500000, false)), std::nullopt);
    LinkMessage ethernet;
    const char name[] = "eth0";
    ethernet.Attribute(IFLA_IFNAME, name, sizeof name);
    EXPECT_EQ(CanBitrateFromLinkMessage(ethernet.Bytes()), std::nullopt);
    // Another message type, and messages cut short anywhere, are not read past their end.
    std::vector<uint8_t> other = CanLinkMessage(500000);
    // Byte 4 starts nlmsg_type, so the header no longer says RTM_NEWLINK.
    other[4] = NLMSG_ERROR;
    EXPECT_EQ(CanBitrateFromLinkMessage(other), std::nullopt);
    const std::vector<uint8_t> whole = CanLinkMessage(500000);
    // The header still claims the full length, so each prefix checks that the parser stops at the
    // span it is given.
    for (size_t size = 0; size < whole.size(); ++size) {
        EXPECT_EQ(CanBitrateFromLinkMessage(std::span(whole.data(), size)), std::nullopt) << size;
    }
}

TEST(SocketCanInterfacesTest, ListingLineAndBitRateWarning) {
    EXPECT_EQ(DescribeCanInterface({"can0", true}, 500000), "CAN interface, up, 500 kbit/s");
    EXPECT_EQ(DescribeCanInterface({"can1", false}, 125000), "CAN interface, down, 125 kbit/s");
    EXPECT_EQ(DescribeCanInterface({"can2", true}, std::nullopt), "CAN interface, up");
    // A warning comes only when the running rate is known and differs from the configured one, and
    // it then names the ip link command that sets the configured rate.
    const std::tuple<std::optional<uint32_t>, int32_t, bool> cases[] = {
        {1000000, 1000000, false},
        {std::nullopt, 1000000, false},
        {500000, 1000000, true},
        {1000000, 10000, true},
    };
    for (const auto& [running, configured, warns] : cases) {
        const std::string warning = BitrateMismatchWarning("can0", running, configured);
        EXPECT_EQ(!warning.empty(), warns) << configured;
        if (warns) {
            EXPECT_NE(
                warning.find("ip link set can0 type can bitrate " + std::to_string(configured)),
                std::string::npos)
                << warning;
        }
    }
}

TEST(SocketCanInterfacesTest, ListsCanInterfacesFromSysfs) {
    TempDir sys;
    const auto add = [&sys](const std::string& name, const char* type, const char* flags) {
        std::filesystem::create_directories(sys / name);
        TempDir::WriteFile(sys / name / "type", type);
        TempDir::WriteFile(sys / name / "flags", flags);
    };
    // Type 280 is Linux's ARPHRD_CAN, and bit 0x1 of flags is IFF_UP: can0 and vcan0 have that
    // bit, can1 does not. eth0, lo and the directory with no files are left out, and results come
    // in name order, not the order they were made.
    add("can1", "280\n", "0x0\n");
    add("can0", "280\n", "0x40081\n");
    add("eth0", "1\n", "0x1003\n");
    add("lo", "772\n", "0x9\n");
    add("vcan0", "280\n", "0xc1\n");
    std::filesystem::create_directories(sys / "broken");
    const std::vector<CanInterfaceInfo> found = ListCanInterfaces(sys.Path().string());
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "can0");
    EXPECT_TRUE(found[0].up);
    EXPECT_EQ(found[1].name, "can1");
    EXPECT_FALSE(found[1].up);
    EXPECT_EQ(found[2].name, "vcan0");
    EXPECT_TRUE(found[2].up);
    EXPECT_TRUE(ListCanInterfaces((sys / "missing").string()).empty());
}

TEST(SocketCanInterfacesTest, TheScanTriesUpInterfacesKnownAdaptersAndNamedChannels) {
    // Found channels come first: up interfaces, then ports whose USB ids mark a known adapter.
    // Named channels follow, but only those not already found, so socketcan:can0 and
    // slcan:/dev/ttyACM0 appear once.
    const std::vector<CanInterfaceInfo> interfaces = {{"can0", true}, {"can1", false}};
    std::vector<SerialPortInfo> ports(3);
    ports[0].path = "/dev/ttyUSB0"; // an FTDI cable: not a serial-line CAN adapter
    ports[0].usbVendorId = 0x0403;
    ports[0].usbProductId = 0x6001;
    ports[1].path = "/dev/ttyACM0"; // CANable
    ports[1].usbVendorId = 0x16D0;
    ports[1].usbProductId = 0x117E;
    ports[2].path = "/dev/ttyS0";
    const std::vector<std::string> named = {"slcan:/dev/pts/4", "socketcan:can0",
                                            "slcan:/dev/ttyACM0"};
    EXPECT_EQ(
        CanChannelsToScan(interfaces, ports, named),
        (std::vector<std::string>{"socketcan:can0", "slcan:/dev/ttyACM0", "slcan:/dev/pts/4"}));

    std::vector<std::string> scanPorts = {"/dev/pts/3", "slcan:/dev/pts/4", "/dev/ttyUSB9",
                                          "socketcan:can7"};
    // Names with a channel prefix move out of the list into the result, keeping their order on
    // both sides.
    EXPECT_EQ(TakeCanChannelNames(scanPorts),
              (std::vector<std::string>{"slcan:/dev/pts/4", "socketcan:can7"}));
    EXPECT_EQ(scanPorts, (std::vector<std::string>{"/dev/pts/3", "/dev/ttyUSB9"}));
}

TEST(SocketCanInterfacesTest, TheMachinesScanWalksTheInterfacesThatAreUp) {
    TempDir sys;
    // Only can0 has the IFF_UP bit, so it is the only interface the scan turns into a channel.
    for (const auto& [name, flags] : {std::pair{"can0", "0x1"}, std::pair{"can1", "0x0"}}) {
        std::filesystem::create_directories(sys / name);
        TempDir::WriteFile(sys / name / "type", "280\n");
        TempDir::WriteFile(sys / name / "flags", flags);
    }
    const ScanSources sources =
        MachineScanSources({"slcan:/dev/pts/9", "socketcan:can7"}, true, sys.Path().string());
    ASSERT_GE(sources.canChannels.size(), 3u);
    EXPECT_EQ(sources.canChannels.front(), "socketcan:can0");
    EXPECT_EQ(std::vector<std::string>(sources.canChannels.end() - 2, sources.canChannels.end()),
              (std::vector<std::string>{"slcan:/dev/pts/9", "socketcan:can7"}));
    for (const std::string& port : sources.serialPorts) {
        EXPECT_FALSE(IsCanChannelName(port)) << port;
    }
    // Without the system's ports, only the named channels.
    EXPECT_EQ(MachineScanSources({"slcan:/dev/pts/9"}, false, sys.Path().string()).canChannels,
              std::vector<std::string>{"slcan:/dev/pts/9"});
}

TEST(SocketCanInterfacesTest, OpeningOnAKernelWithoutCanSaysSoInOneLine) {
    // Protocol 1 is CAN_RAW. If the socket opens, the kernel has CAN and the failure cannot be
    // produced, so the test is skipped.
    const int probe = ::socket(PF_CAN, SOCK_RAW, 1);
    if (probe >= 0) {
        ::close(probe);
        GTEST_SKIP() << "this kernel has CAN support";
    }
    const CanChannelOpen opened = OpenCanChannel("socketcan:can0");
    EXPECT_EQ(opened.channel, nullptr);
    EXPECT_EQ(opened.failure, "this kernel has no CAN support (AF_CAN)");
}

} // namespace
} // namespace kestrova
