/*
 * Routes one CAN message to the controller whose device id equals its identifier and checks that
 * the controller listens at this bit rate. The answer is re-encoded as a full-length reply under
 * the same identifier.
 */
#include "CanBusAnswer.h"

namespace kestrova::sim {
namespace {

constexpr size_t kReadRequestLength = 4;

} // namespace

std::optional<CanMessage> AnswerCanMessage(ControllerBus& bus, const CanMessage& message,
                                           int bitrateKbit) {
    // Messages shorter than four bytes get no answer.
    if (message.length < kReadRequestLength) {
        return std::nullopt;
    }
    VirtualController* controller = bus.FindByDeviceId(static_cast<int>(message.identifier));
    if (controller == nullptr || controller->CanBitrateKbit() != bitrateKbit) {
        return std::nullopt; // nobody on the bus at this id and bit rate
    }
    const ObjectMessage request =
        DecodeCanPayload(std::span<const uint8_t>(message.data.data(), message.length));
    // A write shorter than a full payload is answered here with an error of the same type code and
    // a zeroed value. It never reaches Dispatch, so the controller does not handle it and it is
    // not logged.
    const bool shortWrite =
        CommandClassOf(request.command) == kClassWrite && message.length < kCanPayloadSize;
    std::optional<ObjectMessage> answer;
    if (shortWrite) {
        answer = request;
        answer->command = kClassError | TypeCodeOf(request.command);
        answer->value = {};
    } else {
        answer = bus.Dispatch(*controller, request);
    }
    if (!answer) {
        return std::nullopt;
    }
    CanMessage reply;
    reply.identifier = message.identifier;
    reply.length = static_cast<uint8_t>(kCanPayloadSize);
    reply.data = EncodeCanPayload(*answer);
    return reply;
}

} // namespace kestrova::sim
