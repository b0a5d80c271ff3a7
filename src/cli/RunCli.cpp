#include "Cli.h"

namespace kestrova::cli {

int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    (void)arguments;
    (void)out;
    err << "kestrova-cli: no command\n";
    return kExitUsage;
}

} // namespace kestrova::cli
