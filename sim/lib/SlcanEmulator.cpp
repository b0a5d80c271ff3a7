/*
 * Emulates the command side of a serial-line CAN adapter. HandleLine dispatches on a line's first
 * character and keeps the open state and bit rate between lines. HandleFrame passes standard
 * frames to the controllers through AnswerCanMessage at the selected bit rate and appends the
 * encoded answer frame, if there is one, after the acknowledgement.
 */
#include "SlcanEmulator.h"

#include "CanBusAnswer.h"
#include "comm/can/SlcanCodec.h"

namespace kestrova::sim {
namespace {

const std::string kAccepted(1, kSlcanEnd);
const std::string kRefused(1, kSlcanBell);

} // namespace

std::string SlcanEmulator::HandleLine(std::string_view line) {
    // An empty line, a bare terminator, is accepted and changes nothing.
    if (line.empty()) {
        return kAccepted;
    }
    const std::string_view argument = line.substr(1);
    switch (line[0]) {
    case 'S': {
        // Only a single digit is taken. "S10" or "S" is refused, and the bit-per-second value is
        // kept in kbit/s.
        const std::optional<int32_t> bitRate =
            argument.size() == 1 ? SlcanBitrateOfDigit(argument[0]) : std::nullopt;
        if (m_open || !bitRate) {
            return kRefused;
        }
        m_bitrateKbit = *bitRate / 1000;
        return kAccepted;
    }
    case 'O':
    case 'C': {
        const bool opening = line[0] == 'O';
        // "O" when already open or "C" when already closed is refused, as is any trailing text.
        if (!argument.empty() || m_open == opening) {
            return kRefused;
        }
        m_open = opening;
        return kAccepted;
    }
    case 't':
    case 'T':
        return HandleFrame(line);
    case 'V':
        return "V1013" + kAccepted;
    case 'N':
        return "NKSIM" + kAccepted;
    case 'F':
        return "F00" + kAccepted;
    default:
        return kRefused;
    }
}

std::string SlcanEmulator::HandleFrame(std::string_view line) {
    const SlcanLine decoded = DecodeSlcanLine(line);
    if (!m_open || decoded.kind == SlcanLineKind::Malformed) {
        return kRefused;
    }
    // Extended frames are acknowledged with "Z" but never reach the bus.
    if (line[0] == 'T') {
        return "Z" + kAccepted;
    }
    // The "z" acknowledgement comes first and a controller's answer frame follows it in the same
    // reply. When nobody answers, only the acknowledgement goes back.
    std::string reply = "z" + kAccepted;
    if (const std::optional<CanMessage> answer =
            AnswerCanMessage(m_bus, decoded.message, m_bitrateKbit)) {
        reply += EncodeSlcanFrame(*answer);
    }
    return reply;
}

} // namespace kestrova::sim
