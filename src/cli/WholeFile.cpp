/*
 * Reads a whole file in binary mode and returns either its bytes or the errno from the failed open
 * or read.
 */
#include "WholeFile.h"

#include <cerrno>
#include <cstdio>

namespace kestrova::cli {

WholeFile ReadWholeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {std::nullopt, errno};
    }
    std::string contents;
    char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        contents.append(chunk, count);
    }
    // errno is taken before fclose can change it. A read that stopped at end of file gives 0, and
    // an empty file gives an empty string, not nullopt.
    const int error = std::ferror(file) != 0 ? errno : 0;
    std::fclose(file);
    if (error != 0) {
        return {std::nullopt, error};
    }
    return {std::move(contents), 0};
}

} // namespace kestrova::cli
