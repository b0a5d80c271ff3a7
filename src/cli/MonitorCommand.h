// "monitor OBJECT[:SUB]... [--rate HZ] [--count N]": objects sampled at a steady rate, printed
// as CSV lines "time_ms,value,...".
#pragma once

#include "Cli.h"

namespace kestrova::cli {

int RunMonitor(CliContext& context);

} // namespace kestrova::cli
