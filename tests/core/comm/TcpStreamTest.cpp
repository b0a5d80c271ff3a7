// The network streams against a listening socket of the test's own, so every byte on the wire
// can be seen.
#include "comm/transport/TcpStream.h"
#include "comm/transport/ByteStream.h"
#include "comm/transport/Rfc2217Stream.h"
#include "comm/transport/TelnetCodec.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace telnet;

// A server on 127.0.0.1 that takes one connection at a time.
class TcpPeer {
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname reads back
    // into storage. length starts at the IPv4 size and is widened for IPv6. A failure in bind,
    // listen or getsockname leaves m_listening false.
    explicit TcpPeer(bool ipv6 = false) {
        m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage storage{};
        socklen_t length = sizeof(sockaddr_in);
        if (ipv6) {
            auto& address = reinterpret_cast<sockaddr_in6&>(storage);
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            length = sizeof address;
        } else {
            auto& address = reinterpret_cast<sockaddr_in&>(storage);
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        auto* address = reinterpret_cast<sockaddr*>(&storage);
        m_listening = ::bind(m_listener, address, length) == 0 && ::listen(m_listener, 4) == 0 &&
                      ::getsockname(m_listener, address, &length) == 0;
        m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                            : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    }
    bool IsListening() const { return m_listening; }
    ~TcpPeer() {
        Hang();
        ::close(m_listener);
    }
    uint16_t Port() const { return m_port; }
    // Any earlier client is closed first, so only the newest connection is held; false means no
    // connection came within ms.
    bool Accept(int ms = 1000) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, ms) <= 0) {
            return false;
        }
        Hang();
        m_client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        return m_client >= 0;
    }
    void Send(const Bytes& bytes) { ::send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What arrived within `ms`, stopping early once `count` bytes are in.
    Bytes Receive(size_t count, int ms = 1000) {
        Bytes got;
        const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(ms);
        // Polling in 20 ms slices keeps the deadline checked often; a recv of 0 or less (the
        // client closed, or an error) ends the wait early.
        while (got.size() < count && TickCountMs() < deadline) {
            pollfd entry{m_client, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) {
                continue;
            }
            uint8_t buffer[256];
            const ssize_t n = ::recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    void Hang() {
        if (m_client >= 0) {
            ::close(m_client);
            m_client = -1;
        }
    }

private:
    int m_listener = -1;
    bool m_listening = false;
    int m_client = -1;
    uint16_t m_port = 0;
};

// A port nothing listens on: taken from the system, then given back.
uint16_t ClosedPort() {
    TcpPeer peer;
    return peer.Port();
}

// Read fills at most count bytes; a failure's -1 gives an empty result rather than a negative
// size.
Bytes ReadAll(CCommInterface& stream, size_t count) {
    Bytes got(count);
    const int n = stream.Read(got);
    got.resize(static_cast<size_t>(std::max(n, 0)));
    return got;
}

TEST(TcpStreamTest, ConnectFailuresSayWhyWithinTheConnectTime) {
    struct Case {
        const char* what;
        std::string host;
        uint16_t port;
        std::string failure;
    };
    const Case cases[] = {
        {"nothing listens", "127.0.0.1", ClosedPort(), "connection refused"},
        {"a name that cannot exist", "kestrova-no-such-host.invalid", 2000,
         "unknown host kestrova-no-such-host.invalid"},
    };
    for (const Case& c : cases) {
        CTcpStream stream("tcp://x", c.host, c.port);
        const uint64_t start = TickCountMs();
        EXPECT_FALSE(stream.Open()) << c.what;
        // The 200 ms over the connect time-out allows for scheduling; a name lookup that fails
        // must also end within it.
        EXPECT_LE(TickCountMs() - start, uint64_t{CTcpStream::kConnectTimeoutMs + 200}) << c.what;
        EXPECT_FALSE(stream.IsOpen());
        EXPECT_EQ(stream.LinkFault(), c.failure) << c.what;
        const uint8_t byte = 1;
        EXPECT_EQ(stream.Write(std::span(&byte, 1)), -1) << "a stream never opened stays shut";
        EXPECT_EQ(stream.BytesAvailable(), -1);
    }
}

TEST(TcpStreamTest, RawBytesPassUnchangedWithTheSerialTimeOuts) {
    TcpPeer peer;
    CTcpStream stream("tcp://x", "127.0.0.1", peer.Port());
    ASSERT_TRUE(stream.Open()) << stream.LinkFault();
    ASSERT_TRUE(peer.Accept());
    // The first value is the read time-out, 60 ms here, and the third is the quiet interval the
    // later block relies on.
    ASSERT_TRUE(stream.SetTimeouts(60, 100, 0));

    // 0xFF and CR among the bytes show that a tcp stream does no telnet escaping and no line
    // translation.
    const Bytes all = {0x00, 0xFF, 0xFF, 0x0D, 0xF0, 0xFA};
    EXPECT_EQ(stream.Write(all), 6);
    EXPECT_EQ(peer.Receive(6), all);

    // Nothing there: the read waits its whole time-out, then gives nothing.
    uint8_t buffer[4];
    uint64_t start = TickCountMs();
    EXPECT_EQ(stream.Read(buffer), 0);
    // The bound sits a little under 60 ms to allow for the clock's granularity.
    EXPECT_GE(TickCountMs() - start, 55u);

    peer.Send(all);
    stream.WaitForInput(500);
    EXPECT_EQ(ReadAll(stream, 6), all);

    // With an interval, a read that has bytes returns once the line goes quiet.
    ASSERT_TRUE(stream.SetTimeouts(1000, 100, 20));
    peer.Send({1, 2});
    start = TickCountMs();
    EXPECT_EQ(ReadAll(stream, 10), (Bytes{1, 2}));
    // The read time-out is 1000 ms, so finishing under 500 shows that the 20 ms quiet gap ended
    // the read.
    EXPECT_LT(TickCountMs() - start, 500u);

    // Purge drops what came, and only that.
    peer.Send({9, 9, 9});
    // The pause lets the bytes reach the socket before Purge, which must discard what is already
    // there.
    SleepMs(30);
    stream.Purge();
    EXPECT_EQ(stream.BytesAvailable(), 0);
}

TEST(TcpStreamTest, ADroppedConnectionFailsAtOnceAndTheNextWriteConnectsAgain) {
    TcpPeer peer;
    CTcpStream stream("tcp://x", "127.0.0.1", peer.Port());
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(stream.SetTimeouts(2000, 100, 0));
    peer.Send({7, 8});
    // The pause puts the data ahead of the close, so the stream sees both, in that order.
    SleepMs(30);
    peer.Hang();

    // What came before the close is still read, then the end is told without waiting.
    stream.WaitForInput(500);
    EXPECT_EQ(stream.BytesAvailable(), 2);
    EXPECT_EQ(ReadAll(stream, 2), (Bytes{7, 8}));
    const uint64_t start = TickCountMs();
    uint8_t buffer[4];
    // Once the buffered bytes are gone, a closed peer gives -1 and the fault text.
    EXPECT_EQ(stream.Read(buffer), -1);
    EXPECT_EQ(stream.BytesAvailable(), -1);
    EXPECT_LT(TickCountMs() - start, 500u) << "not the whole read time-out";
    EXPECT_EQ(stream.LinkFault(), "the server closed the connection");

    const Bytes request = {0x3A, 0x01};
    // A write on a stream that failed by itself reconnects to the same host and port and sends its
    // bytes on the new connection.
    EXPECT_EQ(stream.Write(request), 2);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Receive(2), request);

    // A stream closed on purpose does not come back by itself.
    stream.Close();
    EXPECT_EQ(stream.Write(request), -1);
    EXPECT_FALSE(peer.Accept(100));
}

TEST(ByteStreamTest, TheNamePicksTheBackend) {
    TcpPeer ipv4;
    TcpPeer ipv6(true);
    // Binding ::1 fails where there is no IPv6 loopback.
    if (!ipv6.IsListening()) {
        GTEST_SKIP() << "no IPv6 loopback";
    }
    const std::string v4 = "127.0.0.1:" + std::to_string(ipv4.Port());
    const std::string v6 = "[::1]:" + std::to_string(ipv6.Port());
    struct Case {
        std::string name;
        TcpPeer* peer;
        bool telnet;
    };
    const Case cases[] = {
        {"tcp://" + v4, &ipv4, false},
        {"tcp://" + v6, &ipv6, false},
        {"rfc2217://" + v4, &ipv4, true},
        {"rfc2217://" + v6, &ipv6, true},
    };
    for (const Case& c : cases) {
        // Only the rfc2217 backend reports the 19200 back, through BaudRate.
        ByteStreamOpen opened = OpenByteStream(c.name, 19200);
        ASSERT_TRUE(opened.stream) << c.name << ": " << opened.failure;
        // Each open connects at once, so the peer's accept must find that connection waiting.
        ASSERT_TRUE(c.peer->Accept()) << c.name;
        EXPECT_EQ(opened.stream->Name(), c.name);
        EXPECT_EQ(dynamic_cast<CRfc2217Stream*>(opened.stream.get()) != nullptr, c.telnet);
        if (c.telnet) {
            EXPECT_EQ(dynamic_cast<CRfc2217Stream&>(*opened.stream).BaudRate(), 19200u);
        }
    }
    // A malformed name fails while being parsed, with the expected form given in the message.
    const ByteStreamOpen bad = OpenByteStream("rfc2217://[::1:4000", 19200);
    EXPECT_FALSE(bad.stream);
    EXPECT_EQ(bad.failure,
              "the IPv6 address has no closing bracket (HOST:PORT, an IPv6 address in brackets)");
    const ByteStreamOpen serial = OpenByteStream("/dev/kestrova-no-such-port", 19200);
    EXPECT_FALSE(serial.stream);
    // A bare path opens a serial device, and its failure is the system's error text for the
    // missing file.
    EXPECT_EQ(serial.failure, "No such file or directory");
}

TEST(Rfc2217StreamTest, SetsTheLineUpAndCarriesEscapedDataBothWays) {
    TcpPeer peer;
    CRfc2217Stream stream("rfc2217://x", "127.0.0.1", peer.Port(), 57600);
    ASSERT_TRUE(stream.Open()) << stream.LinkFault();
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(stream.SetTimeouts(100, 100, 0));

    // The stream sends its option offers, then the line set-up for 57600, straight after
    // connecting.
    Bytes opening = CTelnetOptions().Offers();
    const Bytes setUp = LineSetUp(57600);
    opening.insert(opening.end(), setUp.begin(), setUp.end());
    EXPECT_EQ(peer.Receive(opening.size()), opening) << "sent without waiting for answers";

    // Commands around and inside the data, one cut in half between two sends.
    peer.Send({kIac, kDo, 44, 'a', kIac, kIac, kIac, kSb, 44, 101, 0, 0});
    SleepMs(20);
    peer.Send({0xE1, 0x00, kIac, kSe, kIac});
    SleepMs(20);
    peer.Send({kDo, 1, 'b'});
    SleepMs(20);
    EXPECT_EQ(stream.BytesAvailable(), 3) << "data bytes only";
    EXPECT_EQ(ReadAll(stream, 3), (Bytes{'a', 0xFF, 'b'}));
    EXPECT_EQ(peer.Receive(3), (Bytes{kIac, kWont, 1})) << "echo is refused; 44 was agreed";

    EXPECT_EQ(stream.Write(Bytes{0xFF, 0x01, 0xFF}), 3);
    // Each 0xFF written goes out doubled, so 3 bytes become 5 while Write reports 3.
    EXPECT_EQ(peer.Receive(5), (Bytes{0xFF, 0xFF, 0x01, 0xFF, 0xFF}));

    peer.Send({'x', 'y'});
    SleepMs(20);
    stream.Purge();
    EXPECT_EQ(stream.BytesAvailable(), 0);
    // Purge empties the data already received and also sends the server a sub-negotiation under
    // option 44.
    EXPECT_EQ(peer.Receive(7), (Bytes{kIac, kSb, 44, 12, 3, kIac, kSe}));
}

TEST(Rfc2217StreamTest, AWriteCutByItsTimeOutNeverLeavesHalfAnEscapedByte) {
    TcpPeer peer;
    CRfc2217Stream stream("rfc2217://x", "127.0.0.1", peer.Port(), 115200);
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(stream.SetTimeouts(100, 100, 0));
    const size_t openingSize = CTelnetOptions().Offers().size() + LineSetUp(115200).size();
    ASSERT_EQ(peer.Receive(openingSize).size(), openingSize);

    // More than the sockets hold while the peer reads nothing: the write stops at its time-out.
    // The plain first byte puts every doubled 0xFF at an odd place, where the kernel's chunks
    // end, so the cut falls inside a pair.
    Bytes erased(8u << 20, 0xFF);
    erased[0] = 0x01;
    const uint64_t start = TickCountMs();
    const int written = stream.Write(erased);
    EXPECT_LT(TickCountMs() - start, 2000u);
    ASSERT_GT(written, 0);
    ASSERT_LT(static_cast<size_t>(written), erased.size());

    // Every byte counted as written goes out whole, before the next write, and nothing more.
    std::thread writer([&] {
        SleepMs(50);
        stream.Write(Bytes{0x02});
    });
    size_t received = 0;
    size_t doubled = 0;
    Bytes last;
    // Reads chunks until 300 ms pass with nothing. The loop's step runs after each body, so last
    // ends as the final non-empty chunk.
    for (Bytes chunk; !(chunk = peer.Receive(1u << 20, 300)).empty(); last = chunk) {
        received += chunk.size();
        doubled += static_cast<size_t>(std::count(chunk.begin(), chunk.end(), 0xFF));
    }
    writer.join();
    // The total is the 0x01, two wire bytes for each of the written - 1 counted 0xFF bytes, and
    // the 0x02: written = 1001 gives 1 + 2000 + 1 = 2002, of which 2000 are 0xFF.
    EXPECT_EQ(received, 1 + 2 * (static_cast<size_t>(written) - 1) + 1);
    EXPECT_EQ(doubled, received - 2);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), 0x02);
}

