/*
 * Picks the user guide's path by checking the two candidates in order and returning the first that
 * is a regular file.
 */
#include "install/HelpLocation.h"

#include "KestrovaVersion.h"

#include <system_error>

namespace kestrova {

std::filesystem::path HelpPagePath(const std::filesystem::path& programDirectory,
                                   std::string_view dataFromPrograms) {
    namespace fs = std::filesystem;
    const fs::path beside = programDirectory / kHelpFileName;
    const fs::path installed =
        (programDirectory / (dataFromPrograms.empty() ? kDataDirFromPrograms : dataFromPrograms) /
         kHelpFileName)
            .lexically_normal();
    // A failed check, such as a missing or unreadable directory, sets this code instead of
    // throwing and counts as absent.
    std::error_code error;
    for (const fs::path& candidate : {beside, installed}) {
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return beside;
}

} // namespace kestrova
