/*
 * Holds the command table that Commands returns: each entry joins a command's name, its help text
 * and the handler declared in the included headers. The table is a function-local static, so it is
 * built on the first call and every later call returns the same vector by reference.
 */
#include "Cli.h"
#include "ConfigCommands.h"
#include "ControllerCommands.h"
#include "DictionaryCommand.h"
#include "FirmwareCommands.h"
#include "MonitorCommand.h"
#include "MotorCommands.h"
#include "ObjectCommands.h"
#include "ScanCommands.h"
#include "ScriptCommands.h"

namespace kestrova::cli {

const std::vector<CommandSpec>& Commands() {
    // The usage texts are padded with spaces so that their descriptions start at one column;
    // aligning a new entry means padding its literal by hand. A command with several forms puts
    // each further form on its own line after "\n" and a two-space indent, while long single forms
    // such as scan's simply run on.
    static const std::vector<CommandSpec> commands = {
        {"info", "info                                    identify --id on --port", RunInfo},
        {"get", "get OBJECT [SUB] [--int|--float]        print the object's value", RunGet},
        {"set", "set OBJECT [SUB] VALUE [--int|--float]  write; print the acknowledged value",
         RunSet},
        {"objects", "objects                                 the object dictionary, one a line",
         RunObjects},
        {"config",
         "config save FILE | config load FILE [--verify]  the configuration file\n"
         "  config diff FILE                        the values the controller holds otherwise",
         RunConfig},
        {"ports", "ports                                   the devices the scan walks, in order",
         RunPorts},
        {"scan",
         "scan [--port PATH]... [--from N] [--to M] [--baud N] [--quiet]  find controllers; one "
         "line each, ending with the link options that reach it",
         RunScan},
        {"command", "command CH power-on|power-off|clear-fault|quick-stop|slowdown-stop",
         RunMotorCommand},
        {"estop", "estop                                   emergency stop", RunEmergencyStop},
        {"status", "status [CH]                             status and fault bits of each motor",
         RunStatus},
        {"flash", "flash save|load|defaults                store, restore or reset the settings",
         RunFlash},
        {"reset", "reset                                   restart the controller", RunReset},
        {"firmware",
         "firmware info FILE | firmware update FILE [--boot-port PATH] [--boot-baud N] "
         "[--boot-timeout MS]",
         RunFirmware},
        {"monitor", "monitor OBJECT[:SUB]... [--rate HZ] [--count N]  CSV: time_ms,value,...",
         RunMonitor},
        {"script",
         "script build FILE                       compile; write FILE's image and listing\n"
         "  script download FILE                    build FILE (or take a .bin) and send it\n"
         "  script run | script stop                start or stop the controller's script\n"
         "  script vars [FILE] [--watch [--rate HZ] [--count N]]  the script's variables",
         RunScript},
    };
    // The reference stays valid for the whole program, since the static outlives every caller.
    return commands;
}

} // namespace kestrova::cli
