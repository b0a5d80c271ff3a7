/*
 * Connects a TCP socket to a host name or address within one time limit. The name is resolved
 * first, either numerically in place or on a detached thread. Each resolved address is then tried
 * in turn with a non-blocking connect until one succeeds or the shared deadline passes. The
 * connected socket gets TCP_NODELAY, and failures come back as short reasons.
 */
#include "comm/transport/NetConnect.h"

#include "platform/Clock.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrova {
namespace {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = 0;
};

struct Lookup {
    std::vector<Address> addresses;
    std::string failure;
};

std::vector<Address> CopyAddresses(const addrinfo* list) {
    std::vector<Address> addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        Address address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        addresses.push_back(address);
    }
    return addresses;
}

// AI_NUMERICSERV is always added because the port is passed as a decimal string. The three errors
// for an unknown name become "unknown host HOST", and any other error uses the library's own text.
Lookup Resolve(const std::string& host, uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (result != 0) {
        const bool unknown = result == EAI_NONAME || result == EAI_NODATA || result == EAI_FAIL;
        return {{}, unknown ? "unknown host " + host : std::string(::gai_strerror(result))};
    }
    Lookup lookup{CopyAddresses(list), {}};
    ::freeaddrinfo(list);
    return lookup;
}

// getaddrinfo cannot be given a time limit, so a name is looked up on a thread of its own that
// is left to finish alone when it takes too long.
Lookup ResolveWithin(const std::string& host, uint16_t port, int timeoutMs) {
    // A literal address resolves at once with AI_NUMERICHOST, so no thread is started for it; a
    // host name fails this step and goes on to the full lookup.
    Lookup numeric = Resolve(host, port, AI_NUMERICHOST);
    if (!numeric.addresses.empty()) {
        return numeric;
    }
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Lookup lookup;
    };
    // The shared_ptr lets a thread still running after the wait gives up write into memory it
    // still keeps alive.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, host, port] {
        Lookup lookup = Resolve(host, port, 0);
        const std::lock_guard lock(shared->mutex);
        shared->lookup = std::move(lookup);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&shared] { return shared->finished; })) {
        return {{},
                "no answer for the name " + host + " within " + std::to_string(timeoutMs) + " ms"};
    }
    return std::move(shared->lookup);
}

// Clamped to 0 once the deadline has passed, so poll returns at once instead of being handed a
// negative value, which it takes as waiting without limit.
int RemainingMs(uint64_t deadlineMs) {
    const uint64_t now = TickCountMs();
    return now >= deadlineMs ? 0 : static_cast<int>(deadlineMs - now);
}

std::string ConnectFailureText(int error) {
    switch (error) {
    case ECONNREFUSED:
        return "connection refused";
    case ETIMEDOUT:
        return "no answer from the server";
    default:
        return std::strerror(error);
    }
}

// The socket once connected, or -1 with errno-like `error` set.
int ConnectOne(const Address& address, uint64_t deadlineMs, int& error) {
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    // An immediate success skips the wait. Otherwise the socket is polled for writability until
    // the deadline, and SO_ERROR then gives the connect result.
    if (result != 0 && errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        do {
            result = ::poll(&entry, 1, RemainingMs(deadlineMs));
        } while (result < 0 && errno == EINTR);
        // A poll that times out, or fails for a reason other than EINTR, counts as ETIMEDOUT.
        if (result <= 0) {
            error = ETIMEDOUT;
            ::close(fd);
            return -1;
        }
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        result = error == 0 ? 0 : -1;
    } else if (result != 0) {
        error = errno;
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    // Requests are a few bytes each; waiting to fill a segment would cost every exchange.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

NetConnection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs) {
    // The deadline is taken before the lookup, so resolving and connecting share one budget. With
    // 3000 ms and a lookup that takes 1000 ms, 2000 ms remain for the addresses.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    const Lookup lookup = ResolveWithin(host, port, timeoutMs);
    if (lookup.addresses.empty()) {
        return {-1, lookup.failure.empty() ? "unknown host " + host : lookup.failure};
    }
    // Starts as ETIMEDOUT, so a deadline that passes before the first attempt reports no answer.
    // After attempts, it holds the error from the last address tried.
    int error = ETIMEDOUT;
    for (const Address& address : lookup.addresses) {
        if (RemainingMs(deadline) == 0) {
            break;
        }
        const int fd = ConnectOne(address, deadline, error);
        if (fd >= 0) {
            return {fd, {}};
        }
    }
    return {-1, ConnectFailureText(error)};
}

} // namespace kestrova
