// A controller on a CAN bus, reached through a CAN channel: one CAN message each way.
#pragma once

#include "KOVA/KOVA_Interface.h"

namespace kestrova {

class CCanChannel;

class CKOVA_CAN final : public CKOVA_Interface {
public:
    // The channel is shared by every controller on its bus and outlives the connection.
    CKOVA_CAN(CCanChannel& adapter, std::string_view portName, int32_t deviceId,
              int32_t responseTimeoutMs);

    // What the channel says of its last failure.
    std::string LinkFault() const override;

protected:
    // Waits the channel's own receive time-out, not the response time-out. An id above the
    // standard range is never sent.
    bool Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) override;
    void DropLateAnswers(int forMs) override;

private:
    CCanChannel& m_adapter;
};

} // namespace kestrova
