// "script vars [FILE] [--watch [--rate HZ] [--count N]]": the running script's variables, named
// from the image of FILE (the script or its .bin), once as a list or watched as CSV lines.
#pragma once

#include "Cli.h"

#include <string>
#include <vector>

namespace kestrova::cli {

int ShowScriptVariables(CliContext& context, std::vector<std::string> words);

} // namespace kestrova::cli
