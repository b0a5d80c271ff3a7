// kestrova-cli run inside the test program, as a shell would see it: the exit status, what each
// stream printed and how long it took. For the tests that link the command line.
#pragma once

#include "Cli.h"
#include "platform/Clock.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::cli {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
    uint64_t ms = 0;
};

inline CliRun RunCommandLine(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const uint64_t start = TickCountMs();
    const int status = RunCli(arguments, out, err);
    return {status, out.str(), err.str(), TickCountMs() - start};
}

} // namespace kestrova::cli
