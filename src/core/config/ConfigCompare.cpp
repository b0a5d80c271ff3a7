/*
 * Checks a configuration against a controller. Value lines are parsed from a file and then either
 * only read back and compared (Diff), or written one by one and read back (LoadAndVerify). Both
 * compare the formatted text of the file value with that of the controller value. Problems are
 * collected as ConfigMismatch entries and the run goes on. Only a file that cannot be opened ends
 * it early, with result.error set.
 */
#include "config/ConfigCompare.h"

#include "config/ValueText.h"
#include "objects/ObjectDictionary.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace kestrova {

namespace {

// Same piece size as the load, so both see the same lines of an over-long line.
constexpr int kPieceBuffer = 1024;

// ok is the GetVal result; value is the line with its number replaced by what was read.
struct ReadBack {
    bool ok = false;
    ConfigLine value;
};

ReadBack ReadLineObject(CKOVA_Interface& controller, const ConfigLine& line) {
    ReadBack read;
    // Starting from a copy of the line keeps object, subIndex and isFloat, so only the field
    // GetVal fills can differ.
    read.value = line;
    read.ok = line.isFloat ? controller.GetVal(read.value.real, line.object, line.subIndex)
                           : controller.GetVal(read.value.integer, line.object, line.subIndex);
    return read;
}

// Objects missing from the dictionary count as unreadable.
bool IsReadable(const ConfigLine& line) {
    const ObjectEntry* entry = FindObjectByIndex(line.object);
    return entry != nullptr && entry->IsReadable();
}

ConfigMismatch MismatchOf(const ConfigLine& line, ValueMismatch kind) {
    ConfigMismatch mismatch;
    mismatch.line = line;
    mismatch.kind = kind;
    mismatch.fileValue = ConfigLineValueText(line);
    // The controller side starts as kNoValueText and is replaced only when a value was read back.
    mismatch.controllerValue = std::string(kNoValueText);
    return mismatch;
}

// Compares what the controller holds with the file's value; a mismatch of `kind` when they differ
// and of Unread when it cannot be read.
std::optional<ConfigMismatch> CompareWithController(CKOVA_Interface& controller,
                                                    const ConfigLine& line, ValueMismatch kind) {
    const ReadBack read = ReadLineObject(controller, line);
    if (!read.ok) {
        ConfigMismatch mismatch = MismatchOf(line, ValueMismatch::Unread);
        mismatch.failure = controller.LastFailure();
        return mismatch;
    }
    // Equality is decided on the formatted text, not on the numbers.
    const std::string held = ConfigLineValueText(read.value);
    if (held == ConfigLineValueText(line)) {
        return std::nullopt;
    }
    ConfigMismatch mismatch = MismatchOf(line, kind);
    mismatch.controllerValue = held;
    return mismatch;
}

bool WriteLine(CKOVA_Interface& controller, ConfigLine line) {
    // isFloat chooses which field is sent, as in ReadLineObject.
    return line.isFloat ? controller.SetVal(line.real, line.object, line.subIndex)
                        : controller.SetVal(line.integer, line.object, line.subIndex);
}

template <typename Compare>
ConfigCompareResult CompareFile(const std::string& path, CKOVA_Interface& controller,
                                Compare compare) {
    // Binary mode, so line endings reach the parser exactly as they are in the file.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ConfigCompareResult result;
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    // The file is read whole and closed before any controller traffic.
    const std::vector<ConfigLine> lines = ReadConfigValueLines(file);
    std::fclose(file);
    return compare(lines, controller);
}

} // namespace

std::vector<ConfigLine> ReadConfigValueLines(std::FILE* file) {
    std::vector<ConfigLine> lines;
    char piece[kPieceBuffer];
    // A line longer than the buffer arrives in pieces of at most 1023 characters, and each piece
    // is parsed as a line of its own.
    while (std::fgets(piece, sizeof piece, file) != nullptr) {
        const ParsedConfigLine parsed = ParseConfigLine(std::string_view(piece));
        // Only lines parsed as Write are kept; every other kind is dropped.
        if (parsed.kind == ConfigLineKind::Write) {
            lines.push_back(parsed.line);
        }
    }
    return lines;
}

std::string ConfigLineValueText(const ConfigLine& line) {
    return line.isFloat ? FormatShortestFloat(line.real) : FormatInteger(line.integer);
}

ConfigCompareResult DiffConfiguration(std::span<const ConfigLine> lines,
                                      CKOVA_Interface& controller) {
    ConfigCompareResult result;
    result.opened = true;
    for (const ConfigLine& line : lines) {
        // Unreadable objects are neither counted nor reported.
        if (!IsReadable(line)) {
            continue;
        }
        ++result.compared;
        if (auto mismatch = CompareWithController(controller, line, ValueMismatch::Differs)) {
            result.mismatches.push_back(std::move(*mismatch));
        }
    }
    return result;
}

ConfigCompareResult DiffConfigurationFile(const std::string& path, CKOVA_Interface& controller) {
    return CompareFile(path, controller,
                       [](auto lines, CKOVA_Interface& c) { return DiffConfiguration(lines, c); });
}

ConfigCompareResult LoadAndVerifyConfiguration(std::span<const ConfigLine> lines,
                                               CKOVA_Interface& controller) {
    ConfigCompareResult result;
    result.opened = true;
    for (const ConfigLine& line : lines) {
        // Every line is counted, even one that is then refused or cannot be read back.
        ++result.compared;
        if (!WriteLine(controller, line)) {
            ConfigMismatch mismatch = MismatchOf(line, ValueMismatch::Refused);
            mismatch.failure = controller.LastFailure();
            result.mismatches.push_back(std::move(mismatch));
            continue;
        }
        // A written value that cannot be read back is listed as Unchecked, with no controller
        // value and no failure text.
        if (!IsReadable(line)) {
            result.mismatches.push_back(MismatchOf(line, ValueMismatch::Unchecked));
            continue;
        }
        // A read-back that differs from what was written is reported as Limited, and a failed
        // read-back as Unread.
        if (auto mismatch = CompareWithController(controller, line, ValueMismatch::Limited)) {
            result.mismatches.push_back(std::move(*mismatch));
        }
    }
    return result;
}

ConfigCompareResult LoadAndVerifyConfigurationFile(const std::string& path,
                                                   CKOVA_Interface& controller) {
    return CompareFile(path, controller, [](auto lines, CKOVA_Interface& c) {
        return LoadAndVerifyConfiguration(lines, c);
    });
}

std::string FormatConfigMismatch(const ConfigMismatch& mismatch) {
    const ObjectEntry* entry = FindObjectByIndex(mismatch.line.object);
    // An object unknown to the dictionary shows its number in place of a name.
    const std::string name =
        entry != nullptr ? entry->longName : std::to_string(mismatch.line.object);
    // Example: object 300, sub 2, file 5, controller 7 gives "300,2  NAME  5  7", with two spaces
    // between the fields.
    return std::to_string(mismatch.line.object) + "," + std::to_string(mismatch.line.subIndex) +
           "  " + name + "  " + mismatch.fileValue + "  " + mismatch.controllerValue;
}

} // namespace kestrova
