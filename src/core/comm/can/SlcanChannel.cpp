/*
 * Runs the CAN channel over a byte stream in the slcan text protocol. Frames go out as text lines,
 * and received bytes collect in m_input until ScanSlcanStream finds a whole line or a bell, or
 * reports that it needs more. Commands (close, rate, open) are answered by an empty line or
 * refused by a bell. SetUpBitRate must succeed, ending with the open, before frames flow, and the
 * destructor closes the channel again. m_frameRefused records a refusal so that LinkFault can
 * report it.
 */
#include "comm/can/SlcanChannel.h"

#include "comm/can/SlcanCodec.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <string>

namespace kestrova {
namespace {

constexpr int kWriteTimeoutMs = 100;
// A line longer than any the protocol has is noise; it must not grow without end.
constexpr size_t kLongestLine = 64;
// How long the line must stay silent before a command is asked again.
constexpr uint64_t kQuietMs = 50;

std::string_view LineOf(const std::vector<uint8_t>& input, size_t count) {
    // The scanned count includes the line terminator, which this view leaves out. The view points
    // into m_input, so the line must be decoded before that buffer is erased.
    return {reinterpret_cast<const char*>(input.data()), count - 1};
}

} // namespace

CSlcanChannel::CSlcanChannel(std::unique_ptr<CCommInterface> stream, int receiveTimeoutMs)
    : m_stream(std::move(stream)), m_receiveTimeoutMs(receiveTimeoutMs) {
    // Time-outs are set only on a stream that opened.
    if (m_stream->IsOpen()) {
        m_stream->SetTimeouts(m_receiveTimeoutMs, kWriteTimeoutMs, 0);
    }
}

CSlcanChannel::~CSlcanChannel() {
    // The close's answer is awaited, so that it cannot stand in for the next program's first.
    if (m_channelOpen) {
        Command("C");
    } else if (m_stream->IsOpen()) {
        // Without an open channel, the close is sent without waiting for its answer.
        WriteText("C\r");
    }
    m_stream->Close();
}

bool CSlcanChannel::WriteText(std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const int written = m_stream->Write(bytes);
    return written >= 0 && static_cast<size_t>(written) == bytes.size();
}

bool CSlcanChannel::ReadMore(uint64_t deadlineMs) {
    const int available = m_stream->BytesAvailable();
    if (available < 0) {
        return false;
    }
    // With nothing available, this waits until input comes or the deadline passes, then returns
    // true without reading. Callers loop and check the deadline themselves; false only means the
    // link failed.
    if (available == 0) {
        const uint64_t now = TickCountMs();
        if (now < deadlineMs) {
            m_stream->WaitForInput(static_cast<int>(deadlineMs - now));
        }
        return true;
    }
    std::array<uint8_t, 256> chunk{};
    // Reading no more than is available keeps Read from blocking, and at most 256 bytes are taken
    // per call.
    const size_t wanted = std::min(static_cast<size_t>(available), chunk.size());
    const int got = m_stream->Read(std::span(chunk.data(), wanted));
    if (got < 0) {
        return false;
    }
    m_input.insert(m_input.end(), chunk.begin(), chunk.begin() + got);
    return true;
}

std::string CSlcanChannel::LinkFault() const {
    return m_frameRefused ? "the adapter refused the frame" : m_stream->LinkFault();
}

bool CSlcanChannel::SendCanMessage(const CanMessage& message) {
    // Cleared on each send, so a refusal from an earlier exchange no longer shapes LinkFault.
    m_frameRefused = false;
    // Identifiers above the standard 11-bit range are refused without writing anything.
    if (message.identifier > kLargestStandardCanId) {
        return false;
    }
    if (!WriteText(EncodeSlcanFrame(message))) {
        m_stream->Purge();
        return false;
    }
    return true;
}

CanReceive CSlcanChannel::TryReceiveCanMessage(CanMessage& message) {
    // One deadline covers the whole call. Lines that are not frames are consumed and skipped, but
    // they still use up the receive time-out.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(m_receiveTimeoutMs);
    for (;;) {
        const SlcanScan scan = ScanSlcanStream(m_input);
        if (scan.kind == SlcanScan::NeedMore) {
            // More than 64 bytes without a complete line is treated as noise and dropped.
            if (m_input.size() > kLongestLine) {
                PurgeLink();
                return CanReceive::BadFrame;
            }
            if (TickCountMs() >= deadline) {
                if (m_input.empty()) {
                    return CanReceive::NoAnswer;
                }
                // A fragment left at the deadline is cleared, so it cannot become the start of the
                // next answer.
                PurgeLink();
                return CanReceive::Incomplete;
            }
            if (!ReadMore(deadline)) {
                return CanReceive::LinkFailed;
            }
            continue;
        }
        const SlcanLine line = scan.kind == SlcanScan::Line
                                   ? DecodeSlcanLine(LineOf(m_input, scan.count))
                                   : SlcanLine{SlcanLineKind::Other, {}};
        const bool bell = scan.kind == SlcanScan::Bell;
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(scan.count));
        // A bell means the adapter refused the last frame; the flag makes LinkFault say so.
        if (bell) {
            m_frameRefused = true;
            return CanReceive::LinkFailed;
        }
        if (line.kind == SlcanLineKind::Malformed) {
            PurgeLink();
            return CanReceive::BadFrame;
        }
        if (line.kind == SlcanLineKind::Frame) {
            message.identifier = line.message.identifier;
            message.length = line.message.length;
            // Only the received length is copied; data bytes beyond it keep what `message` held.
            std::copy_n(line.message.data.begin(), line.message.length, message.data.begin());
            return CanReceive::Received;
        }
    }
}

