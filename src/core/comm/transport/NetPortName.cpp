#include "comm/transport/NetPortName.h"

#include <algorithm>
#include <cctype>

namespace kestrova {
namespace {

constexpr std::string_view kForm = " (HOST:PORT, an IPv6 address in brackets)";

NetPortParse Fails(std::string text) {
    return {std::nullopt, std::move(text)};
}

} // namespace

bool IsNetPortName(std::string_view name) {
    return name.starts_with(kTcpPortPrefix) || name.starts_with(kRfc2217PortPrefix);
}

NetPortParse ParseNetPortName(std::string_view name) {
    NetPortName parsed;
    if (name.starts_with(kRfc2217PortPrefix)) {
        parsed.rfc2217 = true;
        name.remove_prefix(kRfc2217PortPrefix.size());
    } else if (name.starts_with(kTcpPortPrefix)) {
        name.remove_prefix(kTcpPortPrefix.size());
    } else {
        return Fails("not a network port name (tcp://HOST:PORT or rfc2217://HOST:PORT)");
    }
    std::string_view host;
    std::string_view rest;
    if (name.starts_with('[')) {
        const size_t close = name.find(']');
        if (close == std::string_view::npos) {
            return Fails("the IPv6 address has no closing bracket" + std::string(kForm));
        }
        host = name.substr(1, close - 1);
        rest = name.substr(close + 1);
    } else {
        const size_t colon = name.rfind(':');
        if (colon != std::string_view::npos && name.find(':') != colon) {
            return Fails("an IPv6 address goes in brackets" + std::string(kForm));
        }
        host = name.substr(0, std::min(colon, name.size()));
        rest = colon == std::string_view::npos ? std::string_view() : name.substr(colon);
    }
    if (host.empty()) {
        return Fails("no host" + std::string(kForm));
    }
    if (!rest.starts_with(':') || rest.size() == 1) {
        return Fails("no port number" + std::string(kForm));
    }
    rest.remove_prefix(1);
    uint32_t port = 0;
    for (const char digit : rest) {
        // The bound is checked before each digit is added, so a long digit string stops before the
        // value can overflow. "70000" passes the loop and fails below.
        if (!std::isdigit(static_cast<unsigned char>(digit)) || port > 65535) {
            return Fails("the port number must be 1 to 65535");
        }
        port = port * 10 + static_cast<uint32_t>(digit - '0');
    }
    if (port == 0 || port > 65535) {
        return Fails("the port number must be 1 to 65535");
    }
    parsed.host = std::string(host);
    parsed.port = static_cast<uint16_t>(port);
    return {parsed, {}};
}

} // namespace kestrova
