// The commands that ask a controller about itself or act on the whole controller: status,
// flash and reset.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

// status [CH]: status and fault words of one or every motor, each set bit by its lamp's name.
int RunStatus(CliContext& context);
// flash save|load|defaults: the configuration page's flash commands, with their waits.
int RunFlash(CliContext& context);
// reset: the configuration page's "Reset Controller".
int RunReset(CliContext& context);

} // namespace kestrova::cli
