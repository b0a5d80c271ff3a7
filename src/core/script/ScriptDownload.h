// Sending a script image to a controller: stop the running script, write the size, then the
// image's 32-bit words, then confirm. Also the words themselves and the page's result texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestrova {

class CKOVA_Interface;

// Word k of the image file: bytes 4k .. 4k + 3, little-endian. Bytes past the end of the file are
// zero, so an image without names whose size is not a multiple of 4 is never read past its end.
uint32_t ImageWord(std::span<const uint8_t> fileBytes, size_t k);

// The size a download announces: the code length plus the ten header bytes.
int32_t DownloadSize(uint16_t codeLength);
// Words that carry `size` bytes; none for a size below 1.
size_t DownloadWordCount(int32_t size);

struct DownloadOutcome {
    bool succeeded = false;
    int32_t size = 0; // as the controller acknowledged it
    size_t wordCount = 0;
    size_t wordsSent = 0;
    bool cancelled = false;
};

// Told before the first word and after every word; false cancels the download before its next
// write, so the image is never accepted and the controller keeps the program it had.
using DownloadProgress = std::function<bool(size_t wordsSent, size_t wordCount)>;

// Stop (result not looked at), size, words, accept; the size the controller acknowledged decides
// how many words go out. Stops at the first failed write of size, words or accept.
DownloadOutcome DownloadScriptImage(CKOVA_Interface& controller, std::span<const uint8_t> fileBytes,
                                    uint16_t codeLength, const DownloadProgress& progress = {});

// The controller takes a moment to accept an image before it can run it; a download waits this
// long before it reports success.
constexpr int kAcceptedImageSettleMs = 100;

// ">>> %s - download %d byte(s) successfully"
std::string FormatDownloadSucceeded(std::string_view imagePath, int32_t size);
// ">>> %s - download failed"
std::string FormatDownloadFailed(std::string_view imagePath);

} // namespace kestrova
