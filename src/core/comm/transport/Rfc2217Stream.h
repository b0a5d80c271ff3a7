// A byte-stream transport to a serial server that speaks Telnet COM port control
// (rfc2217://HOST:PORT): the server's line is set to our baud rate and 8N1 without flow
// control, and data bytes 0xFF travel doubled.
#pragma once

#include "comm/transport/TcpStream.h"
#include "comm/transport/TelnetCodec.h"

namespace kestrova {

class CRfc2217Stream : public CTcpStream {
public:
    CRfc2217Stream(std::string_view portName, std::string host, uint16_t port, uint32_t baudRate);
    ~CRfc2217Stream() override;

    uint32_t BaudRate() const { return m_baudRate; }

protected:
    // Offers the options and sets the line up; answers are taken as they come, never awaited,
    // since servers in front of a pseudo-terminal leave some unanswered.
    bool StartSession() override;
    void Decode(std::span<const uint8_t> wire, std::vector<uint8_t>& data) override;
    void Encode(std::span<const uint8_t> data, std::vector<uint8_t>& wire) override;
    size_t WireLength(uint8_t byte) const override;
    // Asks the server to drop what its line holds as well.
    void OnPurge() override;

private:
    uint32_t m_baudRate;
    telnet::CTelnetDecoder m_decoder;
    telnet::CTelnetOptions m_options;
};

} // namespace kestrova
