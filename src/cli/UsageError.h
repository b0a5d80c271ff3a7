// kestrova-cli: how a command says that it was called wrongly.
#pragma once

#include "Cli.h"

#include <string>
#include <string_view>

namespace kestrova::cli {

// One line on stderr; returns the usage exit status.
int UsageError(CliContext& context, const std::string& message);

// "COMMAND: unknown option WORD"; a link option given after the command is told where it goes.
std::string UnknownOption(std::string_view command, std::string_view word);

} // namespace kestrova::cli
