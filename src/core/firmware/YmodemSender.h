// The sending side of a YMODEM-CRC batch of one file, over an open byte stream.
#pragma once

#include "KOVA/CommInterface.h"
#include "firmware/DownloadPage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestrova {

// How patient the sender is. The defaults are what boot loaders in the field are used to; tests
// shorten them.
struct DownloadTiming {
    int receiverPolls = 3000; // looks for the receiver's "C", about 30 s in all
    int pollIntervalMs = 10;
    int headerAttempts = 100;
    int headerSettleMs = 10; // between writing the header and reading its answer
    int blockTries = 10;     // per data block, per EOT and for the end-of-batch block
    // After the EOT's ACK a standard receiver clears its input and asks for the next header with
    // "C"; a block sent before that is lost. A receiver that asks later (lrzsz waits for a silent
    // second) gets the block again when its "C" comes. Boot loaders that never ask pay this once.
    int batchRequestWaitMs = 20;
};

class YmodemSender {
public:
    // The port's read time-out bounds every wait for one answer byte.
    YmodemSender(CCommInterface& port, DownloadPage& page, const DownloadTiming& timing);

    // Waits for the receiver's "C". False when it did not come or the user cancelled.
    bool WaitForReceiver();
    // Header, data blocks, EOT, end of batch. True only when every one of them was acknowledged.
    bool SendFile(std::span<const uint8_t> image, std::string_view headerName);

private:
    bool SendHeader(const std::vector<uint8_t>& header);
    bool SendData(std::span<const uint8_t> image);
    bool SendEnd();
    bool SendEndOfBatch();
    // Waits up to batchRequestWaitMs for the receiver's "C" and takes it off the line.
    void AwaitBatchRequest();
    // Writes `bytes` until the answer is ACK, up to blockTries times.
    bool SendUntilAcknowledged(std::span<const uint8_t> bytes);
    bool WriteAll(std::span<const uint8_t> bytes);
    std::optional<uint8_t> ReadByte();
    void DropStaleInput();
    void DropAllInput();
    // Waits up to `ms`, returning early when input arrives.
    void PauseForInput(int ms);
    // Shows the line and lets the user's events in; true when the user has cancelled.
    bool ReportAndCheckCancel(std::string_view status);

    CCommInterface& m_port;
    DownloadPage& m_page;
    DownloadTiming m_timing;
};

} // namespace kestrova
