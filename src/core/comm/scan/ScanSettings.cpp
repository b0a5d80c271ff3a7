/*
 * Maps the scan settings' rate indices to CAN bit rates and serial baud rates through two fixed
 * tables, and maps a baud rate back to its table index.
 */
#include "comm/scan/ScanSettings.h"

#include <array>
#include <cstddef>

namespace kestrova {
namespace {

constexpr std::array<int32_t, 8> kCanBitrates = {1000000, 800000, 500000, 250000,
                                                 125000,  50000,  25000,  10000};
constexpr std::array<int32_t, 8> kBaudRates = {9600,   19200,  38400,  57600,
                                               115200, 230400, 460800, 921600};
constexpr int32_t kFallbackBaud = 115200;

} // namespace

int32_t CanBitrateForIndex(int index) {
    if (index < 0 || index >= static_cast<int>(kCanBitrates.size())) {
        return kCanBitrates[0];
    }
    return kCanBitrates[static_cast<size_t>(index)];
}

// Index 2 gives {38400}. Index 8 or more gives all eight rates from 921600 down to 9600. Index -1
// gives {115200}.
std::vector<int32_t> BaudRatesToTry(int index) {
    if (index < 0) {
        return {kFallbackBaud};
    }
    if (index < static_cast<int>(kBaudRates.size())) {
        return {kBaudRates[static_cast<size_t>(index)]};
    }
    // A controller that answers at a high rate is found before the slow rates are waited out.
    return {kBaudRates.rbegin(), kBaudRates.rend()};
}

// BaudRateIndex(115200) is 4. A rate not in the table, such as 300, gives -1, which BaudRatesToTry
// turns into 115200.
int BaudRateIndex(int32_t baudRate) {
    for (size_t i = 0; i < kBaudRates.size(); ++i) {
        if (kBaudRates[i] == baudRate) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace kestrova
