// A SocketCAN interface (can0): a raw CAN socket bound to it, one struct can_frame per message,
// a receive filter on the id being asked. The bit rate belongs to the interface; the channel
// only compares it with the one configured.
#pragma once

#include "comm/can/CanChannel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

constexpr int kSocketCanReceiveTimeoutMs = 33;

struct CanSocketOpen {
    int fd = -1;
    std::string failure; // one line, when fd is -1
};

// How a channel gets its socket. The system's opens a raw CAN socket; tests hand over one end
// of a socket pair carrying the same records.
struct CanSocketMaker {
    std::function<CanSocketOpen(std::string_view interfaceName)> open;
    // Lets only these standard ids through; false when the socket refused the filter.
    std::function<bool(int fd, std::span<const uint32_t> ids)> filter;
    std::function<std::optional<uint32_t>(std::string_view interfaceName)> bitRate;
};

CanSocketMaker SystemCanSockets();

class CSocketCanChannel final : public CCanChannel {
public:
    CSocketCanChannel(std::string_view interfaceName, CanSocketMaker maker = SystemCanSockets(),
                      int receiveTimeoutMs = kSocketCanReceiveTimeoutMs);
    ~CSocketCanChannel() override;

    // Why the socket did not open.
    const std::string& OpenFailure() const { return m_failure; }

    bool SendCanMessage(const CanMessage& message) override;
    // Error, remote and extended frames are not answers and are passed over.
    CanReceive TryReceiveCanMessage(CanMessage& message) override;
    void DropWaitingInput() override;
    void PurgeLink() override { DropWaitingInput(); }
    // Never fails: the kernel's rate is the bus's; a different one comes back as a warning.
    CanSetUp SetUpBitRate(int32_t bitRate) override;
    bool IsLinkOpen() const override { return m_fd >= 0; }
    // The socket's last send or receive error in words, or why it did not open.
    std::string LinkFault() const override { return m_fd < 0 ? m_failure : m_linkFault; }

private:
    std::string m_interface;
    CanSocketMaker m_maker;
    int m_receiveTimeoutMs;
    int m_fd = -1;
    std::string m_failure;
    std::string m_linkFault;
    std::optional<uint32_t> m_filteredId;
};

} // namespace kestrova
