// The bytecode image a build produces (header, code, HALT) and the image file that carries it
// together with the variable names: written by a build, read back by a download.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

constexpr std::array<uint8_t, 4> kImageMagic = {0x21, 0x53, 0x43, 0x52}; // "!SCR"
constexpr size_t kImageHeaderSize = 10; // execution starts right after it
constexpr size_t kCodeLengthOffset = 5;
constexpr size_t kVariableCountOffset = 8;
// A reader keeps no more names than the variable list can show.
constexpr size_t kMaxImageFileNames = 256;

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t offset);

// An image file as read back.
struct ScriptImage {
    uint16_t codeLength = 0;    // L: bytes from offset 10 to the end of the code, HALT included
    std::vector<uint8_t> bytes; // the whole file
    uint16_t variableCount = 0; // N from the header
    // min(N, 256) names in index order; a name missing from a short name area is empty.
    std::vector<std::string> variableNames;
};

// Creates or replaces the file: the image, then each name followed by a zero byte. False when
// it cannot be written completely; then no partial file is left behind.
bool WriteImageFile(const std::string& path, std::span<const uint8_t> image,
                    std::span<const std::string> variableNames);

// Reads an image file; fails when it cannot be read, lacks the magic, or is shorter than its
// header and code.
std::optional<ScriptImage> ReadImageFile(const std::string& path);
std::optional<ScriptImage> ParseImageFile(std::vector<uint8_t> contents);

} // namespace kestrova
