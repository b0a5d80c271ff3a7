// Firmware images come from disk and may hold anything; the block parser must stay inside them.
#include "firmware/FirmwareInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kestrova::FirmwareInfo info = kestrova::ParseFirmwareInfo(std::span(data, size));
    if (!info.valid && (info.productId != 0 || info.softwareVersion != 0.0)) {
        __builtin_trap();
    }
    return 0;
}
