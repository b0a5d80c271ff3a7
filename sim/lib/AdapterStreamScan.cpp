/*
 * Classifies the head of the buffer as one of three cases: too short to judge, bytes to drop
 * before the next start byte, or one checked frame.
 */
#include "AdapterStreamScan.h"

#include "comm/can_adapter/AdapterFrame.h"

namespace kestrova::sim {

AdapterScan ScanAdapterStream(std::span<const uint8_t> buffer) {
    if (buffer.empty()) {
        return {AdapterScan::NeedMore, 0};
    }
    if (buffer[0] != kAdapterStart) {
        // For example, with the first start byte at index 2, skip is 2.
        size_t skip = 1;
        while (skip < buffer.size() && buffer[skip] != kAdapterStart) {
            ++skip;
        }
        return {AdapterScan::Skip, skip};
    }
    if (buffer.size() < kAdapterFrameSize) {
        return {AdapterScan::NeedMore, 0};
    }
    const auto frame = buffer.first<kAdapterFrameSize>();
    if (frame[17] != kAdapterEnd || frame[16] != AdapterChecksum(frame)) {
        // Only the start byte is dropped, so a start byte inside the rejected 18 bytes is tried
        // next.
        return {AdapterScan::Skip, 1};
    }
    return {AdapterScan::Frame, kAdapterFrameSize};
}

} // namespace kestrova::sim
