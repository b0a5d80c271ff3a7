// "script build FILE | download FILE | run | stop | vars [FILE] [--watch]": the script tools.
#pragma once

#include "Cli.h"

#include <string>
#include <string_view>

namespace kestrova::cli {

int RunScript(CliContext& context);

// Compiles FILE into its image and listing beside it and prints the messages one a line, as the
// script page lists them. kExitOk, or kExitFailed after one line on stderr.
int BuildScript(CliContext& context, const std::string& path);

// FILE itself when it names an image (".bin" in any case), else the image beside the script.
std::string ScriptImagePath(const std::string& file);
bool IsImageFile(std::string_view path);

// The words of a script command's usage, for its own messages.
inline constexpr const char* kScriptUsage =
    "usage: kestrova-cli script build FILE | download FILE | run | stop | "
    "vars [FILE] [--watch [--rate HZ] [--count N]]";

} // namespace kestrova::cli
