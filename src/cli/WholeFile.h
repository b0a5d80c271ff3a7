// Reading a whole file for the commands, with the reason when it cannot be read.
#pragma once

#include <optional>
#include <string>

namespace kestrova::cli {

struct WholeFile {
    std::optional<std::string> contents;
    int error = 0; // errno when the contents are missing
};

WholeFile ReadWholeFile(const std::string& path);

} // namespace kestrova::cli
