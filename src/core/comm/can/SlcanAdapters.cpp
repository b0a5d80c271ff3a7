/*
 * Looks up serial-line CAN adapters in a fixed table of three vendor and product id pairs. The
 * returned pointer refers to the static table, so it stays valid for the whole program.
 */
#include "comm/can/SlcanAdapters.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<KnownSlcanAdapter, 3> kKnown = {{
    {0x16D0, 0x117E, "CANable (slcan firmware)"},
    {0x04D8, 0x000A, "USBtin"},
    {0x0403, 0xFFA8, "LAWICEL CANUSB"},
}};

} // namespace

std::span<const KnownSlcanAdapter> KnownSlcanAdapters() {
    return kKnown;
}

const KnownSlcanAdapter* FindKnownSlcanAdapter(int vendorId, int productId) {
    for (const KnownSlcanAdapter& adapter : kKnown) {
        if (adapter.vendorId == vendorId && adapter.productId == productId) {
            return &adapter;
        }
    }
    return nullptr;
}

} // namespace kestrova
