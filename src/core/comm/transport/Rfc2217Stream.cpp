/*
 * Adds Telnet COM port control on top of CTcpStream's hooks. StartSession sends the option offers
 * and the line set-up in one write. Decode strips Telnet commands from received bytes and answers
 * option requests at once. Encode escapes data, and WireLength tells the base class that a 0xFF
 * data byte takes two wire bytes.
 */
#include "comm/transport/Rfc2217Stream.h"

namespace kestrova {

CRfc2217Stream::CRfc2217Stream(std::string_view portName, std::string host, uint16_t port,
                               uint32_t baudRate)
    : CTcpStream(portName, std::move(host), port), m_baudRate(baudRate) {}

CRfc2217Stream::~CRfc2217Stream() {
    Close();
}

bool CRfc2217Stream::StartSession() {
    // Write can reconnect after a drop, which starts a new session, so decoder and option state
    // from the old connection must not carry over.
    m_decoder.Reset();
    m_options.Reset();
    std::vector<uint8_t> wire = m_options.Offers();
    const std::vector<uint8_t> setUp = telnet::LineSetUp(m_baudRate);
    wire.insert(wire.end(), setUp.begin(), setUp.end());
    return SendWire(wire);
}

void CRfc2217Stream::Decode(std::span<const uint8_t> wire, std::vector<uint8_t>& data) {
    telnet::TelnetInput input;
    m_decoder.Feed(wire, input);
    data.insert(data.end(), input.data.begin(), input.data.end());
    std::vector<uint8_t> answers;
    for (const telnet::OptionRequest& request : input.requests) {
        const std::vector<uint8_t> answer = m_options.Answer(request);
        answers.insert(answers.end(), answer.begin(), answer.end());
    }
    if (!answers.empty()) {
        // A failed send can drop the connection. Pull notices this through IsOpen after Decode
        // returns.
        SendWire(answers);
    }
}

void CRfc2217Stream::Encode(std::span<const uint8_t> data, std::vector<uint8_t>& wire) {
    telnet::AppendEscaped(data, wire);
}

size_t CRfc2217Stream::WireLength(uint8_t byte) const {
    return byte == telnet::kIac ? 2 : 1;
}

void CRfc2217Stream::OnPurge() {
    const uint8_t both = telnet::comport::kPurgeBoth;
    SendWire(telnet::ComPortCommand(telnet::comport::kPurgeData, std::span(&both, 1)));
}

} // namespace kestrova
