// What the controllers on a CAN bus answer to one message, whatever carries it to the bus (the
// maker's adapter or a serial-line CAN adapter).
#pragma once

#include "ControllerBus.h"
#include "comm/can_adapter/AdapterFrame.h"

#include <optional>

namespace kestrova::sim {

// The answer of the controller at the message's id, when one listens at this bit rate and
// answers; a write without its value bytes is refused rather than read as zeros.
std::optional<CanMessage> AnswerCanMessage(ControllerBus& bus, const CanMessage& message,
                                           int bitrateKbit);

} // namespace kestrova::sim
