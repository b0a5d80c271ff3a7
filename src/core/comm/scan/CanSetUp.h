// Brings the CAN side of a USB-CAN adapter up at a bit rate, as the scan and the command line do
// before asking controllers behind it.
#pragma once

#include <cstdint>

namespace kestrova {

class CCan2Usb;

// Bit rate (code 3, in kbit/s), then codes 1 and 2; when all three were taken, codes 9 and 10
// with a pause after each; in every case the run command (5, 1) last. True when the set-up was
// acknowledged; the adapter is left running either way.
bool ConfigureCanSide(CCan2Usb& adapter, int32_t bitRate);

} // namespace kestrova
