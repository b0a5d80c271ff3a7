// Helpers of the script compiler tests: compile a text and look at its bytes and messages.
#pragma once

#include "script/ScriptBuildFiles.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::test {

struct Delivered {
    std::string message; // as delivered, CR LF included
    uint32_t positionWord;
};

struct CompileResult {
    CompiledScript compiled;
    int32_t errorCount = 0;
    std::vector<Delivered> delivered;

    // The message texts without the "file(line) : Error : " prefix and the CR LF.
    std::vector<std::string> Messages() const;
    // The instructions: the bytes after the header, HALT included, as lower-case hex.
    std::string CodeHex() const;
};

CompileResult Compile(std::string_view source, const std::string& fileName = "test.scr");

// "21 53 43 52"
std::string Hex(std::span<const uint8_t> bytes);
std::vector<uint8_t> FromHex(std::string_view hex);

// Whole files as bytes (over TempDir's text helpers).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes);

} // namespace kestrova::test
