#include "firmware/YmodemSender.h"

#include "firmware/YmodemBlocks.h"
#include "platform/Clock.h"

#include <string>

namespace kestrova {
namespace {

std::string WaitStatus(int poll, int polls) {
    return "Wait for controller ACK: " + std::to_string(poll / 100) + "/" +
           std::to_string(polls / 100);
}

std::string TransferStatus(size_t sent, size_t size) {
    return "Transfer " + std::to_string(sent) + "/" + std::to_string(size) + " bytes.";
}

} // namespace

YmodemSender::YmodemSender(CCommInterface& port, DownloadPage& page, const DownloadTiming& timing)
    : m_port(port), m_page(page), m_timing(timing) {}

bool YmodemSender::WaitForReceiver() {
    DropStaleInput();
    for (int poll = 0; poll < m_timing.receiverPolls; ++poll) {
        if (m_port.BytesAvailable() > 0) {
            if (ReadByte() == ymodem::kCrcRequest) {
                return true;
            }
        } else {
            PauseForInput(m_timing.pollIntervalMs);
        }
        if (ReportAndCheckCancel(WaitStatus(poll, m_timing.receiverPolls))) {
            return false;
        }
    }
    return false;
}

bool YmodemSender::SendFile(std::span<const uint8_t> image, std::string_view headerName) {
    const std::optional<std::vector<uint8_t>> header =
        ymodem::BuildHeaderBlock(headerName, image.size());
    if (!header || image.empty()) {
        return false;
    }
    return SendHeader(*header) && SendData(image) && SendEnd();
}

bool YmodemSender::SendHeader(const std::vector<uint8_t>& header) {
    for (int attempt = 1;; ++attempt) {
        // Cleared before the write, not after: on a fast line the answer to this very header can
        // already be waiting when the write returns, and must not be thrown away.
        DropAllInput();
        WriteAll(header);
        SleepMs(m_timing.headerSettleMs);
        if (ReadByte() == ymodem::kAck) {
            break;
        }
        if (ReportAndCheckCancel("Prepare file transfer.") || attempt >= m_timing.headerAttempts) {
            return false;
        }
    }
    // The receiver asks for the first data block with another "C"; nothing to act on.
    ReadByte();
    return true;
}

bool YmodemSender::SendData(std::span<const uint8_t> image) {
    size_t sent = 0;
    uint8_t blockNumber = 1;
    while (sent < image.size()) {
        const ymodem::DataBlock block = ymodem::BuildDataBlock(image.subspan(sent), blockNumber);
        if (!SendUntilAcknowledged(block.bytes)) {
            return false;
        }
        sent += block.fileBytes;
        ++blockNumber; // wraps to 0 after 255, as the receiver counts
        m_page.SetProgressPosition(static_cast<int>(sent * 100 / image.size()));
        if (ReportAndCheckCancel(TransferStatus(sent, image.size()))) {
            return false;
        }
    }
    return true;
}

bool YmodemSender::SendEnd() {
    const uint8_t eot[] = {ymodem::kEot};
    if (!SendUntilAcknowledged(eot)) {
        return false;
    }
    // The receiver has closed the file; what is left only ends the batch.
    AwaitBatchRequest();
    return SendEndOfBatch();
}

bool YmodemSender::SendEndOfBatch() {
    const std::vector<uint8_t> block = ymodem::BuildEndOfBatchBlock();
    bool delivered = false;
    for (int attempt = 1; attempt <= m_timing.blockTries; ++attempt) {
        if (WriteAll(block)) {
            delivered = true;
            uint8_t answer = 0;
            const int count = m_port.Read({&answer, 1});
            if (count == 1 && answer == ymodem::kAck) {
                // Some boot loaders wait for one more EOT before they leave; its answer does not
                // matter.
                const uint8_t eot[] = {ymodem::kEot};
                WriteAll(eot);
                return true;
            }
            // A standard receiver flushes its line as it exits, and on a pseudo-terminal that can
            // take its last ACK with it; a line that hangs up after the end of the batch went out
            // is a receiver that took it and left.
            if (count < 0) {
                return true;
            }
            // A "C" is a receiver that dropped the block and asks again; it flushes its input
            // right after asking, and a block sent at once could meet that flush.
            if (count == 1 && answer == ymodem::kCrcRequest) {
                SleepMs(m_timing.headerSettleMs);
            }
        } else if (delivered) {
            return true;
        }
        m_page.ProcessPendingEvents();
        if (m_page.IsCancelRequested()) {
            return false;
        }
    }
    return false;
}

void YmodemSender::AwaitBatchRequest() {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(m_timing.batchRequestWaitMs);
    for (uint64_t now = TickCountMs(); now < deadline; now = TickCountMs()) {
        if (m_port.BytesAvailable() <= 0) {
            m_port.WaitForInput(static_cast<int>(deadline - now));
            continue;
        }
        // Anything else before the request is noise the receiver's own flush would drop too.
        if (ReadByte() == ymodem::kCrcRequest) {
            return;
        }
    }
}

bool YmodemSender::SendUntilAcknowledged(std::span<const uint8_t> bytes) {
    for (int attempt = 1; attempt <= m_timing.blockTries; ++attempt) {
        if (WriteAll(bytes) && ReadByte() == ymodem::kAck) {
            return true;
        }
        // A dead line costs a whole time-out per try; let "Cancel" end it between tries.
        m_page.ProcessPendingEvents();
        if (m_page.IsCancelRequested()) {
            return false;
        }
    }
    return false;
}

bool YmodemSender::WriteAll(std::span<const uint8_t> bytes) {
    return m_port.Write(bytes) == static_cast<int>(bytes.size());
}

std::optional<uint8_t> YmodemSender::ReadByte() {
    uint8_t byte = 0;
    if (m_port.Read({&byte, 1}) != 1) {
        return std::nullopt;
    }
    return byte;
}

void YmodemSender::DropStaleInput() {
    // The newest byte is kept: it may be the receiver's "C". Only what is there now is dropped,
    // so a line that keeps chattering cannot hold the sender here.
    for (int waiting = m_port.BytesAvailable(); waiting > 1; --waiting) {
        if (!ReadByte()) {
            return;
        }
    }
}

void YmodemSender::DropAllInput() {
    // Only what is there now, so a line that keeps chattering cannot hold the sender here.
    for (int waiting = m_port.BytesAvailable(); waiting > 0; --waiting) {
        if (!ReadByte()) {
            return;
        }
    }
}

void YmodemSender::PauseForInput(int ms) {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(ms);
    m_port.WaitForInput(ms);
    // A line that reports ready without data (hung up) must not shorten the overall wait.
    if (m_port.BytesAvailable() <= 0) {
        const uint64_t now = TickCountMs();
        if (now < deadline) {
            SleepMs(static_cast<int>(deadline - now));
        }
    }
}

bool YmodemSender::ReportAndCheckCancel(std::string_view status) {
    m_page.SetStatus(status);
    m_page.ProcessPendingEvents();
    return m_page.IsCancelRequested();
}

} // namespace kestrova
