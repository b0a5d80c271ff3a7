// Finds 18-byte adapter frames in a received byte stream, resynchronising on the start byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrova::sim {

struct AdapterScan {
    enum Kind { NeedMore, Skip, Frame } kind;
    size_t count; // bytes to drop (Skip) or the frame's length (Frame)
};

// A frame is whole with its start byte, end byte and checksum right; anything else is skipped.
AdapterScan ScanAdapterStream(std::span<const uint8_t> buffer);

} // namespace kestrova::sim
