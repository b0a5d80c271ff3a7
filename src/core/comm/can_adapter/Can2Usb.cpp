/*
 * Drives the USB-CAN adapter over one owned link, using fixed 18-byte frames that carry a start
 * byte, an end byte and a checksum. The constructor sets the link's time-outs, wakes a serial
 * link, purges input and runs the start-up exchange, and every later call goes through m_link.
 * ReceiveAdapterFrame gathers one frame. TryReceiveCanMessage and Request then sort it by length,
 * bounds, kind and checksum. A frame out of step is purged along with the rest of the input, while
 * a bad checksum drops only that frame.
 */
#include "comm/can_adapter/Can2Usb.h"

#include "comm/WakeUpLine.h"
#include "comm/scan/CanSetUp.h"
#include "comm/transport/SerialCOM.h"
#include "comm/transport/UsbFtdi.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kestrova {
namespace {

constexpr uint8_t kStartUpCode = 5;
constexpr int kStartUpRetryPauseMs = 10;
constexpr int kWriteTimeoutMs = 100;
constexpr int kSerialWakeUpPauseMs = 50;

// Checks the first and last of the 18 bytes; the payload is not looked at here.
bool HasFrameBounds(const AdapterFrameBytes& frame) {
    return frame[0] == kAdapterStart && frame[17] == kAdapterEnd;
}

// The checksum travels in byte 16, just before the end byte, and is compared with AdapterChecksum
// computed over the frame.
bool ChecksumMatches(const AdapterFrameBytes& frame) {
    return frame[16] == AdapterChecksum(frame);
}

// Open's result is not checked here; a port that failed to open is returned closed, and the
// constructor then skips all set-up.
std::unique_ptr<CCommInterface> OpenSerialLink(std::string_view path) {
    auto port = std::make_unique<CSerialCOM>(path, kAdapterSerialBaud);
    port->Open();
    return port;
}

} // namespace

CCan2Usb::CCan2Usb(std::unique_ptr<CCommInterface> link, AdapterLinkKind kind)
    : m_link(std::move(link)) {
    // On a closed link nothing is sent, so no time-outs are set and no start-up is tried.
    if (!m_link->IsOpen()) {
        return;
    }
    if (kind == AdapterLinkKind::Ftdi) {
        // Latency 1 ms: the chip hands over an 18-byte answer at once.
        m_link->SetTimeouts(kAdapterReceiveTimeoutMs, kWriteTimeoutMs, 1);
    } else {
        m_link->SetTimeouts(kAdapterReceiveTimeoutMs, kWriteTimeoutMs, 0);
        m_link->Write(kWakeUpLine);
        SleepMs(kSerialWakeUpPauseMs);
    }
    // Drops whatever the link held before, including anything stirred up by the wake-up line, so
    // the first frame read answers StartUp's command.
    m_link->Purge();
    StartUp();
}

CCan2Usb::CCan2Usb(std::shared_ptr<FtdiAccess> ftdi, std::string_view serialNumber)
    : CCan2Usb(std::make_unique<CUsbFtdi>(std::move(ftdi), serialNumber), AdapterLinkKind::Ftdi) {}

CCan2Usb::CCan2Usb(std::string_view serialPath)
    : CCan2Usb(OpenSerialLink(serialPath), AdapterLinkKind::SerialPort) {}

CCan2Usb::~CCan2Usb() {
    m_link->Close();
}

void CCan2Usb::StartUp() {
    // Up to kAdapterStartupTries (10) tries, with a 10 ms pause between tries but none after the
    // last; if all fail the object is still built.
    for (int attempt = 1; attempt <= kAdapterStartupTries; ++attempt) {
        if (SendCommand(kStartUpCode, 0)) {
            break;
        }
        if (attempt < kAdapterStartupTries) {
            SleepMs(kStartUpRetryPauseMs);
        }
    }
    // Asked once so the adapter has reported in; its value means nothing to us.
    QueryStatus();
}

