// A USB-CAN adapter: takes 18-byte frames from the host, acknowledges its configuration
// commands and status query, refuses what it does not know, and carries CAN messages to and
// from the controllers on its bus.
//
// Commands (kind 0x88), each acknowledged with kind 0x81, the code and the argument:
//   1 reset the CAN controller, 2 open the acceptance filter, 9 clear the buffers,
//   10 enable reception, 3 bit rate in kbit/s (1000 800 500 250 125 50 25 10, else refused),
//   5 mode: 0 configuration (bus off), 1 operation (bus on).
// Query (kind 0x80) code 20: bit 0 bus on, bits 16-31 the bit rate in kbit/s.
// Anything else gets kind 0x10 with the code. A freshly powered adapter is on the bus at
// 1000 kbit/s; a controller hears it only at its own _can_br.
#pragma once

#include "ControllerBus.h"
#include "comm/can_adapter/AdapterFrame.h"

#include <optional>
#include <span>

namespace kestrova::sim {

class AdapterEmulator {
public:
    explicit AdapterEmulator(ControllerBus& bus) : m_bus(bus) {}

    // One intact frame from the host; the frame to send back, if any.
    std::optional<AdapterFrameBytes> HandleFrame(std::span<const uint8_t, kAdapterFrameSize> frame);

    bool BusOn() const { return m_busOn; }
    int BitrateKbit() const { return m_bitrateKbit; }

private:
    std::optional<AdapterFrameBytes> HandleCommand(uint8_t code, uint32_t argument);
    std::optional<AdapterFrameBytes> HandleCanMessage(const CanMessage& message);

    ControllerBus& m_bus;
    bool m_busOn = true;
    int m_bitrateKbit = 1000;
};

} // namespace kestrova::sim
