// Whatever arrives on the virtual controller's line (serial frames, adapter frames, boot loader
// blocks) is taken apart and answered without harm.
#include "AdapterEmulator.h"
#include "AdapterStreamScan.h"
#include "ControllerBus.h"
#include "YmodemReceiver.h"

#include <span>

namespace {

using namespace kestrova;
using namespace kestrova::sim;

// Scans from the front; each scan's count says how many bytes it used, and kinds other than Frame
// and NeedMore are only stepped over.
void ServeSerial(ControllerBus& bus, std::span<const uint8_t> bytes) {
    size_t used = 0;
    while (used < bytes.size()) {
        const SerialScan scan = ScanSerialStream(bytes.subspan(used));
        // A partial frame at the end is left unused.
        if (scan.kind == SerialScan::NeedMore) {
            return;
        }
        if (scan.kind == SerialScan::Frame) {
            const auto frame = bytes.subspan(used).first<kSerialFrameSize>();
            // Byte 2 of the frame picks the controller; a frame whose id no controller on the bus
            // has is dropped.
            if (VirtualController* controller = bus.FindBySerialId(frame[2])) {
                bus.Dispatch(*controller, SerialFrameMessage(frame));
                controller->Advance(0.002);
            }
        }
        used += scan.count;
    }
}

void ServeAdapter(AdapterEmulator& adapter, std::span<const uint8_t> bytes) {
    size_t used = 0;
    while (used < bytes.size()) {
        const AdapterScan scan = ScanAdapterStream(bytes.subspan(used));
        if (scan.kind == AdapterScan::NeedMore) {
            return;
        }
        if (scan.kind == AdapterScan::Frame) {
            adapter.HandleFrame(bytes.subspan(used).first<kAdapterFrameSize>());
        }
        used += scan.count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    SimConfig config;
    // Two controllers are configured, so a frame can reach one, the other, or neither.
    config.controllers = {{1, 102}, {2, 1301}};
    FlashMemory flash;
    ControllerBus bus(config, flash, nullptr);
    // The same bytes go through all three paths in turn; the adapter works on the bus state the
    // serial frames left behind.
    ServeSerial(bus, bytes);
    AdapterEmulator adapter(bus);
    ServeAdapter(adapter, bytes);
    YmodemReceiver receiver(0);
    // The boot loader receiver gets the input in 97-byte slices with the offset as its second
    // argument, the last slice shorter: 200 bytes give 97, 97 and 6.
    for (size_t at = 0; at < size; at += 97) {
        receiver.Receive(bytes.subspan(at, std::min<size_t>(97, size - at)), at);
        receiver.Poll(at + 1);
    }
    return 0;
}
