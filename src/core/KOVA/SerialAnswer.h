// The rules of a serial answer, kept free of any port: how a receive loop finds the start of a
// frame, when a frame is complete, and every check of an answer with its purge rule.
#pragma once

#include "KOVA/KOVA_Interface.h"
#include "KOVA/ProtocolFrame.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrova {

// ORDER: the checks run in the order of these values; the first that fails decides.
enum class AnswerVerdict : uint8_t {
    Accepted,
    TooShort,    // fewer than 13 bytes, none included
    BadStart,    // start byte or length byte wrong
    OtherDevice, // device id byte differs from the connection's device id
    ErrorAnswer, // class 0x80
    WrongClass,  // not the acknowledgement or read answer the request calls for
    WrongIndex,
    WrongSubIndex,
    BadChecksum,
    BadEnd
};

// `received` is what the receive loop returned (possibly fewer than 13 bytes).
AnswerVerdict CheckSerialAnswer(std::span<const uint8_t> received, int32_t deviceId,
                                const ObjectMessage& request, bool isWrite);

// A mismatched or incomplete answer may leave the rest of a frame on the line, so the link is
// flushed; an error answer or a checksum error is a whole frame and leaves nothing behind.
bool PurgesAfter(AnswerVerdict verdict);

ExchangeFailure FailureOf(AnswerVerdict verdict, size_t bytesReceived);

// Offset of the first start byte in freshly read bytes, or their size when there is none.
size_t FindFrameStart(std::span<const uint8_t> justRead);

// A frame whose length byte matches what arrived and which ends with the end byte; it may be
// shorter than 13 bytes, and the receive loop stops on it at once.
bool IsCompleteFrame(std::span<const uint8_t> received);

} // namespace kestrova
