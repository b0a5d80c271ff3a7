// "config save FILE" and "config load FILE": the configuration file of one controller.
#pragma once

#include "Cli.h"

#include <ostream>
#include <string>
#include <vector>

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::cli {

// Opens and identifies the controller of the link options, then runs the command on it.
int RunConfig(CliContext& context);

// The command on a controller that is already open and identified (its counts decide what a file
// holds). `args` is the command's arguments after "config".
int RunConfigOn(CKOVA_Interface& controller, const std::vector<std::string>& args,
                std::ostream& out, std::ostream& err);

} // namespace kestrova::cli
