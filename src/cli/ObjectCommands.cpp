/*
 * Runs the info, get and set commands against one controller object. get and set share one path.
 * ParseObjectRequest turns the words into an ObjectRequest. The command then checks the object's
 * access and, for set, the value, all before OpenController, so a usage error never opens the
 * link. With the link open, MissingChannel may stop a request that gives no sub-index, and the
 * read or write goes through GetVal or SetVal in float or integer form. A failed exchange goes to
 * ExchangeFailed, which prints hints and returns kExitFailed, while a bad request returns
 * UsageError's status.
 */
#include "ObjectCommands.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ObjectArgument.h"
#include "UsageError.h"
#include "comm/scan/ModelName.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {
namespace {

// What get and set were asked: the object, its sub-index, the value form and (for set) the value.
struct ObjectRequest {
    // Its entry is null for an index the dictionary does not know; the access checks and the
    // channel hint then have no entry to look at.
    ObjectRef object;
    int subIndex = 0;
    // Tells a typed sub-index 0 from the default 0, which only MissingChannel needs.
    bool subIndexGiven = false;
    bool asFloat = false;
    // The raw value word; set parses it only once asFloat is known.
    std::string valueText;
};

// Splits OBJECT [SUB] [VALUE] and --int/--float; on a usage error returns its exit status.
int ParseObjectRequest(CliContext& context, bool wantsValue, ObjectRequest& request) {
    // Only used to start messages with the command's name.
    const char* command = wantsValue ? "set" : "get";
    std::vector<std::string> words;
    // Empty when neither flag appears. Repeating the same flag is accepted, and mixing the two is
    // an error.
    std::optional<bool> forcedFloat;
    for (const std::string& argument : context.args) {
        if (argument == "--int" || argument == "--float") {
            const bool asFloat = argument == "--float";
            if (forcedFloat && *forcedFloat != asFloat) {
                return UsageError(context, std::string(command) + ": --int and --float exclude "
                                                                  "each other");
            }
            forcedFloat = asFloat;
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            return UsageError(context, UnknownOption(command, argument));
        } else {
            words.push_back(argument);
        }
    }
    // get takes OBJECT [SUB] and set takes OBJECT [SUB] VALUE. So "set _vc 100" has two words and
    // no sub-index, while "set _vc 1 100" has three and sub-index 1.
    const size_t minimum = wantsValue ? 2 : 1;
    if (words.size() < minimum || words.size() > minimum + 1) {
        return UsageError(context, std::string("usage: ") +
                                       (wantsValue ? "set OBJECT [SUB] VALUE [--int|--float]"
                                                   : "get OBJECT [SUB] [--int|--float]"));
    }
    const auto object = ParseObjectArgument(words[0]);
    if (!object) {
        return UsageError(context, std::string(command) + ": " + UnknownObjectMessage(words[0]));
    }
    request.object = *object;
    // A sub-index is only present when the optional word is, and it is always the second word.
    if (words.size() == minimum + 1) {
        const auto subIndex = ParseInteger(words[1], 0, 255);
        if (!subIndex) {
            return UsageError(context, std::string(command) + ": sub-index must be 0 to 255, not " +
                                           words[1]);
        }
        request.subIndex = static_cast<int>(*subIndex);
        request.subIndexGiven = true;
    }
    if (wantsValue) {
        // The value is always the last word, whether or not a sub-index came before it.
        request.valueText = words.back();
    }
    const bool dictionaryFloat = object->entry != nullptr && object->entry->IsFloat();
    // A flag overrides the dictionary's type. An object the dictionary does not know is treated as
    // an integer unless --float is given.
    request.asFloat = forcedFloat.value_or(dictionaryFloat);
    return kExitOk;
}

std::string Where(const CliContext& context, const ObjectRequest& request) {
    return ObjectLabel(request.object) + " sub-index " + std::to_string(request.subIndex) + " of " +
           DescribeTarget(context.link);
}

int ExchangeFailed(CliContext& context, const char* verb, const ObjectRequest& request,
                   CKOVA_Interface& controller) {
    // verb is "reading" or "writing". The hints get the object's entry and sub-index so they can
    // speak about that object.
    context.err << "kestrova-cli: " << verb << " " << Where(context, request) << ": "
                << ObjectFailureWithHints(controller, context.link, request.object.entry,
                                          request.subIndex)
                << "\n";
    return kExitFailed;
}

// A per-channel object asked without its channel: the controller would only give an error
// answer, so the user learns the channels it has instead. Returns kExitOk when there is nothing
// to say.
int MissingChannel(CliContext& context, const char* command, const ObjectRequest& request,
                   CKOVA_Interface& controller) {
    // ChannelsToName is skipped entirely when a sub-index was typed, so a given sub-index is never
    // second-guessed.
    const ObjectEntry* entry = request.object.entry;
    const std::optional<std::string> channels =
        request.subIndexGiven ? std::nullopt : ChannelsToName(controller, entry);
    if (!channels) {
        return kExitOk;
    }
    // "set _vc 1" takes the 1 for the value: the example shows where both go.
    const bool isSet = std::string_view(command) == "set";
    // For get on _velocity_command this prints "... needs a channel after its name: CHANNELS, e.g.
    // get _velocity_command 1".
    return UsageError(context, std::string(command) + ": " + ObjectLabel(request.object) +
                                   (isSet ? " needs a channel between its name and the value: "
                                          : " needs a channel after its name: ") +
                                   *channels + ", e.g. " + command + " " + entry->longName + " 1" +
                                   (isSet ? " VALUE" : ""));
}

} // namespace

