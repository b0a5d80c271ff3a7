// The objects command: the object dictionary as tab-separated lines, for people and for the
// shell's completion.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

int RunObjects(CliContext& context);

} // namespace kestrova::cli
