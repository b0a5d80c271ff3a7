/*
 * Talks to a controller over a byte-stream transport, one framed request and one framed answer.
 * Transact encodes the frame, drains stale input, writes the request, collects the reply with
 * ReceiveFrame and passes it to the serial answer checks, purging the line when the verdict asks
 * for it. ReceiveFrame reads until it has a complete frame, reaches the deadline or sees the
 * transport fail, and it discards bytes that come before the first frame start. DropLateAnswers
 * keeps draining input for a given time.
 */
#include "KOVA/KOVA_Serial.h"

#include "KOVA/SerialAnswer.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

namespace kestrova {

CKOVA_Serial::CKOVA_Serial(CCommInterface& transport, std::string_view portName, int32_t deviceId,
                           int32_t responseTimeoutMs)
    : CKOVA_Interface(portName, deviceId, responseTimeoutMs), m_transport(transport) {}

// Fail always returns false, so a failure path in Transact can return it directly. Purge drops
// both directions only when the caller asks.
bool CKOVA_Serial::Fail(ExchangeFailure failure, bool purge) {
    if (purge) {
        m_transport.Purge();
    }
    SetLastFailure(failure);
    return false;
}

bool CKOVA_Serial::Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) {
    // Only the low byte of the device id goes into the frame, so 0x105 is sent as 5.
    const SerialFrame frame = EncodeSerialFrame(static_cast<uint8_t>(DeviceId() & 0xFF), request);
    // A late answer to an earlier request, for the same object, would pass every check.
    DropWaitingInput(m_transport);
    if (m_transport.Write(frame) < 0) {
        return Fail(ExchangeFailure::NotSent, false);
    }
    SerialFrame reply{};
    // A negative count means the transport failed. A short count, even 0, goes on to the checks,
    // which tell the kinds of failure apart by size.
    const int received = ReceiveFrame(reply, ResponseTimeout());
    if (received < 0) {
        return Fail(ExchangeFailure::LinkFailed, false);
    }
    // Only the bytes actually received are checked, not the zeroed rest of the buffer.
    const auto kept = std::span<const uint8_t>(reply).first(static_cast<size_t>(received));
    const AnswerVerdict verdict = CheckSerialAnswer(kept, DeviceId(), request, isWrite);
    if (verdict != AnswerVerdict::Accepted) {
        return Fail(FailureOf(verdict, kept.size()), PurgesAfter(verdict));
    }
    const ObjectMessage message = SerialFrameMessage(reply);
    answer = DecodeValue(TypeCodeOf(message.command), message.value);
    return true;
}

int CKOVA_Serial::ReceiveFrame(std::span<uint8_t> buffer, int timeoutMs) {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    size_t received = 0;
    size_t wanted = buffer.size();
    while (wanted > 0) {
        const int available = m_transport.BytesAvailable();
        if (available < 0) {
            return -1;
        }
        if (available == 0) {
            const uint64_t now = TickCountMs();
            if (now >= deadline) {
                break;
            }
            // The wait never exceeds the time left, so a quiet line still ends at the deadline.
            m_transport.WaitForInput(static_cast<int>(deadline - now));
            continue;
        }
        const size_t chunk = std::min(static_cast<size_t>(available), wanted);
        const int count = m_transport.Read(buffer.subspan(received, chunk));
        if (count < 0) {
            return -1;
        }
        // A zero read before the deadline simply tries again.
        if (count == 0 && TickCountMs() >= deadline) {
            break;
        }
        const auto justRead = buffer.subspan(received, static_cast<size_t>(count));
        size_t keptCount = justRead.size();
        // Bytes before kFrameStart are shifted out of the first chunk only. For example, with 3
        // noise bytes ahead of the start, start is 3 and the rest moves to the front. Once a frame
        // has begun, every byte counts.
        if (received == 0 && !justRead.empty() && justRead[0] != kFrameStart) {
            const size_t start = FindFrameStart(justRead);
            keptCount = justRead.size() - start;
            std::memmove(justRead.data(), justRead.data() + start, keptCount);
        }
        received += keptCount;
        wanted -= keptCount;
        // A complete frame ends the read even when wanted is above zero, so any later bytes stay
        // on the line.
        if (IsCompleteFrame(buffer.first(received))) {
            break;
        }
        // A line that streams garbage always has bytes waiting; without this, a noisy line
        // would hold the caller forever. A frame once begun is still read to its end.
        if (received == 0 && TickCountMs() >= deadline) {
            break;
        }
    }
    return static_cast<int>(received);
}

void CKOVA_Serial::DropLateAnswers(int forMs) {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(forMs, 0));
    // Each pass waits for input until the deadline and then discards what came, so nothing that
    // arrives in the window is kept.
    for (uint64_t now = TickCountMs(); now < deadline; now = TickCountMs()) {
        m_transport.WaitForInput(static_cast<int>(deadline - now));
        DropWaitingInput(m_transport);
    }
}

} // namespace kestrova
