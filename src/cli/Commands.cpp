#include "Cli.h"

namespace kestrova::cli {

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {};
    return commands;
}

} // namespace kestrova::cli
