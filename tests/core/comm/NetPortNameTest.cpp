#include "comm/transport/NetPortName.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(NetPortNameTest, WellFormedNamesGiveKindHostAndPort) {
    struct Case {
        const char* name;
        bool rfc2217;
        const char* host;
        uint16_t port;
    };
    // Bracketed IPv6 hosts lose their brackets but keep a zone suffix such as "%eth0"; 1 and 65535
    // are the two ends of the accepted port range.
    const Case cases[] = {
        {"tcp://127.0.0.1:2000", false, "127.0.0.1", 2000},
        {"rfc2217://robot.local:7000", true, "robot.local", 7000},
        {"tcp://[::1]:1", false, "::1", 1},
        {"rfc2217://[fe80::1%eth0]:65535", true, "fe80::1%eth0", 65535},
    };
    for (const Case& c : cases) {
        const NetPortParse parsed = ParseNetPortName(c.name);
        // ASSERT stops at the first case that fails to parse and prints its failure text.
        ASSERT_TRUE(parsed.name) << c.name << ": " << parsed.failure;
        EXPECT_TRUE(IsNetPortName(c.name));
        EXPECT_EQ(parsed.name->rfc2217, c.rfc2217) << c.name;
        EXPECT_EQ(parsed.name->host, c.host) << c.name;
        EXPECT_EQ(parsed.name->port, c.port) << c.name;
    }
}

TEST(NetPortNameTest, BadNamesSayWhatIsWrong) {
    struct Case {
        const char* name;
        const char* failure;
    };
    // Every port fault gives the same range message, whether the port is zero, too large, an
    // overflowing number, has trailing letters or carries a sign; the shape faults end with a hint
    // of the expected form in parentheses.
    const Case cases[] = {
        {"tcp://", "no host (HOST:PORT, an IPv6 address in brackets)"},
        {"tcp://:2000", "no host (HOST:PORT, an IPv6 address in brackets)"},
        {"tcp://localhost", "no port number (HOST:PORT, an IPv6 address in brackets)"},
        {"rfc2217://localhost:", "no port number (HOST:PORT, an IPv6 address in brackets)"},
        {"tcp://localhost:0", "the port number must be 1 to 65535"},
        {"tcp://localhost:65536", "the port number must be 1 to 65535"},
        {"tcp://localhost:99999999999", "the port number must be 1 to 65535"},
        {"tcp://localhost:20a", "the port number must be 1 to 65535"},
        {"tcp://localhost:-1", "the port number must be 1 to 65535"},
        {"tcp://::1:2000", "an IPv6 address goes in brackets (HOST:PORT, an IPv6 address in "
                           "brackets)"},
        {"tcp://[::1:2000", "the IPv6 address has no closing bracket (HOST:PORT, an IPv6 "
                            "address in brackets)"},
        {"tcp://[::1]2000", "no port number (HOST:PORT, an IPv6 address in brackets)"},
        {"tcp://[]:2000", "no host (HOST:PORT, an IPv6 address in brackets)"},
        {"/dev/ttyUSB0", "not a network port name (tcp://HOST:PORT or rfc2217://HOST:PORT)"},
    };
    for (const Case& c : cases) {
        const NetPortParse parsed = ParseNetPortName(c.name);
        EXPECT_FALSE(parsed.name) << c.name;
        EXPECT_EQ(parsed.failure, c.failure) << c.name;
    }
    EXPECT_FALSE(IsNetPortName("/dev/ttyUSB0"));
    // The scheme is matched case-sensitively, so an upper-case TCP prefix is not a network name.
    EXPECT_FALSE(IsNetPortName("TCP://host:1"));
}

} // namespace
} // namespace kestrova
