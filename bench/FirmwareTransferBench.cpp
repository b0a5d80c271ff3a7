// A full-size firmware image into the virtual boot loader with the wire's own pace (115200 baud,
// 10 bits a byte), against the time the bytes of all blocks need on that wire.
#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"
#include "firmware/DownloadPage.h"
#include "firmware/YmodemBlocks.h"
#include "firmware/YmodemSender.h"
#include "objects/ObjectDictionary.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace kestrova;

// The same rate sets the port and the wire-time estimate: at 10 bits a byte, 11 520 bytes take
// exactly one second.
constexpr uint32_t kBaud = 115200;

// Every callback does nothing and a cancel is never requested, so the sender runs to the end with
// no window and nothing else in the timed span.
class QuietPage : public DownloadPage {
public:
    void SetStatus(std::string_view) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ShowError(std::string_view) override {}
    void ProcessPendingEvents() override {}
    bool IsCancelRequested() const override { return false; }
    void ClearCancel() override {}
};

// With i * 29 alone the pattern would repeat every 256 bytes; the added i >> 9 shifts it every 512
// bytes, so the byte-for-byte comparison with the received firmware is less likely to pass with
// data written at the wrong offset.
std::vector<uint8_t> Image() {
    std::vector<uint8_t> image(ymodem::kMaxImageSize);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i * 29 + (i >> 9));
    }
    return image;
}

// Header, data blocks, EOT, end of batch and the last EOT, as they go on the wire.
size_t BytesOnTheWire(const std::vector<uint8_t>& image) {
    // Two header-sized blocks, each followed by a one-byte EOT.
    size_t bytes = ymodem::kHeaderBlockSize + 1 + ymodem::kHeaderBlockSize + 1;
    // Builds every block as the sender would and adds its full size; sent advances by the file
    // bytes the block reports. The block number is cut to 8 bits, so it wraps after 255.
    for (size_t sent = 0; sent < image.size();) {
        const ymodem::DataBlock block = ymodem::BuildDataBlock(
            std::span(image).subspan(sent), static_cast<uint8_t>(sent / 128 + 1));
        bytes += block.bytes.size();
        sent += block.fileBytes;
    }
    return bytes;
}

// The port and connection here are local to this call; the transfer opens the line again itself.
bool EnterBootLoader(const std::string& path) {
    CSerialCOM port(path, kBaud);
    if (!port.Open()) {
        return false;
    }
    port.SetTimeouts(100, 100, 0);
    CKOVA_Serial controller(port, "pts", 1, 100);
    int32_t request = syscmd::kEnterBootLoader;
    return controller.SetVal(request, obj::kSystemCommand, 0);
}

void BM_FirmwareTransferWireDelay(benchmark::State& state) {
    const std::vector<uint8_t> image = Image();
    const double wireSeconds = static_cast<double>(BytesOnTheWire(image)) * 10.0 / kBaud;
    double measured = 0.0;
    // A new virtual device per iteration, so each transfer starts from a fresh boot loader.
    for (auto _ : state) {
        sim::SimConfig config;
        config.wireDelay = true;
        std::string error;
        auto device = sim::VirtualDevice::Start(config, &error);
        if (!device || !EnterBootLoader(device->SlavePath())) {
            state.SkipWithError("no virtual boot loader");
            return;
        }
        CSerialCOM port(device->SlavePath(), kBaud);
        if (!port.Open()) {
            state.SkipWithError("cannot open the line");
            return;
        }
        // The long time-outs cover the boot loader's pauses between blocks.
        port.SetTimeouts(3000, 3000, 1);
        QuietPage page;
        YmodemSender sender(port, page, DownloadTiming{});
        if (!sender.WaitForReceiver()) {
            state.SkipWithError("no C from the boot loader");
            return;
        }
        // From the header to the last acknowledgement; the wait for "C" is the boot loader's.
        const uint64_t start = TickCountUs();
        const bool sent = sender.SendFile(image, "OB_DCX.bin");
        const double seconds = static_cast<double>(TickCountUs() - start) / 1e6;
        if (!sent || device->ReceivedFirmware() != image) {
            state.SkipWithError("transfer failed");
            return;
        }
        // With UseManualTime this is the only time reported, so device start-up and the wait for
        // "C" stay out of it.
        state.SetIterationTime(seconds);
        measured += seconds;
    }
    const double average = measured / static_cast<double>(state.iterations());
    state.counters["wire_limit_s"] = wireSeconds;
    // 100 means the transfer ran at the wire's pace; lower values show time lost between blocks.
    state.counters["percent_of_wire_limit"] = 100.0 * wireSeconds / average;
    state.SetBytesProcessed(static_cast<int64_t>(image.size() * state.iterations()));
}

// About 16 s per transfer.
BENCHMARK(BM_FirmwareTransferWireDelay)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
