/*
 * Writes and reads back the image file. Writing appends each variable name and a zero byte to the
 * bytecode image and replaces the file in one step. Reading loads the whole file through stdio and
 * hands the bytes to ParseImageFile, which checks the magic and that the file covers the header
 * and the code, then splits up to min(N, 256) names from the bytes after the code.
 */
#include "script/ScriptImage.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace kestrova {

// Little-endian: the byte at offset is the low half, so 0x34, 0x12 reads as 0x1234. The caller
// must keep offset + 1 inside the span.
uint16_t ReadU16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

bool WriteImageFile(const std::string& path, std::span<const uint8_t> image,
                    std::span<const std::string> variableNames) {
    std::string content(reinterpret_cast<const char*>(image.data()), image.size());
    for (const std::string& name : variableNames) {
        content.append(name).push_back('\0');
    }
    // Replaced whole: a half-written image would be downloaded as if it were whole.
    return WriteFileAtomically(path, content).written;
}

std::optional<ScriptImage> ParseImageFile(std::vector<uint8_t> contents) {
    if (contents.size() < kImageHeaderSize ||
        !std::equal(kImageMagic.begin(), kImageMagic.end(), contents.begin())) {
        return std::nullopt;
    }
    ScriptImage image;
    image.codeLength = ReadU16(contents, kCodeLengthOffset);
    image.variableCount = ReadU16(contents, kVariableCountOffset);
    const size_t nameArea = kImageHeaderSize + image.codeLength;
    // A download sends 10 + L bytes; a shorter file would send bytes that do not exist.
    if (contents.size() < nameArea) {
        return std::nullopt;
    }
    const size_t wanted = std::min<size_t>(image.variableCount, kMaxImageFileNames);
    size_t start = nameArea;
    // Each name runs to the next zero byte or to the end of the file. Example: N = 3 with a name
    // area of "a", zero, "b" gives "a" and "b"; start then passes the end, the loop stops, and
    // resize adds an empty third name.
    while (image.variableNames.size() < wanted && start < contents.size()) {
        const auto end = std::find(contents.begin() + static_cast<std::ptrdiff_t>(start),
                                   contents.end(), uint8_t{0});
        image.variableNames.emplace_back(contents.begin() + static_cast<std::ptrdiff_t>(start),
                                         end);
        start = static_cast<size_t>(end - contents.begin()) + 1;
    }
    image.variableNames.resize(wanted);
    image.bytes = std::move(contents);
    return image;
}

std::optional<ScriptImage> ReadImageFile(const std::string& path) {
    // stdio rather than a stream: a directory or an unreadable file must fail, not throw.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<uint8_t> contents;
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        contents.insert(contents.end(), chunk, chunk + count);
    }
    // fread returning 0 means either end of file or an error, and ferror tells the two apart. The
    // file is closed in both cases.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::nullopt;
    }
    return ParseImageFile(std::move(contents));
}

} // namespace kestrova
