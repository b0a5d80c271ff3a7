// "config diff FILE" and "config load FILE --verify": a configuration file compared with the
// controller.
#pragma once

#include "Cli.h"

#include <string>
#include <vector>

namespace kestrova::cli {

// True for the forms this command handles; `args` is what follows "config".
bool IsConfigCompareCommand(const std::vector<std::string>& args);

// Opens and identifies the controller, then compares. Exit 0 when the controller holds (diff) or
// took (verify) every value of the file, 1 when not or on a failure.
int RunConfigCompare(CliContext& context);

} // namespace kestrova::cli
