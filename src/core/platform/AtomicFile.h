// Replacing a file whole, so that a crash or a full disk never leaves half of it.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrova {

// Writes `content` to a temporary file in the same directory, flushes it to the disk and renames
// it over `path`. On failure the old file is untouched and no temporary file is left behind.
// A symbolic link at `path` is kept and its target replaced.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view content);

} // namespace kestrova
