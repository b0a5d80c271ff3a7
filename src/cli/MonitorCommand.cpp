/*
 * Implements "monitor". It parses OBJECT[:SUB] words and the sampling options, opens the
 * controller and refuses any per-channel object named without a channel. It then reads each object
 * once per SamplingLoop round and writes one CSV row per round. The header row is written only
 * after the first round's reads, so a failure that ends the watch in that round leaves no header.
 * A failed read that FailureEndsWatch lets pass gives an empty field, and each row is flushed as
 * soon as it is written.
 */
#include "MonitorCommand.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ObjectArgument.h"
#include "SamplingLoop.h"
#include "UsageError.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrova::cli {
namespace {

constexpr const char* kUsage = "usage: monitor OBJECT[:SUB]... [--rate HZ] [--count N]";

// subIndexGiven tells ":0" apart from no sub-index at all. asFloat chooses between a float read
// and an int32 read.
struct MonitoredObject {
    ObjectRef object;
    int subIndex = 0;
    bool subIndexGiven = false;
    bool asFloat = false;
};

// "_velocity:1", "124:1", "_bv": the sub-index defaults to 0, as for get. On a bad word returns
// the reason.
std::variant<MonitoredObject, std::string> ParseMonitoredObject(std::string_view word) {
    MonitoredObject monitored;
    std::string_view name = word;
    // The last colon splits the word: "124:1" gives the name "124" and sub-index 1. "_bv" keeps
    // sub-index 0 and subIndexGiven false.
    if (const size_t colon = word.rfind(':'); colon != std::string_view::npos) {
        const auto subIndex = ParseInteger(word.substr(colon + 1), 0, 255);
        if (!subIndex) {
            return "sub-index must be 0 to 255, not '" + std::string(word.substr(colon + 1)) + "'";
        }
        monitored.subIndex = static_cast<int>(*subIndex);
        monitored.subIndexGiven = true;
        name = word.substr(0, colon);
    }
    const auto object = ParseObjectArgument(name);
    if (!object) {
        return UnknownObjectMessage(name);
    }
    monitored.object = *object;
    // An index with no dictionary entry is read as int32.
    monitored.asFloat = object->entry != nullptr && object->entry->IsFloat();
    return monitored;
}

// The column's name: the long name (or the index) and the sub-index, whatever the user typed.
std::string ColumnName(const MonitoredObject& monitored) {
    // The sub-index always appears, even when it defaulted. An unknown index 124 read as "124:1"
    // gives the column "124:1".
    const std::string object = monitored.object.entry != nullptr
                                   ? monitored.object.entry->longName
                                   : std::to_string(monitored.object.index);
    return object + ":" + std::to_string(monitored.subIndex);
}

// The value in the tool's forms, or nothing when the read failed.
std::optional<std::string> Sample(CKOVA_Interface& controller, const MonitoredObject& monitored) {
    if (monitored.asFloat) {
        float value = 0.0f;
        if (!controller.GetVal(value, monitored.object.index, monitored.subIndex)) {
            return std::nullopt;
        }
        return FormatFloat(value);
    }
    int32_t value = 0;
    if (!controller.GetVal(value, monitored.object.index, monitored.subIndex)) {
        return std::nullopt;
    }
    return FormatInt(value);
}

int ParseMonitorArguments(CliContext& context, std::vector<MonitoredObject>& objects,
                          SamplingOptions& options) {
    // This is a copy, so TakeSamplingOptions can change it without touching context.args. The
    // words left after it should all be objects.
    std::vector<std::string> words = context.args;
    if (const auto error = TakeSamplingOptions(words, options)) {
        return UsageError(context, "monitor: " + *error);
    }
    for (const std::string& word : words) {
        // Any "--" word still present is not a sampling option, so it is reported as unknown.
        if (word.starts_with("--")) {
            return UsageError(context, UnknownOption("monitor", word));
        }
        const auto parsed = ParseMonitoredObject(word);
        if (const auto* reason = std::get_if<std::string>(&parsed)) {
            return UsageError(context, "monitor: " + *reason);
        }
        const auto& monitored = std::get<MonitoredObject>(parsed);
        // Write-only objects are rejected before the port is opened. Indexes with no entry cannot
        // be checked, so they pass.
        if (monitored.object.entry != nullptr && !monitored.object.entry->IsReadable()) {
            return UsageError(context,
                              "monitor: " + ObjectLabel(monitored.object) + " is write-only");
        }
        objects.push_back(monitored);
    }
    if (objects.empty()) {
        return UsageError(context, kUsage);
    }
    return kExitOk;
}

// A per-channel object without its channel would only get error answers: the user learns
// the channels instead, before the recording starts.
int MissingChannel(CliContext& context, const std::vector<MonitoredObject>& objects,
                   CKOVA_Interface& controller) {
    for (const MonitoredObject& monitored : objects) {
        // Objects given with a sub-index are never checked. ChannelsToName gives nothing for
        // objects without channels or without an entry, so a value here implies that entry is set.
        const std::optional<std::string> channels =
            monitored.subIndexGiven ? std::nullopt
                                    : ChannelsToName(controller, monitored.object.entry);
        if (channels) {
            return UsageError(context, "monitor: " + ObjectLabel(monitored.object) +
                                           " needs a channel after its name: " + *channels +
                                           ", e.g. monitor " + monitored.object.entry->longName +
                                           ":1");
        }
    }
    return kExitOk;
}

// This must run straight after the failed read, so that ObjectFailureWithHints still sees that
// read's failure.
void ReportFailedRead(CliContext& context, const MonitoredObject& monitored,
                      CKOVA_Interface& controller) {
    context.err << "kestrova-cli: reading " << ObjectLabel(monitored.object) << " sub-index "
                << monitored.subIndex << " of " << DescribeTarget(context.link) << ": "
                << ObjectFailureWithHints(controller, context.link, monitored.object.entry,
                                          monitored.subIndex)
                << "\n";
}

} // namespace

int RunMonitor(CliContext& context) {
    std::vector<MonitoredObject> objects;
    SamplingOptions options;
    if (const int status = ParseMonitorArguments(context, objects, options); status != kExitOk) {
        return status;
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    if (const int status = MissingChannel(context, objects, *link.controller); status != kExitOk) {
        return status;
    }
    SamplingLoop loop(options);
    // first is true only during the first round; the loop ends when NextRound returns false.
    for (bool first = true; loop.NextRound(); first = false) {
        std::vector<std::string> fields;
        for (const MonitoredObject& monitored : objects) {
            const std::optional<std::string> value = Sample(*link.controller, monitored);
            // FailureEndsWatch decides from the round and the failure whether a failed read stops
            // the command.
            if (!value && FailureEndsWatch(first, link.controller->LastFailure())) {
                ReportFailedRead(context, monitored, *link.controller);
                return kExitFailed;
            }
            // An empty field keeps the row's columns in line with the header.
            fields.push_back(value.value_or(""));
        }
        if (first) {
            std::vector<std::string> names;
            for (const MonitoredObject& monitored : objects) {
                names.push_back(ColumnName(monitored));
            }
            context.out << CsvLine("time_ms", names) << "\n";
        }
        // Each row starts with the round's time in ms.
        context.out << CsvLine(std::to_string(loop.RoundTimeMs()), fields) << "\n" << std::flush;
    }
    return kExitOk;
}

} // namespace kestrova::cli
