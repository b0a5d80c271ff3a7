/*
 * Implements two commands. "command CH ACTION" writes the action's code to the command object on
 * the motor's sub-index. "estop" runs EmergencyStop and reports how many of its writes the
 * controller acknowledged. Failures are worded with FailureWithHints. For command, an error answer
 * also brings a note that names the motor channels the controller really has.
 */
#include "MotorCommands.h"

#include "ControllerLink.h"
#include "FailureHints.h"
#include "KOVA/EmergencyStop.h"
#include "ObjectArgument.h"
#include "UsageError.h"
#include "objects/ObjectDictionary.h"

#include <array>
#include <string>
#include <string_view>

namespace kestrova::cli {
namespace {

struct MotorAction {
    std::string_view word;
    int32_t code;
};

// This table maps each action word to its command code. FindAction searches it in order and
// returns nullptr for a word it lacks.
constexpr std::array<MotorAction, 5> kMotorActions = {{
    {"power-on", motorcmd::kPowerOn},
    {"power-off", motorcmd::kPowerOff},
    {"clear-fault", motorcmd::kClearFault},
    {"quick-stop", motorcmd::kQuickStop},
    {"slowdown-stop", motorcmd::kSlowdownStop},
}};

// This count is used only in the success message, as the number of writes acknowledged out of.
constexpr int kStopWrites = 5;

const MotorAction* FindAction(std::string_view word) {
    for (const MotorAction& action : kMotorActions) {
        if (action.word == word) {
            return &action;
        }
    }
    return nullptr;
}

} // namespace

int RunMotorCommand(CliContext& context) {
    constexpr const char* kUsage =
        "usage: command CH power-on|power-off|clear-fault|quick-stop|slowdown-stop";
    if (context.args.size() != 2) {
        return UsageError(context, kUsage);
    }
    // Both arguments are checked before the port is opened, so a usage error never opens the port.
    const auto channel = ParseInteger(context.args[0], 1, 255);
    if (!channel) {
        return UsageError(context, "command: channel must be 1 to 255, not " + context.args[0]);
    }
    const MotorAction* action = FindAction(context.args[1]);
    if (action == nullptr) {
        return UsageError(context, "command: unknown action " + context.args[1] + "; " + kUsage);
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    int32_t value = action->code;
    // The sub-index of the command object is the motor channel.
    if (!link.controller->SetVal(value, obj::kCommand, static_cast<int>(*channel))) {
        // Taken before the channel note, whose exchanges replace them.
        const ExchangeFailure failure = link.controller->LastFailure();
        const std::string linkFault = link.controller->LinkFault();
        // The channel note is built only for an error answer, and only after the failure and fault
        // above have been copied.
        const std::string note = failure == ExchangeFailure::ErrorAnswer
                                     ? ChannelOutsideNote(*link.controller, SubIndexKind::Motor,
                                                          static_cast<int>(*channel))
                                     : std::string();
        context.err << "kestrova-cli: " << action->word << " on motor " << *channel << " of "
                    << DescribeTarget(context.link) << ": "
                    << FailureWithHints(failure, linkFault, context.link) << note << "\n";
        return kExitFailed;
    }
    context.out << action->word << " sent to motor " << *channel << " of "
                << DescribeTarget(context.link) << "\n";
    return kExitOk;
}

int RunEmergencyStop(CliContext& context) {
    if (!context.args.empty()) {
        return UsageError(context, "usage: estop");
    }
    ControllerLink link;
    if (const int status = OpenController(context, link); status != kExitOk) {
        return status;
    }
    // EmergencyStop returns the number of acknowledged writes. Zero means none got through and is
    // reported as a failure.
    const int acknowledged = EmergencyStop(*link.controller);
    if (acknowledged == 0) {
        context.err << "kestrova-cli: emergency stop of " << DescribeTarget(context.link) << ": "
                    << FailureWithHints(*link.controller, context.link) << "\n";
        return kExitFailed;
    }
    // A one-motor controller refuses the writes to motor 2; that is not a failure.
    context.out << "emergency stop sent: " << acknowledged << " of " << kStopWrites
                << " writes acknowledged\n";
    return kExitOk;
}

} // namespace kestrova::cli
