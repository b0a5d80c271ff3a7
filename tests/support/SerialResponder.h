// Turns a PtyPeer into controllers on a serial line: the bytes that arrive are cut into request
// frames, and a function decides the answer to each.
#pragma once

#include "KOVA/ProtocolFrame.h"
#include "PtyPeer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova::test {

// Answer to one well-formed request frame; an empty answer stays silent.
using RequestResponder =
    std::function<PtyPeer::Answer(uint8_t deviceId, const ObjectMessage& request)>;

// Bytes that do not form a valid request are dropped, as a controller would.
PtyPeer::Handler SerialRequests(RequestResponder responder);

// A 13-byte frame as a controller sends it.
std::vector<uint8_t> AnswerBytes(uint8_t deviceId, uint8_t command, uint16_t index,
                                 uint8_t subIndex, const ValueBytes& value);
// The usual answer: class 0x40 for a read, 0x20 for a write, with the value in `typeCode`.
std::vector<uint8_t> ValueAnswer(uint8_t deviceId, const ObjectMessage& request, uint8_t typeCode,
                                 const ValueBytes& value);
PtyPeer::Answer AtOnce(std::vector<uint8_t> bytes);

} // namespace kestrova::test
