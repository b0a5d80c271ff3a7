// kestrova-cli: shared types of the command handlers.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the controller, the file or the build failed
constexpr int kExitUsage = 2;

struct LinkOptions {
    std::string port;
    int baud = 115200;
    int deviceId = 1;
    bool can = false;
    int canBitrateKbit = 1000;
    int timeoutMs = 30;
    bool timeoutGiven = false; // a scan keeps the settings' time-out unless told
};

struct CliContext {
    LinkOptions link;
    std::vector<std::string> args; // the command's own arguments, after its name
    std::ostream& out;
    std::ostream& err;
};

using CommandHandler = int (*)(CliContext& context);

struct CommandSpec {
    const char* name;
    const char* usage; // one line for --help, starting with the command's name
    CommandHandler run;
};

// Every command the program knows, in the order --help lists them.
const std::vector<CommandSpec>& Commands();

// Whether NAME is one of the link options above ("--port", "--timeout", ...).
bool IsLinkOption(std::string_view name);

// Parses the link options and the command, runs it and returns the exit status.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace kestrova::cli
