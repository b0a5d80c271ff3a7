// The settings a scan runs with, and the rate tables they index.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrova {

struct ScanSettings {
    int scanBegin = 1; // first device id asked on each link
    int scanEnd = 2;   // last, inclusive; below scanBegin asks none
    int canBitrate = 0;
    int comBaudrate = 8;
    int trTimeout = 30;
};

// CAN bit rate in bit/s; an index outside the table gives 1 Mbit/s.
int32_t CanBitrateForIndex(int index);
// The baud rates to try on a serial port, in order: one rate for a table index (115200 for a
// negative one), every rate from the fastest down for 8 and above.
std::vector<int32_t> BaudRatesToTry(int index);
// The table index of a baud rate, or -1 when the table does not hold it.
int BaudRateIndex(int32_t baudRate);

} // namespace kestrova
