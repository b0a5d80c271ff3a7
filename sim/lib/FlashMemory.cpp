/*
 * Reads and writes the controllers' flash as a line-based text file, and keeps the parsed map in
 * FlashMemory. ParseFlashText reads back what FormatFlashText writes: floats keep a decimal point
 * or exponent so they return as floats, and scripts go as uppercase hex. When a path is set, Store
 * writes the file before it changes memory, so memory holds only what the file holds.
 */
#include "FlashMemory.h"

#include "platform/AtomicFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kestrova::sim {
namespace {

constexpr std::string_view kHeader = "# kestrova-sim flash";

// Words are split on spaces, tabs and carriage returns, so a file saved with CRLF line ends parses
// the same.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos) {
            break;
        }
        const size_t end = line.find_first_of(" \t\r", start);
        words.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return words;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be the number. "12x", or "1.5" read as an int, fails rather than reading
    // 12 or 1.
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseValue(std::string_view text, WireValue& value) {
    // Any '.', 'e', 'E' or 'n' selects the float path, which also catches "inf" and "nan"; those
    // parse but are refused as non-finite. Plain "42" stays an integer.
    if (text.find_first_of(".eEn") != std::string_view::npos) {
        float real = 0.0f;
        if (!ParseNumber(text, real) || !std::isfinite(real)) {
            return false;
        }
        value.isFloat = true;
        value.real = real;
        return true;
    }
    return ParseNumber(text, value.integer);
}

// Two hex digits make a byte, with no prefix or separator. "0A1f" gives 0x0A and 0x1F, and an odd
// length fails.
bool ParseHex(std::string_view text, std::vector<uint8_t>& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2) {
            return false;
        }
        bytes.push_back(byte);
    }
    return true;
}

std::string FormatValue(const WireValue& value) {
    char text[48];
    if (value.isFloat) {
        // "%.9g" round-trips every float; a bare integer-looking float gets its decimal point.
        // to_chars keeps the point when the simulator runs inside a program with a comma locale.
        const auto result =
            std::to_chars(text, text + sizeof text, value.real, std::chars_format::general, 9);
        std::string out(text, result.ptr);
        // A whole float such as 2.0f comes out as "2". The appended ".0" makes ParseValue read it
        // back as a float, not as the integer 2.
        if (out.find_first_of(".en") == std::string::npos) {
            out += ".0";
        }
        return out;
    }
    std::snprintf(text, sizeof text, "%d", value.integer);
    return text;
}

} // namespace

FlashFileResult ParseFlashText(std::string_view text) {
    FlashFileResult result;
    FlashImage* current = nullptr;
    int lineNumber = 0;
    size_t at = 0;
    // Every error clears what was parsed, so a malformed file never yields partial contents. The
    // error also names the 1-based number of the line that failed.
    const auto fail = [&](const char* what) {
        result.ok = false;
        result.contents.clear();
        result.error = "line " + std::to_string(lineNumber) + ": " + what;
        return result;
    };
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++lineNumber;
        const std::vector<std::string_view> words = SplitWords(line);
        // Blank lines and any line whose first word starts with '#' are skipped, the header
        // included, so the header is optional.
        if (words.empty() || words[0].starts_with("#")) {
            continue;
        }
        if (words[0] == "controller") {
            int id = 0;
            if (words.size() != 2 || !ParseNumber(words[1], id)) {
                return fail("expected \"controller ID\"");
            }
            // operator[] reopens a controller named twice, so a later section appends to the
            // earlier one's values.
            current = &result.contents[id];
        } else if (words[0] == "value") {
            FlashValue value;
            if (current == nullptr) {
                return fail("value before any controller line");
            }
            if (words.size() != 4 || !ParseNumber(words[1], value.index) ||
                !ParseNumber(words[2], value.subIndex) || !ParseValue(words[3], value.value)) {
                return fail("expected \"value INDEX SUB VALUE\"");
            }
            current->values.push_back(value);
        } else if (words[0] == "script") {
            if (current == nullptr) {
                return fail("script before any controller line");
            }
            // A later script line replaces the earlier one, since ParseHex clears the bytes first.
            if (words.size() != 2 || !ParseHex(words[1], current->script)) {
                return fail("expected \"script HEX\"");
            }
        } else {
            return fail("unknown item");
        }
    }
    result.ok = true;
    return result;
}

std::string FormatFlashText(const FlashContents& contents) {
    std::ostringstream out;
    out << kHeader << '\n';
    // The map is ordered, so controllers come out by ascending id and the same contents always
    // give the same text.
    for (const auto& [id, image] : contents) {
        out << "controller " << id << '\n';
        for (const FlashValue& value : image.values) {
            out << "value " << value.index << ' ' << value.subIndex << ' '
                << FormatValue(value.value) << '\n';
        }
        if (!image.script.empty()) {
            out << "script ";
            char hex[3];
            for (uint8_t byte : image.script) {
                std::snprintf(hex, sizeof hex, "%02X", byte);
                out << hex;
            }
            out << '\n';
        }
    }
    return out.str();
}

FlashFileResult ReadFlashFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FlashFileResult result;
        // A missing file is an empty flash with ok set; any other open failure reports the
        // system's error text.
        result.ok = errno == ENOENT;
        result.error = result.ok ? "" : std::string(std::strerror(errno));
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseFlashText(text.str());
}

bool WriteFlashFile(const std::string& path, const FlashContents& contents) {
    return WriteFileAtomically(path, FormatFlashText(contents)).written;
}

bool FlashMemory::Load(std::string* error) {
    if (m_path.empty()) {
        return true;
    }
    FlashFileResult result = ReadFlashFile(m_path);
    // A failed load leaves the earlier contents untouched.
    if (!result.ok) {
        if (error != nullptr) {
            *error = m_path + ": " + result.error;
        }
        return false;
    }
    m_contents = std::move(result.contents);
    return true;
}

const FlashImage* FlashMemory::Find(int controllerId) const {
    const auto found = m_contents.find(controllerId);
    // The pointer points into the map, and it does not outlive the next successful Store, which
    // replaces the whole map.
    return found == m_contents.end() ? nullptr : &found->second;
}

bool FlashMemory::Store(int controllerId, FlashImage image) {
    // Changes a copy and adopts it only after the file is written. A failed write therefore leaves
    // memory as it was, still matching the file.
    FlashContents updated = m_contents;
    updated[controllerId] = std::move(image);
    if (!m_path.empty() && !WriteFlashFile(m_path, updated)) {
        return false;
    }
    m_contents = std::move(updated);
    return true;
}

} // namespace kestrova::sim
