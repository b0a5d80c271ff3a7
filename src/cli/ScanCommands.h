// The commands that look for controllers: ports and scan.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

// The devices a full scan walks, in its order: FTDI adapters, then serial ports.
int RunPorts(CliContext& context);
// The full scan, or only the ports given with --port; one line per controller found.
int RunScan(CliContext& context);

} // namespace kestrova::cli
