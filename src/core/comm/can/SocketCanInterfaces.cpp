/*
 * Lists CAN interfaces from sysfs and reads each one's bit rate from the kernel over rtnetlink,
 * then words both for the port listing and for a mismatch warning. ListCanInterfaces reads each
 * net directory's type and flags files. QueryCanBitrate sends one RTM_GETLINK request and hands
 * the answer to CanBitrateFromLinkMessage, which walks nested attributes through FindAttribute and
 * ForEachAttribute. Every failure becomes an empty result, never an error.
 */
#include "comm/can/SocketCanInterfaces.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/can/netlink.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kestrova {
namespace {

constexpr int kCanInterfaceType = 280; // ARPHRD_CAN
constexpr int kNetlinkTimeoutMs = 500;

// Reads the first whitespace-separated word and parses it in the given base; with base 16,
// std::stol also accepts a leading 0x. A missing file or a non-number gives none.
std::optional<long> ReadNumber(const std::filesystem::path& file, int base) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) {
        return std::nullopt;
    }
    try {
        return std::stol(text, nullptr, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The attributes from `at` to `end`; f returns true to stop.
template <typename F>
void ForEachAttribute(std::span<const uint8_t> area, F&& f) {
    size_t at = 0;
    while (at + sizeof(rtattr) <= area.size()) {
        rtattr attribute{};
        std::memcpy(&attribute, area.data() + at, sizeof attribute);
        // A length below the header size, or one running past the area, ends the walk quietly.
        if (attribute.rta_len < sizeof(rtattr) || at + attribute.rta_len > area.size()) {
            return;
        }
        // The payload excludes the header and any padding.
        const auto payload = area.subspan(at + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        // NLA_TYPE_MASK strips the flag bits from the type before it is compared.
        if (f(attribute.rta_type & NLA_TYPE_MASK, payload)) {
            return;
        }
        // Steps are 4-byte aligned: rta_len 5 advances 8.
        at += RTA_ALIGN(attribute.rta_len);
    }
}

// Returns only the first attribute of the type.
std::optional<std::span<const uint8_t>> FindAttribute(std::span<const uint8_t> area,
                                                      unsigned short type) {
    std::optional<std::span<const uint8_t>> found;
    ForEachAttribute(area, [&](unsigned short t, std::span<const uint8_t> payload) {
        if (t == type) {
            found = payload;
            return true;
        }
        return false;
    });
    return found;
}

} // namespace

std::vector<CanInterfaceInfo> ListCanInterfaces(std::string_view sysClassNet) {
    std::vector<CanInterfaceInfo> interfaces;
    std::error_code error;
    // With the error_code overload, an unreadable directory yields an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(sysClassNet, error)) {
        const std::filesystem::path dir = entry.path();
        if (ReadNumber(dir / "type", 10) != kCanInterfaceType) {
            continue;
        }
        const std::optional<long> flags = ReadNumber(dir / "flags", 16);
        // A missing or unreadable flags file counts as down.
        interfaces.push_back({dir.filename().string(), flags && (*flags & IFF_UP) != 0});
    }
    // Sorted by name so the listing is stable.
    std::sort(interfaces.begin(), interfaces.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return interfaces;
}

std::optional<uint32_t> CanBitrateFromLinkMessage(std::span<const uint8_t> message) {
    if (message.size() < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return std::nullopt;
    }
    nlmsghdr header{};
    std::memcpy(&header, message.data(), sizeof header);
    // An answer that is not RTM_NEWLINK, such as an error message, fails here. nlmsg_len must also
    // fit within the bytes received.
    if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len > message.size() ||
        header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return std::nullopt;
    }
    const size_t attributesAt = NLMSG_LENGTH(sizeof(ifinfomsg));
    const auto attributes =
        message.subspan(NLMSG_ALIGN(attributesAt), header.nlmsg_len - NLMSG_ALIGN(attributesAt));
    // The bit timing sits three levels deep: link info, then info data, then bit timing.
    const auto linkInfo = FindAttribute(attributes, IFLA_LINKINFO);
    if (!linkInfo) {
        return std::nullopt;
    }
    const auto infoData = FindAttribute(*linkInfo, IFLA_INFO_DATA);
    if (!infoData) {
        return std::nullopt;
    }
    const auto timing = FindAttribute(*infoData, IFLA_CAN_BITTIMING);
    if (!timing || timing->size() < sizeof(uint32_t)) {
        return std::nullopt;
    }
    uint32_t bitRate = 0; // the first field of struct can_bittiming
    std::memcpy(&bitRate, timing->data(), sizeof bitRate);
    // A rate of 0 is treated as unknown.
    if (bitRate == 0) {
        return std::nullopt;
    }
    return bitRate;
}

std::optional<uint32_t> QueryCanBitrate(std::string_view interfaceName) {
    const std::string name(interfaceName);
    const unsigned index = if_nametoindex(name.c_str());
    // Index 0 means no interface has this name.
    if (index == 0) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        return std::nullopt;
    }
    // A 500 ms receive timeout keeps an unanswered request from blocking. A failure of setsockopt
    // is ignored.
    timeval timeout{0, kNetlinkTimeoutMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    struct {
        nlmsghdr header;
        ifinfomsg info;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.info.ifi_family = AF_UNSPEC;
    request.info.ifi_index = static_cast<int>(index);
    std::optional<uint32_t> bitRate;
    if (::send(fd, &request, request.header.nlmsg_len, 0) >= 0) {
        std::vector<uint8_t> answer(16384);
        // Only the first datagram of the answer is read.
        const ssize_t got = ::recv(fd, answer.data(), answer.size(), 0);
        if (got > 0) {
            bitRate = CanBitrateFromLinkMessage(std::span(answer.data(), static_cast<size_t>(got)));
        }
    }
    ::close(fd);
    return bitRate;
}

std::string DescribeCanInterface(const CanInterfaceInfo& interface,
                                 std::optional<uint32_t> bitRate) {
    std::string text = interface.up ? "CAN interface, up" : "CAN interface, down";
    if (bitRate) {
        // Integer division: 125000 shows as 125 kbit/s.
        text += ", " + std::to_string(*bitRate / 1000) + " kbit/s";
    }
    return text;
}

std::string BitrateMismatchWarning(std::string_view interfaceName,
                                   std::optional<uint32_t> interfaceBitRate,
                                   int32_t configuredBitRate) {
    // No warning when the rate is unknown or equal. The cast lets a rate above INT32_MAX compare
    // correctly with the signed setting.
    if (!interfaceBitRate || static_cast<int64_t>(*interfaceBitRate) == configuredBitRate) {
        return {};
    }
    const std::string name(interfaceName);
    // With can0 at 500000 and 1000000 configured, this gives "can0 runs at 500 kbit/s, not the
    // configured 1000 kbit/s" plus an ip command that uses the exact 1000000.
    return name + " runs at " + std::to_string(*interfaceBitRate / 1000) +
           " kbit/s, not the configured " + std::to_string(configuredBitRate / 1000) +
           " kbit/s; the interface's rate is used (as root: ip link set " + name +
           " down && ip link set " + name + " type can bitrate " +
           std::to_string(configuredBitRate) + " && ip link set " + name + " up)";
}

} // namespace kestrova