TEST(Rfc2217StreamTest, AReconnectSetsTheLineUpAgain) {
    TcpPeer peer;
    CRfc2217Stream stream("rfc2217://x", "127.0.0.1", peer.Port(), 9600);
    ASSERT_TRUE(stream.Open());
    ASSERT_TRUE(peer.Accept());
    const size_t openingSize = CTelnetOptions().Offers().size() + LineSetUp(9600).size();
    ASSERT_EQ(peer.Receive(openingSize).size(), openingSize);
    // A sub-negotiation left half open by the old connection must not eat the new one's data.
    peer.Send({kIac, kSb, 44});
    SleepMs(20);
    peer.Hang();
    stream.WaitForInput(200);
    // After the wait the peer's close has been seen, and the stream reports failure.
    EXPECT_EQ(stream.BytesAvailable(), -1);

    // The write reconnects, and the new connection gets the offers and line set-up again before
    // the data byte.
    EXPECT_EQ(stream.Write(Bytes{0x55}), 1);
    ASSERT_TRUE(peer.Accept());
    Bytes expected = CTelnetOptions().Offers();
    const Bytes setUp = LineSetUp(9600);
    expected.insert(expected.end(), setUp.begin(), setUp.end());
    expected.push_back(0x55);
    EXPECT_EQ(peer.Receive(expected.size()), expected);
    peer.Send({'o', 'k'});
    stream.WaitForInput(500);
    SleepMs(10);
    // 'o' and 'k' come back as data, so the half-open sub-negotiation was dropped along with the
    // old connection.
    EXPECT_EQ(ReadAll(stream, 2), (Bytes{'o', 'k'}));
}

} // namespace
} // namespace kestrova
