// Where the user guide lies: beside the program in a build tree, in the data directory once the
// program is installed.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrova {

inline constexpr const char* kHelpFileName = "help.html";

// The first of <programDirectory>/help.html and <programDirectory>/<dataFromPrograms>/help.html
// that exists; the one beside the program when neither does. dataFromPrograms is relative
// ("../share/kestrova"); an empty one stands for the layout this program was built for.
std::filesystem::path HelpPagePath(const std::filesystem::path& programDirectory,
                                   std::string_view dataFromPrograms = {});

} // namespace kestrova
