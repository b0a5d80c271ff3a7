/*
 * Judges the bytes a receive loop returned as the answer to one request. The verdict then decides
 * whether the link is flushed and which exchange failure is reported. The two scanning helpers
 * serve the receive loop itself: they tell it where to start keeping bytes and when to stop
 * reading.
 */
#include "KOVA/SerialAnswer.h"

#include <algorithm>

namespace kestrova {

AnswerVerdict CheckSerialAnswer(std::span<const uint8_t> received, int32_t deviceId,
                                const ObjectMessage& request, bool isWrite) {
    if (received.size() < kSerialFrameSize) {
        return AnswerVerdict::TooShort;
    }
    const auto frame = received.first<kSerialFrameSize>();
    if (frame[0] != kFrameStart || frame[1] != kSerialFrameLengthByte) {
        return AnswerVerdict::BadStart;
    }
    // The device id is checked before the command class, so a frame from another device is
    // reported as such even when it is an error answer.
    if (static_cast<int32_t>(frame[2]) != deviceId) {
        return AnswerVerdict::OtherDevice;
    }
    const ObjectMessage answer = SerialFrameMessage(frame);
    const uint8_t answerClass = CommandClassOf(answer.command);
    if (answerClass == kClassError) {
        return AnswerVerdict::ErrorAnswer;
    }
    if (answerClass != (isWrite ? kClassAck : kClassReadAnswer)) {
        return AnswerVerdict::WrongClass;
    }
    if (answer.index != request.index) {
        return AnswerVerdict::WrongIndex;
    }
    if (answer.subIndex != request.subIndex) {
        return AnswerVerdict::WrongSubIndex;
    }
    // The checksum and end byte come last, so an answer for the wrong object is reported as such
    // even when it is also garbled.
    if (frame[11] != SerialChecksum(frame)) {
        return AnswerVerdict::BadChecksum;
    }
    if (frame[12] != kFrameEnd) {
        return AnswerVerdict::BadEnd;
    }
    return AnswerVerdict::Accepted;
}

bool PurgesAfter(AnswerVerdict verdict) {
    switch (verdict) {
    case AnswerVerdict::Accepted:
    case AnswerVerdict::ErrorAnswer:
    case AnswerVerdict::BadChecksum:
        return false;
    default:
        return true;
    }
}

ExchangeFailure FailureOf(AnswerVerdict verdict, size_t bytesReceived) {
    switch (verdict) {
    case AnswerVerdict::Accepted:
        return ExchangeFailure::None;
    case AnswerVerdict::TooShort:
        // Receiving nothing at all is told apart from receiving a partial frame.
        return bytesReceived == 0 ? ExchangeFailure::NoAnswer : ExchangeFailure::IncompleteAnswer;
    case AnswerVerdict::OtherDevice:
        return ExchangeFailure::OtherDevice;
    case AnswerVerdict::ErrorAnswer:
        return ExchangeFailure::ErrorAnswer;
    case AnswerVerdict::WrongIndex:
    case AnswerVerdict::WrongSubIndex:
        return ExchangeFailure::WrongObject;
    case AnswerVerdict::BadChecksum:
        return ExchangeFailure::BadChecksum;
    case AnswerVerdict::BadStart:
    case AnswerVerdict::WrongClass:
    case AnswerVerdict::BadEnd:
        return ExchangeFailure::BadFrame;
    }
    // Reached only for a value outside the enumerators.
    return ExchangeFailure::Unknown;
}

size_t FindFrameStart(std::span<const uint8_t> justRead) {
    return static_cast<size_t>(std::find(justRead.begin(), justRead.end(), kFrameStart) -
                               justRead.begin());
}

bool IsCompleteFrame(std::span<const uint8_t> received) {
    const size_t count = received.size();
    // The length byte counts the bytes between itself and the checksum, so in a complete frame it
    // equals the size minus 4; 13 bytes need 9. The check count > 4 keeps both indexes in range.
    return count > 4 && received[1] == count - 4 && received[count - 1] == kFrameEnd;
}

} // namespace kestrova
