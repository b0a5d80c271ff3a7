#include "KOVA/KOVA_CAN.h"

#include "comm/can/CanChannel.h"
#include "platform/Clock.h"

#include <algorithm>

namespace kestrova {
namespace {

constexpr uint8_t kReadRequestLength = 4;
constexpr uint8_t kWriteRequestLength = 8;
constexpr uint8_t kShortestWriteAnswer = 2;

// What the checks make of an answer: accepted, or why not and whether the link is purged.
struct AnswerCheck {
    ExchangeFailure failure = ExchangeFailure::None;
    bool purge = false;
};

AnswerCheck CheckAnswer(const CanMessage& answer, uint32_t deviceId, const ObjectMessage& request,
                        bool isWrite) {
    if (answer.identifier != deviceId) {
        return {ExchangeFailure::OtherDevice, true};
    }
    if (isWrite && answer.length < kShortestWriteAnswer) {
        return {ExchangeFailure::BadFrame, true};
    }
    const ObjectMessage content = DecodeCanPayload(answer.data);
    const uint8_t commandClass = CommandClassOf(content.command);
    // The controller refused the request; the line itself is in order.
    if (commandClass == kClassError) {
        return {ExchangeFailure::ErrorAnswer, false};
    }
    if (commandClass != (isWrite ? kClassAck : kClassReadAnswer)) {
        return {ExchangeFailure::BadFrame, true};
    }
    if (content.index != request.index || content.subIndex != request.subIndex) {
        return {ExchangeFailure::WrongObject, true};
    }
    return {};
}

// The same words as the serial connection's for the same faults of the line.
ExchangeFailure FailureOf(CanReceive received) {
    switch (received) {
    case CanReceive::NoAnswer:
        return ExchangeFailure::NoAnswer;
    case CanReceive::Incomplete:
        return ExchangeFailure::IncompleteAnswer;
    case CanReceive::BadFrame:
        return ExchangeFailure::BadFrame;
    case CanReceive::BadChecksum:
        return ExchangeFailure::BadChecksum;
    case CanReceive::LinkFailed:
        return ExchangeFailure::LinkFailed;
    case CanReceive::Received:
        break;
    }
    return ExchangeFailure::Unknown;
}

} // namespace

CKOVA_CAN::CKOVA_CAN(CCanChannel& adapter, std::string_view portName, int32_t deviceId,
                     int32_t responseTimeoutMs)
    : CKOVA_Interface(portName, deviceId, responseTimeoutMs), m_adapter(adapter) {}

bool CKOVA_CAN::Transact(const ObjectMessage& request, bool isWrite, WireValue& answer) {
    if (static_cast<uint32_t>(DeviceId()) > kLargestStandardCanId) {
        SetLastFailure(ExchangeFailure::NotSent);
        return false;
    }
    CanMessage message;
    message.identifier = static_cast<uint32_t>(DeviceId());
    message.length = isWrite ? kWriteRequestLength : kReadRequestLength;
    message.data = EncodeCanPayload(request);
    // A late answer to an earlier request, for the same object, would pass every check.
    m_adapter.DropWaitingInput();
    if (!m_adapter.SendCanMessage(message)) {
        SetLastFailure(ExchangeFailure::NotSent);
        return false;
    }
    // The answer lands in the request's record: bytes it does not carry keep the request's.
    if (const CanReceive received = m_adapter.TryReceiveCanMessage(message);
        received != CanReceive::Received) {
        SetLastFailure(FailureOf(received));
        return false;
    }
    const AnswerCheck check =
        CheckAnswer(message, static_cast<uint32_t>(DeviceId()), request, isWrite);
    if (check.failure != ExchangeFailure::None) {
        if (check.purge) {
            m_adapter.PurgeLink();
        }
        SetLastFailure(check.failure);
        return false;
    }
    const ObjectMessage content = DecodeCanPayload(message.data);
    answer = DecodeValue(TypeCodeOf(content.command), content.value);
    return true;
}

std::string CKOVA_CAN::LinkFault() const {
    return m_adapter.LinkFault();
}

void CKOVA_CAN::DropLateAnswers(int forMs) {
    const uint64_t deadline = TickCountMs() + static_cast<uint64_t>(std::max(forMs, 0));
    CanMessage late;
    while (TickCountMs() < deadline) {
        if (m_adapter.TryReceiveCanMessage(late) == CanReceive::LinkFailed) {
            return;
        }
    }
}

} // namespace kestrova
