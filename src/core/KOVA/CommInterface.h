// The byte-stream transport under every controller connection and USB-CAN adapter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

class CCommInterface {
public:
    CCommInterface() = default;
    explicit CCommInterface(std::string_view name) { SetName(name); }
    CCommInterface(const CCommInterface&) = delete;
    CCommInterface& operator=(const CCommInterface&) = delete;
    // Implementations close the link in their own destructor.
    virtual ~CCommInterface() = default;

    // True when the link is open afterwards.
    virtual bool Open() = 0;
    // True when the call closed the link; the result on a closed link is the implementation's.
    virtual bool Close() = 0;
    // Bytes transferred, or -1 when closed or on failure.
    virtual int Read(std::span<uint8_t> buffer) = 0;
    virtual int Write(std::span<const uint8_t> data) = 0;
    // Drops everything pending in both directions; nothing on a closed link.
    virtual void Purge() = 0;
    // extra: read interval time-out (serial) or latency timer (FTDI), in ms.
    virtual bool SetTimeouts(int readMs, int writeMs, int extra) = 0;
    // Received bytes waiting, or -1 when closed or on failure.
    virtual int BytesAvailable() = 0;

    // Waits until input may be waiting or maxMs has passed. Receive loops call this instead of
    // sleeping a fixed millisecond, so an answer is taken the moment it arrives.
    virtual void WaitForInput(int maxMs);

    // Why the link broke, when the transport knows more than a failed call can say ("the server
    // closed the connection"); empty otherwise.
    virtual std::string LinkFault() const { return {}; }

    bool IsOpen() const { return m_handle != -1; }
    const std::string& Name() const { return m_name; }
    int Handle() const { return m_handle; }

protected:
    // Kept whole: a device path longer than the old 32-character buffer must still open.
    void SetName(std::string_view name) { m_name = std::string(name); }

    std::string m_name;
    int m_handle = -1;
};

// Reads and drops the input that has arrived so far, and only that, so a line that keeps talking
// cannot hold the caller: an answer that came after its exchange gave up must not be taken for
// the answer to the next request. Unlike Purge it leaves the output alone.
void DropWaitingInput(CCommInterface& link);

} // namespace kestrova