int RunInfo(CliContext& context) {
    // info takes no arguments of its own. Link options come before the command and are already in
    // context.link.
    if (!context.args.empty()) {
        return UsageError(context, "usage: info");
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // Identity() is only read after Identify() succeeds, so the fields printed below come from
    // this controller's answer.
    if (!link.controller->Identify()) {
        context.err << "kestrova-cli: identify " << DescribeTarget(context.link) << ": "
                    << FailureWithHints(*link.controller, context.link) << "\n";
        return kExitFailed;
    }
    const ControllerIdentity& id = link.controller->Identity();
    // The port and device id come from the link settings and the controller object, while every
    // "reported" field comes from the identity answer.
    context.out << "port: " << context.link.port << "\n"
                << "device id: " << link.controller->DeviceId() << "\n"
                << "vendor id: " << FormatInt(id.vendorId) << "\n"
                << "product id: " << FormatInt(id.productId) << "\n"
                << "model: " << ModelName(id.productId) << "\n"
                << "motor type: " << FormatInt(id.motorType) << " (" << MotorTypeName(id.motorType)
                << ")\n"
                << "reported device id: " << FormatInt(id.reportedDeviceId) << "\n"
                << "software version: " << FormatFloat(id.softwareVersion) << "\n"
                << "hardware version: " << FormatFloat(id.hardwareVersion) << "\n"
                << "digital inputs: " << FormatInt(id.digitalInputs) << "\n"
                << "digital outputs: " << FormatInt(id.digitalOutputs) << "\n"
                << "analog inputs: " << FormatInt(id.analogInputs) << "\n"
                << "pulse inputs: " << FormatInt(id.pulseInputs) << "\n"
                << "motors: " << FormatInt(id.motors) << "\n";
    return kExitOk;
}

int RunGet(CliContext& context) {
    ObjectRequest request;
    // The same parser as set, with no value word expected.
    if (const int status = ParseObjectRequest(context, false, request); status != kExitOk) {
        return status;
    }
    // Reading a write-only object can act on some firmware; the tool never does it.
    if (request.object.entry != nullptr && !request.object.entry->IsReadable()) {
        return UsageError(context, "get: " + ObjectLabel(request.object) + " is write-only");
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    CKOVA_Interface& controller = *link.controller;
    // A non-zero status here is the usage error for a missing channel, already printed.
    if (const int status = MissingChannel(context, "get", request, controller); status != 0) {
        return status;
    }
    // The type of value selects the float or the int32_t GetVal overload, and the output uses the
    // matching format.
    if (request.asFloat) {
        float value = 0.0f;
        if (!controller.GetVal(value, request.object.index, request.subIndex)) {
            return ExchangeFailed(context, "reading", request, controller);
        }
        context.out << FormatFloat(value) << "\n";
    } else {
        int32_t value = 0;
        if (!controller.GetVal(value, request.object.index, request.subIndex)) {
            return ExchangeFailed(context, "reading", request, controller);
        }
        context.out << FormatInt(value) << "\n";
    }
    return kExitOk;
}

int RunSet(CliContext& context) {
    ObjectRequest request;
    if (const int status = ParseObjectRequest(context, true, request); status != kExitOk) {
        return status;
    }
    // Read-only objects are refused before the value is parsed or the link is opened. An unknown
    // index passes, since it has no entry to check.
    if (request.object.entry != nullptr && !request.object.entry->IsWritable()) {
        return UsageError(context, "set: " + ObjectLabel(request.object) + " is read-only");
    }
    // Both forms are parsed, but only the one asFloat selects decides. "1.5" without --float on an
    // integer object fails as "not a 32-bit integer".
    const auto floatValue = ParseFloatValue(request.valueText);
    const auto intValue = ParseInt32Value(request.valueText);
    if (request.asFloat ? !floatValue : !intValue) {
        return UsageError(context, "set: " + request.valueText + " is not " +
                                       (request.asFloat ? "a number" : "a 32-bit integer"));
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    CKOVA_Interface& controller = *link.controller;
    if (const int status = MissingChannel(context, "set", request, controller); status != 0) {
        return status;
    }
    if (request.asFloat) {
        float value = *floatValue;
        if (!controller.SetVal(value, request.object.index, request.subIndex)) {
            return ExchangeFailed(context, "writing", request, controller);
        }
        // Echoes the value sent, in the same form get prints it. This is the parsed value, not a
        // read-back from the controller.
        context.out << FormatFloat(value) << "\n";
    } else {
        int32_t value = *intValue;
        if (!controller.SetVal(value, request.object.index, request.subIndex)) {
            return ExchangeFailed(context, "writing", request, controller);
        }
        context.out << FormatInt(value) << "\n";
    }
    return kExitOk;
}

} // namespace kestrova::cli
