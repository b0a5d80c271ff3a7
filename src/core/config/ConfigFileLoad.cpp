/*
 * Parses the lines of a .cfg text and sends each writable value to the controller. ParseConfigLine
 * skips leading separators, sorts out empty and comment lines, then reads an optional "I" or "F"
 * marker, the object index and the sub-index, looks the object up in the dictionary and takes the
 * value last. LoadConfigurationStream feeds the stream to it piece by piece through fgets, counts
 * skipped and read-only lines, and writes each accepted line with the SetVal overload of its kind.
 * LoadConfigurationFile only opens the file in binary mode, streams it and closes it.
 */
#include "KOVA/KOVA_Interface.h"
#include "config/ConfigFile.h"
#include "config/ValueText.h"
#include "objects/ObjectDictionary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestrova {

namespace {

// fgets with this buffer takes at most 1023 characters of a line at a time.
constexpr int kPieceBuffer = 1024;
// A sub-index above this makes the line Skipped before any write is tried.
constexpr int kMaxSubIndex = 255; // one byte on the wire
// Progress is the stream position scaled to this many steps: 500 bytes into a 2000-byte file gives
// 500 * 1000 / 2000 = 250.
constexpr long kProgressSteps = 1000;

// Space, tab, comma and '=' all count alike, so "I,  1, 0 = 1" and "I 1 0 1" parse the same.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '=';
}

void SkipSeparators(std::string_view& rest) {
    while (!rest.empty() && IsSeparator(rest.front())) {
        rest.remove_prefix(1);
    }
}

// Like strtol: white space, a sign, digits; nothing consumed when there are no digits (then 0).
// Saturates far beyond any index, which keeps huge numbers out of range.
int64_t TakeInteger(std::string_view& rest) {
    std::string_view text = SkipWhiteSpace(rest);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t magnitude = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // Capping at 2^40 keeps the multiplication far from int64 overflow, and a 20-digit index
        // ends as 1099511627776, which DictionaryEntry rejects as above int32.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[digits] - '0'), int64_t{1} << 40);
        ++digits;
    }
    // With no digits, rest is left as it was, so a missing index reads as 0 and is rejected, while
    // a missing sub-index reads as 0, which is valid.
    if (digits == 0) {
        return 0;
    }
    rest = text.substr(digits);
    return negative ? -magnitude : magnitude;
}

