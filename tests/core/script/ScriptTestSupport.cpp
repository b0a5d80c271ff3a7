/*
 * Compiles script text and collects each message the compiler's callback delivers, together with
 * the compiled image and the error count, into one CompileResult. Messages and CodeHex then give
 * views of that result: the bare message texts, and the instruction bytes after the image header.
 * Hex and FromHex convert between byte spans and space-separated lower-case hex. The file helpers
 * pass raw bytes through TempDir's string-based read and write.
 */
#include "ScriptTestSupport.h"

#include "script/ScriptImage.h"

#include "TempDir.h"

#include <cstdio>

namespace kestrova::test {

std::vector<std::string> CompileResult::Messages() const {
    std::vector<std::string> texts;
    for (const Delivered& d : delivered) {
        const std::string_view marker = " : Error : ";
        const size_t start = d.message.find(marker);
        // Without the marker the whole message is kept; with it the text starts right after it, so
        // "a.scr(3) : Error : bad\r\n" becomes "bad\r\n" before the CR LF is trimmed below.
        std::string text = d.message.substr(start == std::string::npos ? 0 : start + marker.size());
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            text.resize(text.size() - 2);
        }
        texts.push_back(text);
    }
    return texts;
}

std::string CompileResult::CodeHex() const {
    const std::vector<uint8_t>& image = compiled.image;
    // A truncated image would make the subspan below run past the end, so a placeholder is
    // returned instead.
    if (image.size() < kImageHeaderSize) {
        return "(no header)";
    }
    return Hex(std::span(image).subspan(kImageHeaderSize));
}

CompileResult Compile(std::string_view source, const std::string& fileName) {
    CompileResult result;
    ScriptCompilation compilation = CompileScriptText(
        fileName, source, [&result](std::string_view message, uint32_t positionWord) {
            result.delivered.push_back({std::string(message), positionWord});
        });
    result.compiled = std::move(compilation.compiled);
    result.errorCount = compilation.errorCount;
    return result;
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    // Room for two hex digits, the terminator and one spare byte.
    char digits[4];
    for (const uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        if (!text.empty()) {
            text += ' ';
        }
        text += digits;
    }
    return text;
}

std::vector<uint8_t> FromHex(std::string_view hex) {
    std::vector<uint8_t> bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char c : hex) {
        // Any other character maps to -1 and is skipped, so "21 53" and "2153" both give {0x21,
        // 0x53}; a lone digit left at the end is dropped.
        const int nibble = (c >= '0' && c <= '9')   ? c - '0'
                           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                    : -1;
        if (nibble < 0) {
            continue;
        }
        value = value * 16 + static_cast<unsigned>(nibble);
        if (++digits == 2) {
            bytes.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    const std::string content = TempDir::ReadFile(path);
    return {content.begin(), content.end()};
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    // The explicit length keeps zero bytes that a C-string conversion would stop at.
    TempDir::WriteFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace kestrova::test