void CSlcanChannel::DropWaitingInput() {
    kestrova::DropWaitingInput(*m_stream);
    m_input.clear();
}

void CSlcanChannel::PurgeLink() {
    m_stream->Purge();
    m_input.clear();
}

CSlcanChannel::CommandResult CSlcanChannel::Command(std::string_view command) {
    // Earlier input is dropped first, so that a stale acknowledgement cannot be taken as this
    // command's answer.
    DropWaitingInput();
    if (!WriteText(std::string(command) + kSlcanEnd)) {
        return CommandResult::LinkFailed;
    }
    const uint64_t deadline = TickCountMs() + kSlcanCommandTimeoutMs;
    for (;;) {
        const SlcanScan scan = ScanSlcanStream(m_input);
        if (scan.kind == SlcanScan::NeedMore) {
            if (TickCountMs() >= deadline) {
                return CommandResult::NoAnswer;
            }
            if (!ReadMore(deadline)) {
                return CommandResult::LinkFailed;
            }
            continue;
        }
        // An empty line, holding just the terminator, is the acknowledgement.
        const bool emptyLine = scan.kind == SlcanScan::Line && scan.count == 1;
        m_input.erase(m_input.begin(), m_input.begin() + static_cast<ptrdiff_t>(scan.count));
        if (scan.kind == SlcanScan::Bell) {
            return CommandResult::Refused;
        }
        // Frames from a bus that is already open may come before the answer.
        if (emptyLine) {
            return CommandResult::Accepted;
        }
    }
}

CSlcanChannel::CommandResult CSlcanChannel::CloseThenSetRate(std::string_view rateCommand) {
    // The channel may be open from an earlier program; a closed one refuses, which is fine.
    if (Command("C") == CommandResult::LinkFailed) {
        return CommandResult::LinkFailed;
    }
    return Command(rateCommand);
}

void CSlcanChannel::DrainUntilQuiet() {
    // Discards everything read until 50 ms pass with no new bytes, or until the command time-out
    // ends. For example, if bytes arrive at 10 ms and silence follows, it returns at about 60 ms.
    const uint64_t end = TickCountMs() + kSlcanCommandTimeoutMs;
    uint64_t quietSince = TickCountMs();
    for (;;) {
        m_input.clear();
        const uint64_t now = TickCountMs();
        if (now >= end || now - quietSince >= kQuietMs) {
            return;
        }
        // Each wait ends at whichever comes first: the overall end or the end of the current quiet
        // period.
        if (!ReadMore(std::min(end, quietSince + kQuietMs))) {
            return;
        }
        if (!m_input.empty()) {
            quietSince = TickCountMs();
        }
    }
}

CanSetUp CSlcanChannel::SetUpBitRate(int32_t bitRate) {
    const std::optional<char> digit = SlcanBitrateDigit(bitRate);
    // The bit rate is shown in kbit/s, so 125000 gives "125".
    if (!digit) {
        return {false,
                "has no " + std::to_string(bitRate / 1000) +
                    " kbit/s rate (serial-line CAN adapters run at " +
                    std::string(SlcanBitratesText()) + " kbit/s)",
                {}};
    }
    const std::string rateCommand = std::string("S") + *digit;
    CommandResult rate = CloseThenSetRate(rateCommand);
    // A late answer to a close (an earlier program's) may have stood in for the close's own,
    // whose refusal then reads as the rate's: once the line is quiet, ask again.
    if (rate == CommandResult::Refused) {
        DrainUntilQuiet();
        rate = CloseThenSetRate(rateCommand);
    }
    switch (rate) {
    case CommandResult::Accepted:
        break;
    case CommandResult::Refused:
        return {false, "refused the bit rate command " + rateCommand, {}};
    case CommandResult::NoAnswer:
        return {false, "did not answer " + rateCommand + " (is it a serial-line CAN adapter?)", {}};
    case CommandResult::LinkFailed:
        return {false, "the port failed", {}};
    }
    // The channel is opened only after the rate is accepted. Success marks it open, so the
    // destructor closes it and waits for the answer.
    switch (Command("O")) {
    case CommandResult::Accepted:
        m_channelOpen = true;
        return {true, {}, {}};
    case CommandResult::Refused:
        return {false, "refused to open the CAN channel (O)", {}};
    case CommandResult::NoAnswer:
        return {false, "did not answer O", {}};
    case CommandResult::LinkFailed:
        break;
    }
    return {false, "the port failed", {}};
}

} // namespace kestrova
