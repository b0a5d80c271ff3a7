// The Telnet layer of an RFC 2217 (COM port control) link, as pure byte work: escaping data,
// splitting what arrives into data and commands, answering option requests and building the
// COM-PORT-OPTION sub-negotiations. No sockets here, so every rule is testable on its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrova::telnet {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptionBinary = 0;
constexpr uint8_t kOptionSuppressGoAhead = 3;
constexpr uint8_t kOptionComPort = 44;

// COM-PORT-OPTION codes a client sends; a server answers with the code + 100.
namespace comport {
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kServerOffset = 100;

constexpr uint8_t kParityNone = 1;
constexpr uint8_t kOneStopBit = 1;
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kPurgeBoth = 3;
} // namespace comport

// Appends the data with every 0xFF doubled, as the stream carries it.
void AppendEscaped(std::span<const uint8_t> data, std::vector<uint8_t>& wire);

// IAC SB COM-PORT-OPTION code value... IAC SE; a 0xFF in the value is doubled as well.
std::vector<uint8_t> ComPortCommand(uint8_t code, std::span<const uint8_t> value);

// SET-BAUDRATE with the rate in network byte order.
std::vector<uint8_t> SetBaudRateCommand(uint32_t baudRate);

// The line set-up sent right after connecting: baud rate, 8 data bits, no parity, one stop bit,
// no flow control. Nothing in it waits for an answer.
std::vector<uint8_t> LineSetUp(uint32_t baudRate);

// A WILL, WONT, DO or DONT from the server, with its option.
struct OptionRequest {
    uint8_t verb = 0;
    uint8_t option = 0;
    bool operator==(const OptionRequest&) const = default;
};

// What one piece of the stream held, in arrival order within each kind.
struct TelnetInput {
    std::vector<uint8_t> data;
    std::vector<OptionRequest> requests;
    // Sub-negotiations without IAC SB and IAC SE: option, then its bytes (unescaped).
    std::vector<std::vector<uint8_t>> subnegotiations;
};

// Splits the received stream. A command cut by a read boundary is finished by the next Feed.
class CTelnetDecoder {
public:
    void Feed(std::span<const uint8_t> wire, TelnetInput& into);
    // Forgets a half-received command, for a new connection.
    void Reset();

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    void AfterIac(uint8_t byte, TelnetInput& into);

    State m_state = State::Data;
    uint8_t m_verb = 0;
    std::vector<uint8_t> m_sub;
};

// Which options are on at each end, and the answers that keep both ends agreed. We offer and
// accept BINARY and SUPPRESS-GO-AHEAD both ways and COM-PORT-OPTION on our side; everything
// else is refused. A request that matches the state already is not answered, so two ends
// cannot keep answering each other.
class CTelnetOptions {
public:
    // The opening offers: WILL COM-PORT-OPTION, DO/WILL BINARY, DO/WILL SUPPRESS-GO-AHEAD.
    std::vector<uint8_t> Offers();
    // The reply to one request from the server (three bytes), or nothing.
    std::vector<uint8_t> Answer(const OptionRequest& request);
    // Forgets every agreement, for a new connection.
    void Reset();

    bool LocalOn(uint8_t option) const { return m_local[option]; }
    bool RemoteOn(uint8_t option) const { return m_remote[option]; }

private:
    std::array<bool, 256> m_local{};  // we WILL
    std::array<bool, 256> m_remote{}; // the server WILL
};

} // namespace kestrova::telnet
