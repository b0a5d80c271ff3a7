// One line that says what the scan is trying right now, for a progress window.
#pragma once

#include "comm/scan/ScanDevices.h"

#include <string>
#include <string_view>

namespace kestrova {

// "ttyUSB0 at 115200 baud, device ID 1", "USB-CAN adapter on ttyUSB1" while the adapter is being
// brought up, "USB-CAN adapter on ttyUSB1, device ID 3" while ids are asked behind it.
std::string ScanStepText(const ScanStep& step);

// What a stage tries a link as: "USB-CAN adapter", "serial-line CAN adapter", "CAN interface";
// empty for a serial port.
std::string_view ScanStageKind(ScanStep::Stage stage);

} // namespace kestrova
