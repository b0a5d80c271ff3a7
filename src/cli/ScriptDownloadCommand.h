// "script download FILE": builds a script (or takes a .bin image) and sends the image to the
// controller with the script page's download sequence, showing progress; Ctrl-C cancels.
#pragma once

#include "Cli.h"

#include <string>

namespace kestrova::cli {

int DownloadScript(CliContext& context, const std::string& file);

} // namespace kestrova::cli
