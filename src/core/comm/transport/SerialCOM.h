// A byte-stream transport over a serial device or pseudo-terminal (termios).
#pragma once

#include "KOVA/CommInterface.h"
#include "comm/transport/PortHolders.h"
#include "comm/transport/PortLock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace kestrova {

// True for the line speeds termios can set; other rates make Open fail.
bool IsSupportedBaudRate(uint32_t baudRate);

class CSerialCOM : public CCommInterface {
public:
    // Constructed closed with raw 8N1 framing; the creator then calls Open.
    CSerialCOM(std::string_view devicePath, uint32_t baudRate);
    ~CSerialCOM() override;

    // Exclusive, raw, no flow control, DTR and RTS dropped. A path that is not a terminal, a port
    // held by another program or an unsupported baud rate fails and leaves the port closed. A port
    // another program holds (its UUCP lock, or its open descriptor) is not even opened, so its
    // line, its buffers and its modem lines stay as that program set them. While open, the port
    // carries our own UUCP lock.
    bool Open() override;
    // True also when the port was already closed.
    bool Close() override;
    // Waits for up to n bytes within the read time-outs, without blocking past them.
    int Read(std::span<uint8_t> buffer) override;
    // Waits for room within the write time-out; a write time-out of 0 waits until all is sent.
    int Write(std::span<const uint8_t> data) override;
    void Purge() override;
    // readMs: longest wait of one Read in total (0: return what is already there, never block).
    // writeMs: longest wait of one Write in total (0: until everything is written).
    // intervalMs: once a byte has arrived, the longest gap before Read returns (0: unused).
    bool SetTimeouts(int readMs, int writeMs, int intervalMs) override;
    int BytesAvailable() override;
    void WaitForInput(int maxMs) override;
    // Why the last call failed: "the device was disconnected", or the system's words.
    std::string LinkFault() const override;

    uint32_t BaudRate() const { return m_baudRate; }
    // errno of the last failed system call since Open began (0: none), for messages that say why
    // an open failed.
    int LastErrno() const { return m_lastErrno; }
    // Who held the port when the last Open failed for that reason.
    const std::optional<PortHolder>& Holder() const { return m_holder; }

private:
    bool ConfigureLine();
    bool WaitFor(short events, int maxMs);
    bool HasHungUp() const;
    void ReleasePort();

    uint32_t m_baudRate;
    uint8_t m_dataBits = 8;
    uint8_t m_stopBits = 0; // one stop bit
    uint8_t m_parity = 0;   // none
    int m_readTotalMs = 0;
    int m_readIntervalMs = 0;
    int m_writeTotalMs = 0;
    int m_lastErrno = 0;
    // The terminal settings found at open, restored at close.
    struct SavedLine;
    std::unique_ptr<SavedLine> m_savedLine;
    PortLock m_lock;
    std::optional<PortHolder> m_holder;
};

} // namespace kestrova
