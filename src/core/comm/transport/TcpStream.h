// A byte-stream transport over a TCP connection to a serial server (tcp://HOST:PORT): the bytes
// go through unchanged. It only ever connects; it never listens.
#pragma once

#include "KOVA/CommInterface.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class CTcpStream : public CCommInterface {
public:
    // Longest wait for the name lookup and the connection together.
    static constexpr int kConnectTimeoutMs = 2000;

    // Constructed closed; the creator then calls Open.
    CTcpStream(std::string_view portName, std::string host, uint16_t port);
    ~CTcpStream() override;

    // Connects within kConnectTimeoutMs; LinkFault says why not.
    bool Open() override;
    bool Close() override;
    // The same time-outs as a serial line. A connection the server closed reads what it sent
    // before, then fails; the next Write connects again.
    int Read(std::span<uint8_t> buffer) override;
    int Write(std::span<const uint8_t> data) override;
    void Purge() override;
    bool SetTimeouts(int readMs, int writeMs, int intervalMs) override;
    int BytesAvailable() override;
    void WaitForInput(int maxMs) override;

    // Why the last connection failed or ended, in a few words.
    std::string LinkFault() const override { return m_failure; }

protected:
    // Called on each new connection before any data; false drops it.
    virtual bool StartSession() { return true; }
    // Turns received bytes into data; the default keeps them as they are.
    virtual void Decode(std::span<const uint8_t> wire, std::vector<uint8_t>& data);
    // Turns data into bytes to send; the default sends them as they are.
    virtual void Encode(std::span<const uint8_t> data, std::vector<uint8_t>& wire);
    // How many bytes one data byte takes on the wire.
    virtual size_t WireLength(uint8_t byte) const;
    // Called by Purge after the local input is dropped.
    virtual void OnPurge() {}

    // Sends bytes as they are (after what a cut Write left), within the write time-out; false
    // when not all went.
    bool SendWire(std::span<const uint8_t> wire);

private:
    bool Connect();
    // Takes whatever the socket holds now, without waiting; false when the connection ended.
    bool Pull();
    bool WaitReadable(int maxMs);
    void Drop(std::string reason);
    size_t SendUntil(std::span<const uint8_t> wire, uint64_t deadlineMs, bool bounded);
    // Sends the rest of a data byte a time-out cut; false while some of it is still waiting.
    bool FlushUnsent(uint64_t deadlineMs, bool bounded);
    size_t TakeInput(std::span<uint8_t> buffer);

    std::string m_host;
    uint16_t m_port;
    std::vector<uint8_t> m_input;
    size_t m_inputStart = 0;
    std::vector<uint8_t> m_unsent;
    int m_readTotalMs = 0;
    int m_readIntervalMs = 0;
    int m_writeTotalMs = 0;
    // Set when the server ended a connection we had; the next Write connects again.
    bool m_dropped = false;
    std::string m_failure;
};

} // namespace kestrova
