// The commands that talk to one controller object at a time: info, get, set.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

int RunInfo(CliContext& context);
int RunGet(CliContext& context);
int RunSet(CliContext& context);

} // namespace kestrova::cli
