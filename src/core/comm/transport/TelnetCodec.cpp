/*
 * Implements the Telnet byte rules declared in the header. Outgoing data and COM-PORT-OPTION
 * values get every IAC doubled. The decoder is a byte-at-a-time state machine whose state
 * (m_state, m_verb, m_sub) lasts between Feed calls, so a command split across reads is finished
 * later. CTelnetOptions keeps one flag per option for each end. Offers sets those flags for what
 * it proposes, so the server's matching replies find nothing to change, and Answer replies only
 * when a request changes a flag.
 */
#include "comm/transport/TelnetCodec.h"

namespace kestrova::telnet {
namespace {

// Options we turn on at our end in answer to a DO; a DO for any other option gets WONT.
bool WeOffer(uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

// Options the server may turn on at its end; a WILL for anything else, COM-PORT-OPTION included,
// gets DONT.
bool WeAccept(uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead;
}

std::vector<uint8_t> Command(uint8_t verb, uint8_t option) {
    return {kIac, verb, option};
}

} // namespace

// Example: data 41 FF 42 appends 41 FF FF 42, which the decoder's Data and Command states turn
// back into 41 FF 42.
void AppendEscaped(std::span<const uint8_t> data, std::vector<uint8_t>& wire) {
    for (const uint8_t byte : data) {
        wire.push_back(byte);
        if (byte == kIac) {
            wire.push_back(kIac);
        }
    }
}

// Example: code 2 with the value byte 8 gives FF FA 2C 02 08 FF F0.
std::vector<uint8_t> ComPortCommand(uint8_t code, std::span<const uint8_t> value) {
    std::vector<uint8_t> wire = {kIac, kSb, kOptionComPort, code};
    AppendEscaped(value, wire);
    wire.push_back(kIac);
    wire.push_back(kSe);
    return wire;
}

std::vector<uint8_t> SetBaudRateCommand(uint32_t baudRate) {
    // Big-endian: 9600 (0x2580) becomes 00 00 25 80.
    const uint8_t value[] = {static_cast<uint8_t>(baudRate >> 24),
                             static_cast<uint8_t>(baudRate >> 16),
                             static_cast<uint8_t>(baudRate >> 8), static_cast<uint8_t>(baudRate)};
    return ComPortCommand(comport::kSetBaudRate, value);
}

// Five sub-negotiations back to back, baud rate first; each setting is a one-byte value wrapped by
// ComPortCommand.
std::vector<uint8_t> LineSetUp(uint32_t baudRate) {
    std::vector<uint8_t> wire = SetBaudRateCommand(baudRate);
    const uint8_t settings[][2] = {{comport::kSetDataSize, 8},
                                   {comport::kSetParity, comport::kParityNone},
                                   {comport::kSetStopSize, comport::kOneStopBit},
                                   {comport::kSetControl, comport::kNoFlowControl}};
    for (const auto& [code, value] : settings) {
        // A span over the single value byte of this pair.
        const std::vector<uint8_t> command = ComPortCommand(code, std::span(&value, 1));
        wire.insert(wire.end(), command.begin(), command.end());
    }
    return wire;
}

void CTelnetDecoder::Reset() {
    m_state = State::Data;
    m_sub.clear();
}

// Entered with the byte after an IAC. A second IAC is a data byte, the four negotiation verbs wait
// for their option byte, and SB starts a fresh sub-negotiation.
void CTelnetDecoder::AfterIac(uint8_t byte, TelnetInput& into) {
    switch (byte) {
    case kIac:
        into.data.push_back(kIac);
        m_state = State::Data;
        break;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
        m_verb = byte;
        m_state = State::Option;
        break;
    case kSb:
        m_sub.clear();
        m_state = State::Sub;
        break;
    default:
        // NOP, GA, a stray SE and the like carry nothing for a byte stream.
        m_state = State::Data;
        break;
    }
}

// Feed only appends to into and never clears it, so one TelnetInput can gather several Feeds.
void CTelnetDecoder::Feed(std::span<const uint8_t> wire, TelnetInput& into) {
    for (const uint8_t byte : wire) {
        switch (m_state) {
        case State::Data:
            if (byte == kIac) {
                m_state = State::Command;
            } else {
                into.data.push_back(byte);
            }
            break;
        case State::Command:
            AfterIac(byte, into);
            break;
        case State::Option:
            // The byte after the verb is taken as the option whatever its value, so IAC DO IAC is
            // a request for option 255.
            into.requests.push_back({m_verb, byte});
            m_state = State::Data;
            break;
        case State::Sub:
            // Inside a sub-negotiation only IAC is special; every other byte, a bare SE included,
            // belongs to it.
            if (byte == kIac) {
                m_state = State::SubCommand;
            } else {
                m_sub.push_back(byte);
            }
            break;
        case State::SubCommand:
            if (byte == kIac) {
                m_sub.push_back(kIac);
                m_state = State::Sub;
                break;
            }
            // SE ends it; any other command ends it too, and is then taken as a command.
            into.subnegotiations.push_back(std::move(m_sub));
            // Cleared after the move so the next sub-negotiation starts empty whatever the
            // moved-from vector holds.
            m_sub.clear();
            if (byte == kSe) {
                m_state = State::Data;
            } else {
                AfterIac(byte, into);
            }
            break;
        }
    }
}

// Marks each offered option as on before any reply arrives, so the server's WILL or DO answers to
// them match the state and Answer sends nothing back.
std::vector<uint8_t> CTelnetOptions::Offers() {
    std::vector<uint8_t> wire;
    const auto add = [&wire](uint8_t verb, uint8_t option) {
        const std::vector<uint8_t> command = Command(verb, option);
        wire.insert(wire.end(), command.begin(), command.end());
    };
    add(kWill, kOptionComPort);
    m_local[kOptionComPort] = true;
    for (const uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
        add(kDo, option);
        add(kWill, option);
        m_remote[option] = true;
        m_local[option] = true;
    }
    return wire;
}

// Replies only on a change. DO for an option already on, or DONT for one already off, returns
// nothing. A DO for an option outside WeOffer, or a WILL outside WeAccept, is refused every time
// it arrives.
std::vector<uint8_t> CTelnetOptions::Answer(const OptionRequest& request) {
    const uint8_t option = request.option;
    switch (request.verb) {
    case kDo:
        if (!WeOffer(option)) {
            return Command(kWont, option);
        }
        if (!m_local[option]) {
            m_local[option] = true;
            return Command(kWill, option);
        }
        break;
    case kDont:
        if (m_local[option]) {
            m_local[option] = false;
            return Command(kWont, option);
        }
        break;
    case kWill:
        if (!WeAccept(option)) {
            return Command(kDont, option);
        }
        if (!m_remote[option]) {
            m_remote[option] = true;
            return Command(kDo, option);
        }
        break;
    case kWont:
        if (m_remote[option]) {
            m_remote[option] = false;
            return Command(kDont, option);
        }
        break;
    default:
        break;
    }
    return {};
}

// Needed before a new connection: flags left on from the last one would make Answer stay silent on
// the new server's first requests.
void CTelnetOptions::Reset() {
    m_local.fill(false);
    m_remote.fill(false);
}

} // namespace kestrova::telnet
