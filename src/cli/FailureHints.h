// Error messages that point to the fix: what a failed exchange most likely means, and which
// channels the controller really has.
#pragma once

#include "Cli.h"
#include "KOVA/KOVA_Interface.h"
#include "objects/ObjectDictionary.h"

#include <optional>
#include <string>
#include <string_view>

namespace kestrova::cli {

// A failure in words; "no answer" goes on with the likely causes that apply to these options, a
// failed port with what the port said of it (the connection's LinkFault).
std::string FailureWithHints(ExchangeFailure failure, std::string_view linkFault,
                             const LinkOptions& link);
// The connection's last failure, read now: call it before any other exchange.
std::string FailureWithHints(const CKOVA_Interface& controller, const LinkOptions& link);

// The sub-indexes an object kind answers on for this controller ("motors", 1 to 2).
struct ChannelRange {
    int first;
    int last;
    std::string_view what; // plural, as in "2 motors"
};
std::optional<ChannelRange> ChannelRangeOf(SubIndexKind kind, const ControllerIdentity& identity);

// "channels 1 to 2 (the controller has 2 motors)", or "no channel (the controller has no ...)".
std::string DescribeRange(const ChannelRange& range);

// After an error answer: when the controller identifies and the sub-index lies outside what it
// has, the sentence that says so; else empty.
std::string ChannelOutsideNote(CKOVA_Interface& controller, SubIndexKind kind, int subIndex);

// What a failed read or write of this object says: the failure with its hints, and after an
// error answer the channel note. Reads the failure before the note's own exchanges.
std::string ObjectFailureWithHints(CKOVA_Interface& controller, const LinkOptions& link,
                                   const ObjectEntry* entry, int subIndex);

// For a per-channel object named without its channel, the channels to choose from (as
// DescribeRange says them, or "a channel" when the controller does not identify); else nothing.
std::optional<std::string> ChannelsToName(CKOVA_Interface& controller, const ObjectEntry* entry);

} // namespace kestrova::cli
