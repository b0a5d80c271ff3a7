// firmware info FILE | firmware update FILE [--boot-port PATH] [--boot-baud N] [--boot-timeout MS]
#pragma once

#include "Cli.h"

namespace kestrova::cli {

int RunFirmware(CliContext& context);

} // namespace kestrova::cli
