// The program's side of the USB-CAN adapter: 18-byte frames over an FTDI device or a serial port,
// carrying single CAN messages, configuration commands and the status query.
#pragma once

#include "KOVA/CommInterface.h"
#include "comm/can/CanChannel.h"
#include "comm/can_adapter/AdapterFrame.h"
#include "platform/FtdiAccess.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace kestrova {

enum class AdapterLinkKind { Ftdi, SerialPort };

constexpr int kAdapterReceiveTimeoutMs = 33;
constexpr int kAdapterSerialBaud = 921600;
constexpr int kAdapterStartupTries = 10;

class CCan2Usb final : public CCanChannel {
public:
    // Takes over a link that its creator has tried to open. On an open link: time-outs, (serial
    // only) the wake-up line, purge, then the start-up commands. A closed link is kept as it is,
    // and every exchange fails at once.
    CCan2Usb(std::unique_ptr<CCommInterface> link, AdapterLinkKind kind);
    // On the FTDI device with this serial number.
    CCan2Usb(std::shared_ptr<FtdiAccess> ftdi, std::string_view serialNumber);
    // On the serial port at this path, at 921600 baud.
    explicit CCan2Usb(std::string_view serialPath);
    ~CCan2Usb() override;

    bool SendCanMessage(const CanMessage& message) override;
    // A start byte begins a frame; a wrong end byte or another kind of frame is a bad frame.
    CanReceive TryReceiveCanMessage(CanMessage& message) override;
    // The set-up commands of ConfigureCanSide; the adapter is left running either way.
    CanSetUp SetUpBitRate(int32_t bitRate) override;
    // True when the adapter acknowledged this code.
    bool SendCommand(uint8_t code, uint32_t argument);
    // The adapter's status value, when it answered.
    std::optional<uint32_t> QueryStatus();

    // Up to 18 bytes of one frame, skipping what comes before its start byte: the count received
    // (18 for a whole frame, less when the time-out passed first), or -1 when the link failed.
    int ReceiveAdapterFrame(AdapterFrameBytes& frame, int timeoutMs);

    void PurgeLink() override { m_link->Purge(); }
    void DropWaitingInput() override { kestrova::DropWaitingInput(*m_link); }
    bool IsLinkOpen() const override { return m_link->IsOpen(); }
    std::string LinkFault() const override { return m_link->LinkFault(); }
    CCommInterface& Link() { return *m_link; }

private:
    void StartUp();
    bool WriteFrame(const AdapterFrameBytes& frame);
    // Sends a command or query and checks the answer; its value on success.
    std::optional<uint32_t> Request(uint8_t kind, uint8_t code, uint32_t argument);

    std::unique_ptr<CCommInterface> m_link;
    int m_receiveTimeoutMs = kAdapterReceiveTimeoutMs;
};

} // namespace kestrova
