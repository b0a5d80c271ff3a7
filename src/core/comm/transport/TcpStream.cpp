/*
 * Carries a byte stream over TCP through hooks that a subclass can override: StartSession, Decode,
 * Encode, WireLength and OnPurge. The base versions pass bytes through unchanged. Pull drains the
 * socket without blocking into m_input, which is consumed from m_inputStart. Sends are
 * non-blocking, with poll keeping the time-outs. A failure closes the socket through Drop, which
 * records why and lets the next Write reconnect. m_unsent holds the wire tail of a data byte that
 * a time-out cut, and it goes out before anything else.
 */
#include "comm/transport/TcpStream.h"

#include "comm/transport/NetConnect.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrova {
namespace {

int RemainingMs(uint64_t deadlineMs) {
    const uint64_t now = TickCountMs();
    // Past the deadline this gives 0, which callers take as "stop waiting".
    return now >= deadlineMs ? 0 : static_cast<int>(deadlineMs - now);
}

// Linux delays the acknowledgement of what arrived; a server that holds its next small write
// until then (Nagle) would hold an answer for some 40 ms. Asked again after every read, since
// the kernel falls back to delaying by itself.
void AcknowledgeAtOnce(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

std::string EndedText(int error) {
    return error == 0 ? "the server closed the connection"
                      : "connection lost: " + std::string(std::strerror(error));
}

} // namespace

CTcpStream::CTcpStream(std::string_view portName, std::string host, uint16_t port)
    : CCommInterface(portName), m_host(std::move(host)), m_port(port) {}

CTcpStream::~CTcpStream() {
    Close();
}

bool CTcpStream::Open() {
    if (IsOpen()) {
        return true;
    }
    return Connect();
}

bool CTcpStream::Connect() {
    // Cleared before connecting so that buffered input or an unsent tail from an earlier
    // connection never reaches the new one.
    m_input.clear();
    m_inputStart = 0;
    m_unsent.clear();
    NetConnection connection = ConnectTcp(m_host, m_port, kConnectTimeoutMs);
    if (connection.fd < 0) {
        m_failure = std::move(connection.failure);
        return false;
    }
    m_handle = connection.fd;
    m_dropped = false;
    m_failure.clear();
    // A failing StartSession may already have dropped the connection through SendWire. Checking
    // IsOpen keeps that first reason instead of overwriting it.
    if (!StartSession()) {
        if (IsOpen()) {
            Drop("the server did not take the line set-up");
        }
        return false;
    }
    return IsOpen();
}

bool CTcpStream::Close() {
    // Clearing m_dropped keeps Write from reconnecting a stream that was closed on purpose.
    m_dropped = false;
    m_unsent.clear();
    if (!IsOpen()) {
        return true;
    }
    ::close(m_handle);
    m_handle = -1;
    return true;
}

void CTcpStream::Drop(std::string reason) {
    if (IsOpen()) {
        ::close(m_handle);
        m_handle = -1;
    }
    // Unlike Close, this marks the stream so that Write tries to connect again.
    m_dropped = true;
    m_failure = std::move(reason);
}

void CTcpStream::Decode(std::span<const uint8_t> wire, std::vector<uint8_t>& data) {
    data.insert(data.end(), wire.begin(), wire.end());
}

void CTcpStream::Encode(std::span<const uint8_t> data, std::vector<uint8_t>& wire) {
    wire.insert(wire.end(), data.begin(), data.end());
}

size_t CTcpStream::WireLength(uint8_t) const {
    return 1;
}

bool CTcpStream::Pull() {
    if (!IsOpen()) {
        return false;
    }
    std::array<uint8_t, 4096> chunk{};
    for (;;) {
        const ssize_t count = ::recv(m_handle, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (count > 0) {
            AcknowledgeAtOnce(m_handle);
            // Once all input is consumed the buffer starts over, so it does not grow without
            // bound. Input that is only partly consumed keeps its place and new bytes are
            // appended.
            if (m_inputStart == m_input.size()) {
                m_input.clear();
                m_inputStart = 0;
            }
            Decode(std::span(chunk.data(), static_cast<size_t>(count)), m_input);
            if (!IsOpen()) {
                return false; // the decoder's answer could not be sent
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        }
        // recv returning 0 is an orderly close, which gives the "server closed" text.
        Drop(EndedText(count == 0 ? 0 : errno));
        return false;
    }
}

bool CTcpStream::WaitReadable(int maxMs) {
    pollfd entry{m_handle, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, std::max(maxMs, 0));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

size_t CTcpStream::TakeInput(std::span<uint8_t> buffer) {
    // m_inputStart never exceeds m_input.size(), so the subtraction cannot wrap.
    const size_t count = std::min(buffer.size(), m_input.size() - m_inputStart);
    std::copy_n(m_input.begin() + static_cast<ptrdiff_t>(m_inputStart), count, buffer.begin());
    m_inputStart += count;
    return count;
}

int CTcpStream::Read(std::span<uint8_t> buffer) {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(m_readTotalMs, 0));
    size_t got = TakeInput(buffer);
    while (got < buffer.size()) {
        const bool live = Pull();
        got += TakeInput(buffer.subspan(got));
        if (got == buffer.size()) {
            break;
        }
        // Bytes that arrived before a drop are still returned. -1 comes only when nothing was
        // read.
        if (!live) {
            return got > 0 ? static_cast<int>(got) : -1;
        }
        int waitMs = RemainingMs(deadline);
        if (got > 0 && m_readIntervalMs > 0) {
            waitMs = std::min(waitMs, m_readIntervalMs);
        }
        if (waitMs == 0 || !WaitReadable(waitMs)) {
            break;
        }
    }
    return static_cast<int>(got);
}

size_t CTcpStream::SendUntil(std::span<const uint8_t> wire, uint64_t deadlineMs, bool bounded) {
    size_t sent = 0;
    while (sent < wire.size() && IsOpen()) {
        const ssize_t count =
            ::send(m_handle, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Drop(EndedText(errno));
            break;
        }
        // Without a write time-out the wait goes on in one-second polls until everything is sent
        // or the connection drops.
        const int waitMs = bounded ? RemainingMs(deadlineMs) : 1000;
        if (bounded && waitMs == 0) {
            break;
        }
        pollfd entry{m_handle, POLLOUT, 0};
        ::poll(&entry, 1, waitMs);
    }
    return sent;
}

bool CTcpStream::FlushUnsent(uint64_t deadlineMs, bool bounded) {
    const size_t sent = SendUntil(m_unsent, deadlineMs, bounded);
    m_unsent.erase(m_unsent.begin(), m_unsent.begin() + static_cast<ptrdiff_t>(sent));
    return m_unsent.empty();
}

bool CTcpStream::SendWire(std::span<const uint8_t> wire) {
    const bool bounded = m_writeTotalMs > 0;
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(m_writeTotalMs, 0));
    // The cut escape tail must go first, or the new bytes would complete it as a Telnet command.
    // If the tail cannot be flushed, the wire is not sent at all.
    return FlushUnsent(deadline, bounded) && SendUntil(wire, deadline, bounded) == wire.size();
}

int CTcpStream::Write(std::span<const uint8_t> data) {
    if (!IsOpen() && (!m_dropped || !Connect())) {
        return -1;
    }
    const bool bounded = m_writeTotalMs > 0;
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(m_writeTotalMs, 0));
    if (!FlushUnsent(deadline, bounded)) {
        // The earlier tail is still pending, so nothing new was written but the connection lives.
        return IsOpen() ? 0 : -1;
    }
    std::vector<uint8_t> wire;
    Encode(data, wire);
    const size_t sent = SendUntil(wire, deadline, bounded);
    if (!IsOpen()) {
        return -1;
    }
    // Only whole data bytes count as written. The rest of an escape pair that the time-out cut
    // goes first next time: without it the server would read a command.
    size_t bytes = 0;
    size_t covered = 0;
    // With data 41 FF 42, the wire is 41 FF FF 42. If sent is 2, byte 0 covers 1, and byte 1 would
    // need 3, so the loop stops. Covered 1 < sent 2, so the second FF goes to m_unsent and 2 is
    // returned, because the pair will be finished first next time.
    while (bytes < data.size() && covered + WireLength(data[bytes]) <= sent) {
        covered += WireLength(data[bytes]);
        ++bytes;
    }
    if (covered < sent) {
        const size_t end = covered + WireLength(data[bytes]);
        m_unsent.assign(wire.begin() + static_cast<ptrdiff_t>(sent),
                        wire.begin() + static_cast<ptrdiff_t>(end));
        ++bytes;
    }
    return static_cast<int>(bytes);
}

void CTcpStream::Purge() {
    if (!IsOpen()) {
        return;
    }
    // Pull first so that bytes already waiting in the socket are dropped too. OnPurge runs only if
    // Pull did not lose the connection.
    Pull();
    m_input.clear();
    m_inputStart = 0;
    if (IsOpen()) {
        OnPurge();
    }
}

bool CTcpStream::SetTimeouts(int readMs, int writeMs, int intervalMs) {
    if (!IsOpen() || readMs < 0 || writeMs < 0 || intervalMs < 0) {
        return false;
    }
    m_readTotalMs = readMs;
    m_writeTotalMs = writeMs;
    m_readIntervalMs = intervalMs;
    return true;
}

int CTcpStream::BytesAvailable() {
    // Pull first so the count includes bytes waiting in the socket. After a drop, buffered bytes
    // are still reported; -1 only when none are left.
    Pull();
    const size_t waiting = m_input.size() - m_inputStart;
    if (waiting == 0 && !IsOpen()) {
        return -1;
    }
    return static_cast<int>(waiting);
}

void CTcpStream::WaitForInput(int maxMs) {
    // Input already buffered needs no wait.
    if (!IsOpen() || maxMs <= 0 || m_inputStart < m_input.size()) {
        return;
    }
    WaitReadable(maxMs);
}

} // namespace kestrova
