/*
 * Three whole-controller commands that check their arguments before opening the link, so a usage
 * error exits 2 without touching the port. RunStatus identifies the controller to learn its motor
 * count and prints two lines for each motor; RunFlash looks its word up in a table of system
 * commands; RunReset sends the reset command. Every controller failure is reported through Failed
 * with the target and hints, and exits 1.
 */
#include "ControllerCommands.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "ObjectArgument.h"
#include "UsageError.h"
#include "config/SystemCommands.h"
#include "monitor/ControllerListRules.h"
#include "monitor/MotorLampLabels.h"
#include "objects/ObjectDictionary.h"

#include <array>
#include <string>
#include <string_view>

namespace kestrova::cli {
namespace {

// Returns the exit status itself, so callers can write "return Failed(...)".
int Failed(CliContext& context, const std::string& what, const CKOVA_Interface& controller) {
    context.err << "kestrova-cli: " << what << " " << DescribeTarget(context.link) << ": "
                << FailureWithHints(controller, context.link) << "\n";
    return kExitFailed;
}

// Two lines per motor: the status word and the fault word, in hex as the Controller List page
// shows them, then the names of the set bits as the Motor Control page's lamps call them.
bool PrintMotorStatus(CliContext& context, CKOVA_Interface& controller, int motor) {
    // Both words are read before anything is printed, so a failed read prints neither line for
    // that motor.
    int32_t status = 0;
    int32_t fault = 0;
    if (!controller.GetVal(status, obj::kStatus, motor) ||
        !controller.GetVal(fault, obj::kFault, motor)) {
        return false;
    }
    context.out << "motor " << motor << " status " << StatusCellText(status) << ": "
                << NameSetBits(StatusLampLabels(), status) << "\n"
                << "motor " << motor << " fault " << FaultCellText(fault) << ": "
                << NameSetBits(FaultLampLabels(), fault) << "\n";
    return true;
}

// Links each flash word to its system command and to the line printed after it succeeds.
struct FlashAction {
    std::string_view word;
    ConfigSystemCommand command;
    std::string_view done;
};

constexpr std::array<FlashAction, 3> kFlashActions = {{
    {"save", ConfigSystemCommand::SaveToFlash, "configuration saved to flash"},
    {"load", ConfigSystemCommand::LoadFromFlash, "configuration loaded from flash"},
    {"defaults", ConfigSystemCommand::FactoryDefaults, "factory default values loaded"},
}};

} // namespace

// The channel is first checked against 1 to 255 without the controller, then against the motor
// count that Identify reports. Example: on a controller with 4 motors, "status 6" exits 2 with the
// range of motors, although the port was opened.
int RunStatus(CliContext& context) {
    if (context.args.size() > 1) {
        return UsageError(context, "usage: status [CH]");
    }
    std::optional<int64_t> channel;
    if (!context.args.empty()) {
        channel = ParseInteger(context.args[0], 1, 255);
        if (!channel) {
            return UsageError(context, "status: channel must be 1 to 255, not " + context.args[0]);
        }
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    CKOVA_Interface& controller = *link.controller;
    if (!controller.Identify()) {
        return Failed(context, "status: identify", controller);
    }
    const int motors = controller.Identity().motors;
    if (channel && *channel > motors) {
        return UsageError(context, "status: motor " + context.args[0] +
                                       " does not exist: " + DescribeRange({1, motors, "motors"}));
    }
    // With no channel the loop covers motors 1 through the count; with one channel it covers that
    // motor only.
    const int first = channel ? static_cast<int>(*channel) : 1;
    const int last = channel ? first : motors;
    for (int motor = first; motor <= last; ++motor) {
        // Stops at the first failed motor; lines already printed for earlier motors stay in the
        // output.
        if (!PrintMotorStatus(context, controller, motor)) {
            return Failed(context, "status: reading motor " + std::to_string(motor) + " of",
                          controller);
        }
    }
    return kExitOk;
}

int RunFlash(CliContext& context) {
    constexpr const char* kUsage = "usage: flash save|load|defaults";
    if (context.args.size() != 1) {
        return UsageError(context, kUsage);
    }
    const FlashAction* action = nullptr;
    // The words are unique, so at most one entry matches.
    for (const FlashAction& candidate : kFlashActions) {
        if (candidate.word == context.args[0]) {
            action = &candidate;
        }
    }
    if (action == nullptr) {
        return UsageError(context, "flash: unknown action " + context.args[0] + "; " + kUsage);
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // Unlike status, flash and reset send their command without identifying the controller first.
    if (!SendConfigSystemCommand(*link.controller, action->command)) {
        return Failed(context, "flash " + context.args[0] + " on", *link.controller);
    }
    context.out << action->done << " (" << DescribeTarget(context.link) << ")\n";
    return kExitOk;
}

int RunReset(CliContext& context) {
    if (!context.args.empty()) {
        return UsageError(context, "usage: reset");
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    if (!SendConfigSystemCommand(*link.controller, ConfigSystemCommand::Reset)) {
        return Failed(context, "reset", *link.controller);
    }
    // The line names the target from the link options only; the controller's reply is not read
    // back here.
    context.out << "reset sent to " << DescribeTarget(context.link) << "\n";
    return kExitOk;
}

} // namespace kestrova::cli
