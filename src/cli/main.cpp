#include "Cli.h"
#include "platform/FtdiLatency.h"

#include <iostream>

int main(int argc, char** argv) {
    // Short answers from FTDI ports come at once instead of after the driver's 16 ms.
    kestrova::SetFtdiLatencyTimers();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return kestrova::cli::RunCli(arguments, std::cout, std::cerr);
}
