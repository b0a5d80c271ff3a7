#include "Cli.h"
#include "ConfigCommands.h"
#include "ObjectCommands.h"
#include "ScriptCommands.h"

namespace kestrova::cli {

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"info", "info                                    identify --id on --port", RunInfo},
        {"get", "get OBJECT [SUB] [--int|--float]        print the object's value", RunGet},
        {"set", "set OBJECT [SUB] VALUE [--int|--float]  write; print the acknowledged value",
         RunSet},
        {"config", "config save FILE | config load FILE     the configuration file", RunConfig},
        {"script",
         "script build FILE                       compile; write FILE's image and listing",
         RunScript},
    };
    return commands;
}

} // namespace kestrova::cli
