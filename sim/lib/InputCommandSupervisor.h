// Decides, step by step, which analog or pulse input commands each motor and whether the center
// and min/max safety checks let it: a motor powered on (or taken over by an input) while its
// input stands away from center waits until the input is centred; an input read outside its
// calibrated range (a broken wire) holds the motor while it lasts.
#pragma once

#include "IoModel.h"
#include "MotorModel.h"

#include <optional>
#include <span>
#include <vector>

namespace kestrova::sim {

class InputCommandSupervisor {
public:
    // An input counts as centred within its dead band and, whatever the dead band, within this
    // share of its span: a swinging input passes center between two steps.
    static constexpr float kCentreTolerance = 0.02f;

    explicit InputCommandSupervisor(int motors) : m_motors(static_cast<size_t>(motors)) {}

    struct Checks {
        bool centerSafety = false;
        bool minMaxSafety = false;
    };

    // One entry per motor: the input's set-point, or nullopt when no input commands it. The
    // first command input of a motor wins (inputs come analog first, each kind by channel).
    std::vector<std::optional<InputCommand>> Supervise(std::span<const CommandInput> inputs,
                                                       std::span<const MotorModel> motors,
                                                       Checks checks);

private:
    struct Source {
        bool pulse = false;
        int channel = 0;
        CommandMode mode = CommandMode::None;
        bool operator==(const Source&) const = default;
    };
    struct MotorState {
        std::optional<Source> source;
        bool powered = false;
        bool outOfRange = false;
        bool centreHold = false;
    };

    InputCommand Check(const CommandInput& input, bool powered, Checks checks, MotorState& state);

    std::vector<MotorState> m_motors;
};

} // namespace kestrova::sim
