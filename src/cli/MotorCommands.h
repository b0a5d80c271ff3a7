// The commands that act on motors at once: command and estop.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

// command CH power-on|power-off|clear-fault|quick-stop|slowdown-stop
int RunMotorCommand(CliContext& context);
// The emergency-stop sequence; every write is sent even when one fails.
int RunEmergencyStop(CliContext& context);

} // namespace kestrova::cli
