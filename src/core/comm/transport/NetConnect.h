// Opening a TCP connection without blocking past a time limit, name lookup included.
#pragma once

#include <string>

namespace kestrova {

// A connected non-blocking socket, or -1 and the reason in a few words.
struct NetConnection {
    int fd = -1;
    std::string failure;
};

NetConnection ConnectTcp(const std::string& host, uint16_t port, int timeoutMs);

} // namespace kestrova