// Half away from zero; nothing when the result does not fit 32 bits.
std::optional<int32_t> RoundedInteger(double value) {
    // Examples: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    const double rounded = std::trunc(value > 0 ? value + 0.5 : value - 0.5);
    // The range is checked on the double before the cast, because casting an out-of-range double
    // to int32_t is undefined.
    if (rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(rounded);
}

const ObjectEntry* DictionaryEntry(int64_t object) {
    // Index 0, which TakeInteger returns when there are no digits, and anything above int32 never
    // reach the dictionary lookup.
    if (object <= 0 || object > std::numeric_limits<int32_t>::max()) {
        return nullptr;
    }
    return FindObjectByIndex(static_cast<int32_t>(object));
}

bool IsBlank(std::string_view rest) {
    for (char c : rest) {
        // isspace also covers the CR and LF left at the end of a piece, so a piece holding only
        // "\r\n" counts as blank.
        if (!IsSeparator(c) && std::isspace(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// Sets the value of a line from its number; false when the number does not fit the line's kind.
bool TakeValue(std::string_view rest, ConfigLine& line) {
    // "---" (a read that failed when the file was saved) and any other text without a number
    // carry no value: nothing is sent for them.
    const std::optional<double> value = LeadingDecimalNumber(rest);
    if (!value) {
        return false;
    }
    if (line.isFloat) {
        // A larger magnitude would turn into infinity when narrowed to float.
        if (std::fabs(*value) > std::numeric_limits<float>::max()) {
            return false;
        }
        line.real = static_cast<float>(*value);
        return true;
    }
    // Integer lines accept decimals: "12.6" on an "I" line writes 13.
    const std::optional<int32_t> integer = RoundedInteger(*value);
    if (!integer) {
        return false;
    }
    line.integer = *integer;
    return true;
}

// The return value is SetVal's acknowledgement; the caller counts false as a failed write.
bool WriteLine(CKOVA_Interface& controller, ConfigLine line) {
    if (line.isFloat) {
        return controller.SetVal(line.real, line.object, line.subIndex);
    }
    return controller.SetVal(line.integer, line.object, line.subIndex);
}

} // namespace

ParsedConfigLine ParseConfigLine(std::string_view text) {
    ParsedConfigLine parsed;
    std::string_view rest = text;
    SkipSeparators(rest);
    if (IsBlank(rest)) {
        return parsed;
    }
    // Comments are recognized only after the leading separators, so ",  # note" is a comment too.
    if (rest.front() == '#') {
        parsed.kind = ConfigLineKind::Comment;
        return parsed;
    }
    // From here, every early return leaves the line Skipped unless it reaches ReadOnly or Write.
    parsed.kind = ConfigLineKind::Skipped;
    bool hasKind = false;
    if (!rest.empty() && rest.front() == 'I') {
        hasKind = true;
        rest.remove_prefix(1);
    }
    // The two markers are tested one after the other; a line with neither stays Skipped even when
    // its numbers are valid.
    if (!rest.empty() && rest.front() == 'F') {
        hasKind = true;
        parsed.line.isFloat = true;
        rest.remove_prefix(1);
    }
    SkipSeparators(rest);
    const int64_t object = TakeInteger(rest);
    SkipSeparators(rest);
    const int64_t subIndex = TakeInteger(rest);
    SkipSeparators(rest);
    const ObjectEntry* entry = DictionaryEntry(object);
    if (!hasKind || subIndex < 0 || subIndex > kMaxSubIndex || entry == nullptr) {
        return parsed;
    }
    // The ReadOnly check comes only after the index and sub-index have passed, so an unknown
    // object counts as Skipped, not ReadOnly.
    if (!entry->IsWritable()) {
        parsed.kind = ConfigLineKind::ReadOnly;
        return parsed;
    }
    parsed.line.object = static_cast<int>(object);
    parsed.line.subIndex = static_cast<int>(subIndex);
    // Without a usable value, such as "---", a writable line stays Skipped.
    if (TakeValue(rest, parsed.line)) {
        parsed.kind = ConfigLineKind::Write;
    }
    return parsed;
}

ConfigLoadResult LoadConfigurationStream(std::FILE* file, CKOVA_Interface& controller,
                                         const ProgressCallback& progress) {
    ConfigLoadResult result;
    result.opened = true;
    // When the stream cannot seek, size stays -1 and no progress is reported.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        size = std::ftell(file);
        std::rewind(file);
    }
    char piece[kPieceBuffer];
    // A line longer than 1023 characters goes on in the next piece, which is parsed as a line of
    // its own.
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        const ParsedConfigLine parsed = ParseConfigLine(std::string_view(piece));
        result.skippedLines += parsed.kind == ConfigLineKind::Skipped ? 1 : 0;
        result.readOnlyLines += parsed.kind == ConfigLineKind::ReadOnly ? 1 : 0;
        if (parsed.kind != ConfigLineKind::Write) {
            continue;
        }
        result.failedWrites += WriteLine(controller, parsed.line) ? 0 : 1;
        // writes counts every attempt, acknowledged or not.
        ++result.writes;
        // Progress is reported only after a write, so skipped and read-only lines move it forward
        // only through the next write.
        if (progress && size > 0) {
            progress(static_cast<int>(std::ftell(file) * kProgressSteps / size),
                     static_cast<int>(kProgressSteps));
        }
    }
    return result;
}

ConfigLoadResult LoadConfigurationFile(const std::string& path, CKOVA_Interface& controller,
                                       const ProgressCallback& progress) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ConfigLoadResult result;
        // opened stays false; the message takes its reason from errno as set by fopen.
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    ConfigLoadResult result = LoadConfigurationStream(file, controller, progress);
    std::fclose(file);
    return result;
}

} // namespace kestrova
