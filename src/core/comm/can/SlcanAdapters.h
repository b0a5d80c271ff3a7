// USB serial ports that are known serial-line CAN adapters by their vendor and product ids.
// Only these (and the `slcan:` entries of the settings) are tried as such by the scan: writing
// slcan commands to every port would cost every other port its time.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

struct KnownSlcanAdapter {
    uint16_t vendorId;
    uint16_t productId;
    std::string_view name;
};

std::span<const KnownSlcanAdapter> KnownSlcanAdapters();

// The table's entry for these ids; none for other devices (and for ports without USB ids).
const KnownSlcanAdapter* FindKnownSlcanAdapter(int vendorId, int productId);

} // namespace kestrova
