/*
 * Talks to a Linux SocketCAN interface through a raw CAN socket. The constructor opens the socket
 * once through the CanSocketMaker, so tests can hand in their own socket; a failed open leaves
 * m_fd at -1 with the reason in m_failure, and every later call then fails or does nothing.
 * Sending narrows the kernel's receive filter to the id being sent, so the following receive sees
 * only that id's frames. Receiving polls up to one deadline and turns kernel records into
 * CanMessage. SetUpBitRate only reads the interface's rate and warns when it differs.
 */
#include "comm/can/SocketCanChannel.h"

#include "comm/can/SocketCanInterfaces.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

// Creates the socket, looks up the interface index by name, then binds; each failure closes the
// socket and returns a one-line reason.
CanSocketOpen OpenRawCanSocket(std::string_view interfaceName) {
    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        if (errno == EAFNOSUPPORT) {
            return {-1, "this kernel has no CAN support (AF_CAN)"};
        }
        return {-1, std::strerror(errno)};
    }
    ifreq request{};
    // The name must leave room for the terminating NUL that the zeroed request already holds, so
    // it has to be shorter than ifr_name.
    if (interfaceName.empty() || interfaceName.size() >= sizeof request.ifr_name) {
        ::close(fd);
        return {-1, "no network interface named \"" + std::string(interfaceName) + "\""};
    }
    std::memcpy(request.ifr_name, interfaceName.data(), interfaceName.size());
    if (::ioctl(fd, SIOCGIFINDEX, &request) < 0) {
        const int error = errno;
        ::close(fd);
        if (error == ENODEV) {
            return {-1, "no network interface named \"" + std::string(interfaceName) + "\""};
        }
        return {-1, std::strerror(error)};
    }
    sockaddr_can address{};
    address.can_family = AF_CAN;
    // Binding to this one index keeps other interfaces' frames out.
    address.can_ifindex = request.ifr_ifindex;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        const int error = errno;
        ::close(fd);
        return {-1, std::strerror(error)};
    }
    return {fd, {}};
}

bool SetRawFilter(int fd, std::span<const uint32_t> ids) {
    std::vector<can_filter> filters;
    for (const uint32_t id : ids) {
        // Data frames with a standard id only: the mask takes in the extended and remote flags.
        filters.push_back({id, CAN_SFF_MASK | CAN_EFF_FLAG | CAN_RTR_FLAG});
    }
    return ::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_FILTER, filters.data(),
                        static_cast<socklen_t>(filters.size() * sizeof(can_filter))) == 0;
}

// The errors a live interface gives, in the words of someone at the bench.
std::string SocketErrorText(int error) {
    switch (error) {
    case ENETDOWN:
        return "the interface is down";
    case ENODEV:
    case ENXIO:
        return "the interface was removed";
    case ENOBUFS:
        return "the send queue is full: does any node acknowledge frames?";
    default:
        return std::strerror(error);
    }
}

} // namespace

// The real system calls; tests pass their own maker instead.
CanSocketMaker SystemCanSockets() {
    return {OpenRawCanSocket, SetRawFilter, QueryCanBitrate};
}

CSocketCanChannel::CSocketCanChannel(std::string_view interfaceName, CanSocketMaker maker,
                                     int receiveTimeoutMs)
    : m_interface(interfaceName), m_maker(std::move(maker)), m_receiveTimeoutMs(receiveTimeoutMs) {
    // The open is not retried later, so a failure here is final for this channel.
    const CanSocketOpen opened = m_maker.open(interfaceName);
    m_fd = opened.fd;
    m_failure = opened.failure;
}

CSocketCanChannel::~CSocketCanChannel() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool CSocketCanChannel::SendCanMessage(const CanMessage& message) {
    // Ids beyond the standard range are refused before anything is sent.
    if (m_fd < 0 || message.identifier > kLargestStandardCanId) {
        return false;
    }
    // Other controllers' traffic on a busy bus never reaches the receive queue.
    if (m_filteredId != message.identifier) {
        const uint32_t id = message.identifier;
        // The filter is set only when the id changes. A refused filter leaves m_filteredId empty,
        // so the next send tries again.
        m_filteredId = m_maker.filter(m_fd, std::span(&id, 1)) ? std::optional(id) : std::nullopt;
    }
    can_frame frame{};
    frame.can_id = message.identifier;
    frame.can_dlc = std::min<uint8_t>(message.length, CAN_MAX_DLEN);
    std::copy_n(message.data.begin(), frame.can_dlc, frame.data);
    // Cleared first, so LinkFault reports only this send's error. A short write returns false with
    // no text.
    m_linkFault.clear();
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const ssize_t written = ::send(m_fd, &frame, sizeof frame, MSG_NOSIGNAL);
    if (written < 0) {
        m_linkFault = SocketErrorText(errno);
    }
    return written == static_cast<ssize_t>(sizeof frame);
}

CanReceive CSocketCanChannel::TryReceiveCanMessage(CanMessage& message) {
    if (m_fd < 0) {
        return CanReceive::LinkFailed;
    }
    // One deadline covers the whole call, so skipped frames use up the wait: with 33 ms and a
    // skipped frame at 20 ms, 13 ms remain.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(m_receiveTimeoutMs);
    for (;;) {
        const uint64_t now = TickCountMs();
        const int waitMs = now >= deadline ? 0 : static_cast<int>(deadline - now);
        pollfd fd{m_fd, POLLIN, 0};
        const int ready = ::poll(&fd, 1, waitMs);
        // EINTR loops back and polls again with the time left.
        if (ready < 0 && errno != EINTR) {
            m_linkFault = SocketErrorText(errno);
            return CanReceive::LinkFailed;
        }
        if (ready == 0) {
            return CanReceive::NoAnswer;
        }
        if (ready < 0) {
            continue;
        }
        can_frame frame{};
        // Poll reported data, so the read need not wait. EAGAIN means nothing was there after all,
        // and the loop polls again.
        const ssize_t got = ::recv(m_fd, &frame, sizeof frame, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            m_linkFault = got == 0 ? "the socket was closed" : SocketErrorText(errno);
            return CanReceive::LinkFailed;
        }
        if (got < 0) {
            continue;
        }
        // A short record, or a length over 8, is a bad frame, not a link failure.
        if (got != static_cast<ssize_t>(sizeof frame) || frame.can_dlc > CAN_MAX_DLEN) {
            return CanReceive::BadFrame;
        }
        if ((frame.can_id & (CAN_ERR_FLAG | CAN_RTR_FLAG | CAN_EFF_FLAG)) != 0) {
            continue;
        }
        message.identifier = frame.can_id & CAN_SFF_MASK;
        message.length = frame.can_dlc;
        std::copy_n(frame.data, frame.can_dlc, message.data.begin());
        return CanReceive::Received;
    }
}

// Reads without waiting until the queue is empty or a read fails.
void CSocketCanChannel::DropWaitingInput() {
    if (m_fd < 0) {
        return;
    }
    can_frame frame{};
    while (::recv(m_fd, &frame, sizeof frame, MSG_DONTWAIT) > 0) {
    }
}

CanSetUp CSocketCanChannel::SetUpBitRate(int32_t bitRate) {
    if (m_fd < 0) {
        return {false, m_failure, {}};
    }
    // The interface's rate is never changed. If it cannot be read, the mismatch warning is empty.
    const std::optional<uint32_t> running = m_maker.bitRate(m_interface);
    return {true, {}, BitrateMismatchWarning(m_interface, running, bitRate)};
}

} // namespace kestrova
