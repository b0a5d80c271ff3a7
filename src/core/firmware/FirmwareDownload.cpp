#include "firmware/FirmwareDownload.h"

#include "comm/transport/ByteStream.h"
#include "firmware/YmodemBlocks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <vector>

namespace kestrova {
namespace {

constexpr std::string_view kMissingOrEmpty = "Binary file does not exist or empty";
constexpr std::string_view kTooLarge = "File size exceed the Flash memory size";
constexpr std::string_view kUnreadable = "Cannot read binary file.";
constexpr std::string_view kNameTooLong = "Binary file name is too long to send to the controller.";
constexpr std::string_view kPortFailed = "Cannot open serial port.";

// The file's bytes, or the message that says why they cannot be sent.
struct LoadedImage {
    std::vector<uint8_t> bytes;
    std::string_view error;
};

LoadedImage LoadImage(std::string_view fileName) {
    const std::filesystem::path path{std::string(fileName)};
    std::error_code error;
    const bool isFile = std::filesystem::is_regular_file(path, error);
    const uintmax_t size = isFile ? std::filesystem::file_size(path, error) : 0;
    if (!isFile || error || size == 0) {
        return {{}, kMissingOrEmpty};
    }
    if (size > ymodem::kMaxImageSize) {
        return {{}, kTooLarge};
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that changed size since it was measured is not the file that was checked.
    if (!file || file.gcount() != static_cast<std::streamsize>(size) ||
        file.peek() != std::ifstream::traits_type::eof()) {
        return {{}, kUnreadable};
    }
    return {std::move(bytes), {}};
}

int ClampedMs(uint32_t ms) {
    return static_cast<int>(std::min<uint32_t>(ms, std::numeric_limits<int>::max()));
}

} // namespace

bool DownloadFirmware(DownloadPage& page, std::string_view fileName, std::string_view portName,
                      uint32_t speed, uint32_t timeoutMs, const DownloadTiming& timing) {
    const LoadedImage image = LoadImage(fileName);
    if (!image.error.empty()) {
        page.ShowError(image.error);
        return false;
    }
    const std::optional<std::string> headerName =
        ymodem::HeaderFileName(fileName, image.bytes.size());
    if (!headerName) {
        page.ShowError(kNameTooLong);
        return false;
    }
    // A network name reaches the boot loader through a serial server the same way.
    ByteStreamOpen opened = OpenByteStream(portName, speed);
    if (!opened.stream) {
        page.ShowError(kPortFailed);
        return false;
    }
    CCommInterface& port = *opened.stream;
    // 0 would mean "wait for ever" to the line; a dead boot loader must not hang the caller.
    const int answerMs = ClampedMs(timeoutMs == 0 ? kDefaultDownloadTimeoutMs : timeoutMs);
    // The interval keeps a single-byte read from lingering once its byte is in.
    port.SetTimeouts(answerMs, answerMs, 1);
    port.Purge();

    page.ClearCancel();
    page.SetProgressRange(0, 100);
    page.SetProgressPosition(0);
    YmodemSender sender(port, page, timing);
    if (!sender.WaitForReceiver()) {
        page.SetStatus("No ACK from controller. Cancel file transfer.");
        port.Close();
        return false;
    }
    const bool sent = sender.SendFile(image.bytes, *headerName);
    page.SetStatus(sent ? "File transfer success." : "File transfer failed.");
    port.Close();
    return sent;
}

} // namespace kestrova
