// Port names that reach a serial line through the network: tcp://HOST:PORT (raw bytes) and
// rfc2217://HOST:PORT (Telnet COM port control). An IPv6 address goes in brackets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kTcpPortPrefix = "tcp://";
inline constexpr std::string_view kRfc2217PortPrefix = "rfc2217://";

struct NetPortName {
    bool rfc2217 = false;
    std::string host; // without brackets
    uint16_t port = 0;
};

// The name, or the reason it is no network port name, in a few words.
struct NetPortParse {
    std::optional<NetPortName> name;
    std::string failure;
};

// True for a name with one of the network prefixes, well formed or not.
bool IsNetPortName(std::string_view name);

NetPortParse ParseNetPortName(std::string_view name);

} // namespace kestrova
