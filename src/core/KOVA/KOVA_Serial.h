// A controller on a byte-stream transport, spoken to in 13-byte frames.
#pragma once

#include "KOVA/CommInterface.h"
#include "KOVA/KOVA_Interface.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

class CKOVA_Serial : public CKOVA_Interface {
public:
    // The transport is shared by every controller found on the same port and outlives them.
    CKOVA_Serial(CCommInterface& transport, std::string_view portName, int32_t deviceId,
                 int32_t responseTimeoutMs);

    // Collects one answer frame into `buffer`: the number of bytes kept (a complete frame, or
    // what arrived before the time-out), or -1 when the link failed. Bytes before a start byte
    // are dropped. The time-out only ends the wait while nothing is arriving, so a frame that
    // keeps trickling in is read to its end.
    int ReceiveFrame(std::span<uint8_t> buffer, int timeoutMs);

    CCommInterface& Transport() { return m_transport; }
    std::string LinkFault() const override { return m_transport.LinkFault(); }

protected:
    bool Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) override;
    void DropLateAnswers(int forMs) override;

private:
    bool Fail(ExchangeFailure failure, bool purge);

    CCommInterface& m_transport;
};

} // namespace kestrova
