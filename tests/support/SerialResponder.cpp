/*
 * Adapts a RequestResponder into a PtyPeer handler that cuts the pending input into frames with
 * ScanSerialStream, answers each complete frame and erases the bytes it consumed. AnswerBytes and
 * ValueAnswer encode reply frames, and AtOnce wraps bytes as a one-entry answer whose second
 * member is left value-initialised.
 */
#include "SerialResponder.h"

namespace kestrova::test {

// The loop runs until ScanSerialStream needs more bytes, so several frames that arrive together
// each get an answer, joined in order; a partial frame stays in pending for the next call.
PtyPeer::Handler SerialRequests(RequestResponder responder) {
    return [responder](std::vector<uint8_t>& pending) {
        PtyPeer::Answer answer;
        for (;;) {
            const SerialScan scan = ScanSerialStream(pending);
            if (scan.kind == SerialScan::NeedMore) {
                return answer;
            }
            if (scan.kind == SerialScan::Frame) {
                // The third byte of the frame is passed as the device id.
                const auto frame = std::span<const uint8_t>(pending).first<kSerialFrameSize>();
                PtyPeer::Answer reply = responder(frame[2], SerialFrameMessage(frame));
                answer.insert(answer.end(), reply.begin(), reply.end());
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(scan.count));
        }
    };
}

std::vector<uint8_t> AnswerBytes(uint8_t deviceId, uint8_t command, uint16_t index,
                                 uint8_t subIndex, const ValueBytes& value) {
    ObjectMessage message;
    message.command = command;
    message.index = index;
    message.subIndex = subIndex;
    message.value = value;
    const SerialFrame frame = EncodeSerialFrame(deviceId, message);
    return {frame.begin(), frame.end()};
}

std::vector<uint8_t> ValueAnswer(uint8_t deviceId, const ObjectMessage& request, uint8_t typeCode,
                                 const ValueBytes& value) {
    // Only a write request gets the ack class; every other request gets the read-answer class.
    const bool isWrite = CommandClassOf(request.command) == kClassWrite;
    const uint8_t answerClass = isWrite ? kClassAck : kClassReadAnswer;
    return AnswerBytes(deviceId, static_cast<uint8_t>(answerClass | typeCode), request.index,
                       request.subIndex, value);
}

PtyPeer::Answer AtOnce(std::vector<uint8_t> bytes) {
    return {{std::move(bytes), {}}};
}

} // namespace kestrova::test
