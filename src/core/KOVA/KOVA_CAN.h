// A controller on a CAN bus, reached through a USB-CAN adapter: one CAN message each way.
#pragma once

#include "KOVA/KOVA_Interface.h"

namespace kestrova {

class CCan2Usb;

class CKOVA_CAN final : public CKOVA_Interface {
public:
    // The adapter is shared by every controller behind it and outlives the connection.
    CKOVA_CAN(CCan2Usb& adapter, std::string_view portName, int32_t deviceId,
              int32_t responseTimeoutMs);

protected:
    // Waits the adapter's own receive time-out, not the response time-out.
    bool Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) override;
    void DropLateAnswers(int forMs) override;

private:
    CCan2Usb& m_adapter;
};

} // namespace kestrova
