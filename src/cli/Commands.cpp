#include "Cli.h"
#include "FirmwareCommands.h"
#include "ObjectCommands.h"

namespace kestrova::cli {

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = {
        {"info", "info                                    identify --id on --port", RunInfo},
        {"get", "get OBJECT [SUB] [--int|--float]        print the object's value", RunGet},
        {"set", "set OBJECT [SUB] VALUE [--int|--float]  write; print the acknowledged value",
         RunSet},
        {"firmware",
         "firmware info FILE | firmware update FILE [--boot-port PATH] [--boot-baud N] "
         "[--boot-timeout MS]",
         RunFirmware},
    };
    return commands;
}

} // namespace kestrova::cli
