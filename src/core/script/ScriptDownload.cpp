/*
 * Sends a compiled image to a controller through its object interface. It writes a stop command,
 * the announced size, one 32-bit value per word of the image, and an accept command, each as a
 * SetVal on a fixed object. ImageWord assembles the words from the file's bytes. DownloadSize and
 * DownloadWordCount give the byte and word counts. The two Format functions produce the page's
 * result lines.
 */
#include "script/ScriptDownload.h"

#include "KOVA/KOVA_Interface.h"
#include "objects/ObjectDictionary.h"

namespace kestrova {

uint32_t ImageWord(std::span<const uint8_t> fileBytes, size_t k) {
    uint32_t word = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = 4 * k + i;
        if (at < fileBytes.size()) {
            // Example: the bytes 01 02 03 04 05 give word 0 = 0x04030201 and word 1 = 0x00000005.
            word |= static_cast<uint32_t>(fileBytes[at]) << (8 * i);
        }
    }
    return word;
}

int32_t DownloadSize(uint16_t codeLength) {
    // Example: a code length of 30 announces 40 bytes.
    return static_cast<int32_t>(codeLength) + 10;
}

size_t DownloadWordCount(int32_t size) {
    if (size < 1) {
        return 0;
    }
    // Rounds up: 40 bytes take 10 words, 41 take 11.
    return (static_cast<size_t>(size) + 3) / 4;
}

DownloadOutcome DownloadScriptImage(CKOVA_Interface& controller, std::span<const uint8_t> fileBytes,
                                    uint16_t codeLength, const DownloadProgress& progress) {
    DownloadOutcome outcome;
    // A script still running must not execute a half-written image; whether it ran is unknown.
    int32_t stop = syscmd::kStopScript;
    controller.SetVal(stop, obj::kSystemCommand, 0);

    int32_t size = DownloadSize(codeLength);
    // The size is passed in a variable, and outcome.size and the word count are taken from it
    // after the call.
    if (!controller.SetVal(size, obj::kScriptSize, 0)) {
        return outcome;
    }
    outcome.size = size;
    outcome.wordCount = DownloadWordCount(size);
    for (;;) {
        // Progress is asked before the completion check, so it is also asked once with wordsSent
        // equal to wordCount, and false there still skips the accept.
        if (progress && !progress(outcome.wordsSent, outcome.wordCount)) {
            outcome.cancelled = true;
            return outcome;
        }
        if (outcome.wordsSent == outcome.wordCount) {
            break;
        }
        int32_t word = static_cast<int32_t>(ImageWord(fileBytes, outcome.wordsSent));
        if (!controller.SetVal(word, obj::kScriptCode, 0)) {
            return outcome;
        }
        ++outcome.wordsSent;
    }
    int32_t accept = syscmd::kAcceptScript;
    // Success is only the result of the accept write; every earlier failure has already returned
    // with succeeded false.
    outcome.succeeded = controller.SetVal(accept, obj::kSystemCommand, 0);
    return outcome;
}

std::string FormatDownloadSucceeded(std::string_view imagePath, int32_t size) {
    return ">>> " + std::string(imagePath) + " - download " + std::to_string(size) +
           " byte(s) successfully";
}

std::string FormatDownloadFailed(std::string_view imagePath) {
    return ">>> " + std::string(imagePath) + " - download failed";
}

} // namespace kestrova
