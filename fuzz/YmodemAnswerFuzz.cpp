// Whatever a boot loader answers goes through the YMODEM sender: the wait for its "C", and the
// answers to the header, the data blocks, the EOT and the end of the batch.
#include "firmware/DownloadPage.h"
#include "firmware/YmodemSender.h"
#include "support/ChunkedInputLink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

class SilentPage final : public kestrova::DownloadPage {
public:
    void SetStatus(std::string_view) override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void ShowError(std::string_view) override {}
    void ProcessPendingEvents() override {}
    bool IsCancelRequested() const override { return false; }
    void ClearCancel() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    if (size == 0) {
        return 0;
    }
    // Up to eight 128-byte blocks' worth of image, so that both block sizes and a short last
    // block come up.
    const std::vector<uint8_t> image(1 + data[0] * 5u, 0x5A);
    fuzz::ChunkedInputLink link(std::span(data + 1, size - 1), 8, 0);
    SilentPage page;
    DownloadTiming timing;
    timing.receiverPolls = 4;
    timing.pollIntervalMs = 0;
    timing.headerAttempts = 3;
    timing.headerSettleMs = 0;
    timing.blockTries = 3;
    YmodemSender sender(link, page, timing);
    if (!sender.WaitForReceiver()) {
        return 0;
    }
    const bool sent = sender.SendFile(image, "fuzz.bin");
    // A success means the header, every byte of the image, the EOT and the end block went out.
    const size_t smallBlock = 133;
    if (sent && link.WrittenBytes() < 2 * smallBlock + image.size() + 1) {
        __builtin_trap();
    }
    return 0;
}
