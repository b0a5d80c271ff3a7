// The configuration page's system commands, each with the wait the controller needs after it.
#pragma once

#include "KOVA/KOVA_Interface.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrova {

enum class ConfigSystemCommand { SaveToFlash, LoadFromFlash, FactoryDefaults, Reset };

// The value written to _system_command.
int32_t SystemCommandCode(ConfigSystemCommand command);
// How long the controller is left alone after the command before the next exchange.
int SystemCommandWaitMs(ConfigSystemCommand command);

// Writes the command and waits; false when the controller did not acknowledge it.
bool SendConfigSystemCommand(CKOVA_Interface& controller, ConfigSystemCommand command);

} // namespace kestrova
