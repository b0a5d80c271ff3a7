/*
 * Builds error text for a failed exchange in up to three parts. It starts with the failure's
 * wording. For NoAnswer it adds the causes that fit the link options, CAN or serial. After an
 * ErrorAnswer it adds a note when the sub-index lies outside the channels the controller reports.
 * ChannelRangeOf turns a sub-index kind and the controller's identity into a span of channels, and
 * DescribeRange puts that span into words. The channel note and ChannelsToName call Identify,
 * which runs exchanges and replaces the controller's last failure, so a caller must read that
 * failure before calling them.
 */
#include "FailureHints.h"

#include "KOVA/ExchangeStatus.h"

namespace kestrova::cli {
namespace {

// The Numbered32 kind always spans 1 to this count, whatever the controller's identity says.
constexpr int kNumberedChannels = 32;

// The text starts with "; " so it can be appended straight after the failure wording. The option
// values shown are the ones this run used.
std::string NoAnswerCauses(const LinkOptions& link) {
    std::string causes = "; check ";
    if (link.can) {
        causes += "the CAN bit rate (--can-bitrate " + std::to_string(link.canBitrateKbit) +
                  "), the device id (--id " + std::to_string(link.deviceId) +
                  ") and that the controller is on the adapter's bus";
    } else {
        causes += "the baud rate (--baud " + std::to_string(link.baud) +
                  "), whether the controller sits behind a USB-CAN adapter (--can), the device "
                  "id (--id " +
                  std::to_string(link.deviceId) + ") and that no other program reads " + link.port;
    }
    return causes + "; `kestrova-cli scan` finds controllers and prints their options";
}

// "motor" for "motors", "entry" for "entries".
std::string Singular(std::string_view plural) {
    // "entries" drops "ies" and gains "y", giving "entry". "motors" drops its "s", giving "motor".
    // A word that does not end in "s" is returned unchanged.
    if (plural.ends_with("ies")) {
        return std::string(plural.substr(0, plural.size() - 3)) + "y";
    }
    return std::string(plural.substr(0, plural.size() - (plural.ends_with('s') ? 1 : 0)));
}

} // namespace

std::string FailureWithHints(ExchangeFailure failure, std::string_view linkFault,
                             const LinkOptions& link) {
    // A read's wording, as DescribeFailure.
    std::string text = ExchangeFailureText(failure, false, linkFault);
    // Only NoAnswer gets the list of causes; every other failure returns its wording alone.
    if (failure == ExchangeFailure::NoAnswer) {
        text += NoAnswerCauses(link);
    }
    return text;
}

std::string FailureWithHints(const CKOVA_Interface& controller, const LinkOptions& link) {
    return FailureWithHints(controller.LastFailure(), controller.LinkFault(), link);
}

// Every range starts at 1. The counts from the identity may be zero, which gives last 0 and first
// 1, an empty range. Controller and ScriptVariable objects have no channels and give nullopt.
std::optional<ChannelRange> ChannelRangeOf(SubIndexKind kind, const ControllerIdentity& identity) {
    switch (kind) {
    case SubIndexKind::Motor:
        return ChannelRange{1, identity.motors, "motors"};
    case SubIndexKind::DigitalInput:
        return ChannelRange{1, identity.digitalInputs, "digital inputs"};
    case SubIndexKind::DigitalOutput:
        return ChannelRange{1, identity.digitalOutputs, "digital outputs"};
    case SubIndexKind::AnalogInput:
        return ChannelRange{1, identity.analogInputs, "analog inputs"};
    case SubIndexKind::PulseInput:
        return ChannelRange{1, identity.pulseInputs, "pulse inputs"};
    case SubIndexKind::Numbered32:
        return ChannelRange{1, kNumberedChannels, "entries"};
    case SubIndexKind::SerialPort:
        return ChannelRange{1, 2, "serial ports"};
    case SubIndexKind::Controller:
    case SubIndexKind::ScriptVariable:
        break;
    }
    return std::nullopt;
}

std::string DescribeRange(const ChannelRange& range) {
    // For example, identity.motors of 0 gives {1, 0} and "no channel (the controller has no
    // motors)".
    if (range.last < range.first) {
        return "no channel (the controller has no " + std::string(range.what) + ")";
    }
    if (range.last == range.first) {
        // {1, 1, "motors"} gives "channel 1 (the controller has 1 motor)". The singular is used
        // only when the count is 1.
        const std::string what = range.last == 1 ? Singular(range.what) : std::string(range.what);
        return "channel " + std::to_string(range.first) + " (the controller has " +
               std::to_string(range.last) + " " + what + ")";
    }
    // {1, 2, "motors"} gives "channels 1 to 2 (the controller has 2 motors)". The count printed is
    // last, which equals the number of channels because first is 1.
    return "channels " + std::to_string(range.first) + " to " + std::to_string(range.last) +
           " (the controller has " + std::to_string(range.last) + " " + std::string(range.what) +
           ")";
}

std::string ChannelOutsideNote(CKOVA_Interface& controller, SubIndexKind kind, int subIndex) {
    // When the controller does not identify there is nothing to compare against, so no note is
    // added.
    if (!controller.Identify()) {
        return {};
    }
    const auto range = ChannelRangeOf(kind, controller.Identity());
    // A sub-index inside the range, or a kind with no range, adds nothing; the note only names
    // sub-indexes the controller lacks.
    if (!range || (subIndex >= range->first && subIndex <= range->last)) {
        return {};
    }
    return "; channel " + std::to_string(subIndex) + " does not exist: it takes " +
           DescribeRange(*range);
}

std::string ObjectFailureWithHints(CKOVA_Interface& controller, const LinkOptions& link,
                                   const ObjectEntry* entry, int subIndex) {
    // Taken before the channel note, whose exchanges replace them.
    const ExchangeFailure failure = controller.LastFailure();
    std::string text = FailureWithHints(failure, controller.LinkFault(), link);
    // The note is added only after an error answer, and only for a known dictionary entry.
    if (failure == ExchangeFailure::ErrorAnswer && entry != nullptr) {
        text += ChannelOutsideNote(controller, entry->subIndexKind, subIndex);
    }
    return text;
}

std::optional<std::string> ChannelsToName(CKOVA_Interface& controller, const ObjectEntry* entry) {
    // The identity is empty here because the kind alone decides whether a range exists. This only
    // tests whether the object is per-channel, before any exchange is made.
    if (entry == nullptr || !ChannelRangeOf(entry->subIndexKind, ControllerIdentity{})) {
        return std::nullopt;
    }
    if (!controller.Identify()) {
        return "a channel";
    }
    // The same kind gave a range above, so the optional holds a value here too.
    return DescribeRange(*ChannelRangeOf(entry->subIndexKind, controller.Identity()));
}

} // namespace kestrova::cli
