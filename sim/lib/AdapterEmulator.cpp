/*
 * Answers host frames the way the adapter would. Configuration commands change the bus state or
 * bit rate and are echoed back, the status query reports both, and unknown kinds and codes are
 * refused. CAN messages are passed to AnswerCanMessage only while the bus is on, together with the
 * bit rate kept here, so a controller replies only when its own rate matches.
 */
#include "AdapterEmulator.h"

#include "CanBusAnswer.h"

#include <algorithm>
#include <array>

namespace kestrova::sim {
namespace {

constexpr std::array<uint32_t, 8> kBitrates = {1000, 800, 500, 250, 125, 50, 25, 10};

AdapterFrameBytes Refusal(uint8_t code) {
    return EncodeAdapterFrame(kAdapterRefusal, 0, code, 0);
}

AdapterFrameBytes Answer(uint8_t code, uint32_t value) {
    return EncodeAdapterFrame(kAdapterAnswer, 0, code, value);
}

} // namespace

std::optional<AdapterFrameBytes>
AdapterEmulator::HandleFrame(std::span<const uint8_t, kAdapterFrameSize> frame) {
    switch (frame[1]) {
    case kAdapterCommand:
        return HandleCommand(frame[3], AdapterFrameValue(frame));
    case kAdapterQuery:
        if (frame[3] != kStatusQueryCode) {
            return Refusal(frame[3]);
        }
        return Answer(kStatusQueryCode,
                      (m_busOn ? 1u : 0u) | (static_cast<uint32_t>(m_bitrateKbit) << 16));
    case kAdapterCanMessage: {
        CanMessage message;
        DecodeCanMessageFrame(frame, message);
        return HandleCanMessage(message);
    }
    default:
        return Refusal(frame[3]);
    }
}

std::optional<AdapterFrameBytes> AdapterEmulator::HandleCommand(uint8_t code, uint32_t argument) {
    switch (code) {
    // These codes change no state and are only acknowledged.
    case 1:
    case 2:
    case 9:
    case 10:
        break;
    case 3:
        // A rate outside kBitrates, such as 300, is refused and the previous rate is kept.
        if (std::find(kBitrates.begin(), kBitrates.end(), argument) == kBitrates.end()) {
            return Refusal(code);
        }
        m_bitrateKbit = static_cast<int>(argument);
        break;
    case 5:
        if (argument > 1) {
            return Refusal(code);
        }
        m_busOn = argument == 1;
        break;
    default:
        return Refusal(code);
    }
    return Answer(code, argument);
}

std::optional<AdapterFrameBytes> AdapterEmulator::HandleCanMessage(const CanMessage& message) {
    // With the bus off, a CAN message is dropped without any reply frame.
    if (!m_busOn) {
        return std::nullopt;
    }
    const std::optional<CanMessage> reply = AnswerCanMessage(m_bus, message, m_bitrateKbit);
    if (!reply) {
        return std::nullopt;
    }
    return EncodeCanMessageFrame(*reply);
}

} // namespace kestrova::sim
