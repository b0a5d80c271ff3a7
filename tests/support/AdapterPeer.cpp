/*
 * Plays the adapter's side of the frame protocol. AttachTo installs Respond as the link's
 * responder, so each block the program writes is checked as a single frame and any answers are
 * queued back on the same link. Respond records commands, a count of queries, and CAN messages in
 * the public fields. When acknowledgeCommands is set, it answers commands and queries with an
 * answer frame echoing the code, and it hands CAN messages to the scripted bus, encoding each
 * reply it returns.
 */
#include "AdapterPeer.h"

namespace kestrova::test {

Bytes ToBytes(const AdapterFrameBytes& frame) {
    return Bytes(frame.begin(), frame.end());
}

void AdapterPeer::AttachTo(ScriptedLink& link) {
    // The responder captures this, so the peer must still exist whenever the link answers a write.
    link.SetResponder([this](const Bytes& written, ScriptedLink& on) {
        for (Bytes& frame : Respond(written)) {
            on.Queue(std::move(frame));
        }
    });
}

std::vector<Bytes> AdapterPeer::Respond(const Bytes& written) {
    std::vector<Bytes> answers;
    // The serial wake-up line and torn writes are not frames; a real adapter ignores them too.
    if (written.size() != kAdapterFrameSize || written[0] != kAdapterStart) {
        return answers;
    }
    AdapterFrameBytes frame{};
    // The size check above guarantees the written block fits the fixed-size frame exactly.
    std::copy(written.begin(), written.end(), frame.begin());
    // Byte 1 selects the frame kind, and byte 3 is echoed back as the code in answers.
    switch (frame[1]) {
    case kAdapterCommand:
        commands.emplace_back(frame[3], AdapterFrameValue(frame));
        if (acknowledgeCommands) {
            answers.push_back(ToBytes(EncodeAdapterFrame(kAdapterAnswer, 0, frame[3], 0)));
        }
        break;
    case kAdapterQuery:
        // Queries are counted even when left unanswered; an answer carries statusValue as its
        // argument.
        ++queries;
        if (acknowledgeCommands) {
            answers.push_back(
                ToBytes(EncodeAdapterFrame(kAdapterAnswer, 0, frame[3], statusValue)));
        }
        break;
    case kAdapterCanMessage: {
        CanMessage message;
        DecodeCanMessageFrame(frame, message);
        sentMessages.push_back(message);
        // With no bus set, the message is still recorded but nothing comes back, like a bus with
        // no controller on it.
        if (bus) {
            for (const CanMessage& answer : bus(message)) {
                answers.push_back(ToBytes(EncodeCanMessageFrame(answer)));
            }
        }
        break;
    }
    default:
        break;
    }
    return answers;
}

} // namespace kestrova::test
