// Sends a firmware image to the controller's boot loader over a serial port of its own.
#pragma once

#include "firmware/DownloadPage.h"
#include "firmware/YmodemSender.h"

#include <cstdint>
#include <string_view>

namespace kestrova {

// The boot loader's wait for one answer byte when the caller gives 0.
constexpr uint32_t kDefaultDownloadTimeoutMs = 3000;

// Checks and reads the file, opens `portName` at `speed` (8N1, no flow control), waits for the
// boot loader and sends the file. Failures before the port is open go to page.ShowError, the
// rest to the status line. The port is always closed on return. `fileName` is also the name the
// boot loader is told (its last component when the whole does not fit the header).
bool DownloadFirmware(DownloadPage& page, std::string_view fileName, std::string_view portName,
                      uint32_t speed, uint32_t timeoutMs, const DownloadTiming& timing = {});

} // namespace kestrova
