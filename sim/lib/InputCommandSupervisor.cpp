/*
 * Turns each motor's commanding input into an InputCommand, one step at a time. Per motor it
 * remembers the last source, the power state and the holds, so that power-up, a change of source
 * and a mended wire are seen as edges.
 */
#include "InputCommandSupervisor.h"

#include "SimObjects.h"

#include <cmath>

namespace kestrova::sim {

std::vector<std::optional<InputCommand>>
InputCommandSupervisor::Supervise(std::span<const CommandInput> inputs,
                                  std::span<const MotorModel> motors, Checks checks) {
    std::vector<std::optional<InputCommand>> commands(m_motors.size());
    // Motors beyond either the supervisor's count or the given motors stay nullopt.
    for (size_t index = 0; index < m_motors.size() && index < motors.size(); ++index) {
        MotorState& state = m_motors[index];
        const bool powered = motors[index].IsPowered();
        const CommandInput* input = nullptr;
        for (const CommandInput& candidate : inputs) {
            if (candidate.motor == static_cast<int>(index) + 1) {
                input = &candidate;
                break;
            }
        }
        if (input == nullptr) {
            // Forgetting the source makes the input count as taking command when it returns, so it
            // must pass center again.
            state = MotorState{};
        } else {
            commands[index] = Check(*input, powered, checks, state);
        }
        // Kept even without an input, so the power-up edge is measured against the previous step.
        state.powered = powered;
    }
    return commands;
}

InputCommand InputCommandSupervisor::Check(const CommandInput& input, bool powered, Checks checks,
                                           MotorState& state) {
    InputCommand command;
    command.mode = input.mode;
    command.fraction = input.converted;
    command.centred = std::fabs(input.converted) <= kCentreTolerance;

    const Source source{input.pulse, input.channel, input.mode};
    const bool takesCommand = state.source != source;
    const bool poweredUp = powered && !state.powered;
    const bool outOfRange = checks.minMaxSafety && input.outOfRange;
    // A mended wire brings the input back as if it took command anew.
    const bool wireMended = state.outOfRange && !outOfRange;
    state.source = source;
    state.outOfRange = outOfRange;

    if (!checks.centerSafety) {
        state.centreHold = false;
    } else if (takesCommand || poweredUp || wireMended) {
        state.centreHold = !command.centred;
    } else if (command.centred) {
        state.centreHold = false;
    }

    command.hold = state.centreHold || outOfRange;
    if (state.centreHold) {
        command.safetyBits |= input.pulse ? status::kPiCenterSafety : status::kAiCenterSafety;
    }
    if (outOfRange) {
        command.safetyBits |= input.pulse ? status::kPiMinMaxSafety : status::kAiMinMaxSafety;
    }
    return command;
}

} // namespace kestrova::sim
