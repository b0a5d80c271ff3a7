// "Write Configurations": the values the trees show, turned into object writes in the
// controller's order, then the refresh of the items a write may change.
#pragma once

#include "config/ConfigModel.h"
#include "config/ConfigProgress.h"
#include "config/ConfigRead.h"

#include <string_view>
#include <vector>

namespace kestrova {

class CKOVA_Interface;

inline constexpr std::string_view kControllerChangedMessage =
    "Failed to save configuration data because of connection disconnected with motor "
    "controller.";

struct ConfigWriteStep {
    int object = 0;
    int subIndex = 0;
    bool isFloat = false;
    int32_t integer = 0;
    float real = 0.0f;
};

// Every write the trees ask for, in order: the left tree (controller-wide items, then each motor
// by ascending object index), the right tree, then the eight masks. An item that holds no usable
// value (a number text that is not a number, an option that shows no choice) is left out, so the
// controller keeps its own value.
std::vector<ConfigWriteStep> PlanConfigurationWrite(const ConfigModel& model);

// Writes go only to the controller the trees were built for: same port and same device id, as
// several controllers can share one port behind a CAN adapter.
bool IsShownController(const ConfigModel& model, const CKOVA_Interface& controller);

enum class ConfigWriteStatus {
    Written,
    NoController,   // nothing to write to
    OtherController // refused: show kControllerChangedMessage
};

struct ConfigWriteResult {
    ConfigWriteStatus status = ConfigWriteStatus::NoController;
    int writes = 0;
    int failedWrites = 0;
    ConfigReadSummary refresh;
};

// Writes the planned values (failed writes do not stop it), then refreshes the trees.
ConfigWriteResult WriteConfiguration(ConfigModel& model, CKOVA_Interface* controller,
                                     const ProgressCallback& progress = {});

} // namespace kestrova
