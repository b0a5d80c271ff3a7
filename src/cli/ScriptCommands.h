// "script build FILE": compile a script into its image and listing beside it.
#pragma once

#include "Cli.h"

namespace kestrova::cli {

int RunScript(CliContext& context);

} // namespace kestrova::cli