int CCan2Usb::ReceiveAdapterFrame(AdapterFrameBytes& frame, int timeoutMs) {
    // A negative time-out counts as 0, so the deadline is now. With 33 ms at tick 1000 the
    // deadline is 1033.
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    size_t received = 0;
    while (received < kAdapterFrameSize) {
        const int available = m_link->BytesAvailable();
        if (available < 0) {
            return -1;
        }
        if (available == 0) {
            const uint64_t now = TickCountMs();
            if (now >= deadline) {
                return static_cast<int>(received);
            }
            // Waits no longer than what remains; the loop then asks again how much input there is.
            m_link->WaitForInput(static_cast<int>(deadline - now));
            continue;
        }
        // Never reads past byte 18, so the bytes of a following frame stay in the link for the
        // next call.
        const size_t wanted =
            std::min(static_cast<size_t>(available), kAdapterFrameSize - received);
        const int got = m_link->Read(std::span(frame.data() + received, wanted));
        if (got < 0) {
            return -1;
        }
        size_t kept = static_cast<size_t>(got);
        // Resyncs on the first chunk only. If 5 bytes arrive with the start byte at index 2, the 3
        // bytes from there are moved to the front. With no start byte at all, kept becomes 0 and
        // the next read searches again.
        if (received == 0 && kept > 0 && frame[0] != kAdapterStart) {
            const uint8_t* begin = frame.data();
            const uint8_t* start = std::find(begin, begin + kept, kAdapterStart);
            const size_t skipped = static_cast<size_t>(start - begin);
            std::memmove(frame.data(), start, kept - skipped);
            kept -= skipped;
        }
        received += kept;
        // Until a frame has started the deadline holds even while bytes keep coming: a line
        // full of noise must not keep the caller forever. A started frame is read to its end.
        if (received == 0 && TickCountMs() >= deadline) {
            return 0;
        }
    }
    return static_cast<int>(received);
}

bool CCan2Usb::WriteFrame(const AdapterFrameBytes& frame) {
    const int written = m_link->Write(frame);
    if (written < 0) {
        return false;
    }
    if (static_cast<size_t>(written) < frame.size()) {
        m_link->Purge();
        return false;
    }
    return true;
}

bool CCan2Usb::SendCanMessage(const CanMessage& message) {
    return WriteFrame(EncodeCanMessageFrame(message));
}

CanReceive CCan2Usb::TryReceiveCanMessage(CanMessage& message) {
    AdapterFrameBytes frame{};
    const int received = ReceiveAdapterFrame(frame, m_receiveTimeoutMs);
    if (received < 0) {
        return CanReceive::LinkFailed;
    }
    if (received == 0) {
        return CanReceive::NoAnswer;
    }
    // A short frame means the input stopped mid-frame past the deadline; purging keeps its tail
    // from being taken as the start of the next frame.
    if (static_cast<size_t>(received) != kAdapterFrameSize) {
        m_link->Purge();
        return CanReceive::Incomplete;
    }
    if (!HasFrameBounds(frame) || frame[1] != kAdapterCanMessage) {
        m_link->Purge();
        return CanReceive::BadFrame;
    }
    // A frame garbled on the wire is dropped alone; the next one may be whole.
    if (!ChecksumMatches(frame)) {
        return CanReceive::BadChecksum;
    }
    // Only reached on a whole, well-bounded frame with a good checksum; every other result leaves
    // message unchanged.
    DecodeCanMessageFrame(frame, message);
    return CanReceive::Received;
}

std::optional<uint32_t> CCan2Usb::Request(uint8_t kind, uint8_t code, uint32_t argument) {
    if (!WriteFrame(EncodeAdapterFrame(kind, 0, code, argument))) {
        return std::nullopt;
    }
    AdapterFrameBytes answer{};
    const int received = ReceiveAdapterFrame(answer, m_receiveTimeoutMs);
    if (received < 0) {
        return std::nullopt;
    }
    // A refusal (kind 0x10) or a CAN message that came in between fails the request like any
    // other unexpected frame, and is purged with the rest of the input.
    if (static_cast<size_t>(received) != kAdapterFrameSize || !HasFrameBounds(answer) ||
        answer[1] != kAdapterAnswer || answer[3] != code) {
        m_link->Purge();
        return std::nullopt;
    }
    if (!ChecksumMatches(answer)) {
        return std::nullopt;
    }
    return AdapterFrameValue(answer);
}

bool CCan2Usb::SendCommand(uint8_t code, uint32_t argument) {
    // The answer's value is discarded; only that a matching answer came back counts.
    return Request(kAdapterCommand, code, argument).has_value();
}

CanSetUp CCan2Usb::SetUpBitRate(int32_t bitRate) {
    // ConfigureCanSide sends its commands back through this object's SendCommand.
    if (ConfigureCanSide(*this, bitRate)) {
        return {true, {}, {}};
    }
    // The second field is the text the scan records as a warning.
    return {false, "did not take the CAN set-up (is it an adapter?)", {}};
}

std::optional<uint32_t> CCan2Usb::QueryStatus() {
    return Request(kAdapterQuery, kStatusQueryCode, 0);
}

} // namespace kestrova
