// Configuration files (.cfg): every object of the controller's configuration as one text line,
// read back by writing each writable object again.
#pragma once

#include "config/ConfigProgress.h"
#include "platform/LocalTime.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class CKOVA_Interface;
struct ControllerIdentity;

inline constexpr std::string_view kConfigFileProgramName = "Kestrova";
inline constexpr std::string_view kConfigFileVersionText = "Version 1.10 (2014/01/29)";

struct ObjectAddress {
    int object = 0;
    int subIndex = 0;
};

// The lines of a file, in groups separated by an empty line, for a controller with these counts.
std::vector<std::vector<ObjectAddress>> ConfigFileGroups(const ControllerIdentity& counts);

// One line's value as read when saving; nothing when the read failed.
struct SavedValue {
    ObjectAddress address;
    bool isFloat = false;
    std::optional<int32_t> integer;
    std::optional<float> real;
};

// "I,  1, 0 = 1          \t# vendor_id" and its float and "---" forms, without the line end.
std::string FormatConfigFileLine(const SavedValue& value);
// The whole file: header with the time of saving, then the groups; CR LF line ends.
std::string FormatConfigFile(const std::vector<std::vector<SavedValue>>& groups,
                             const LocalDateTime& savedAt);

struct ConfigSaveResult {
    bool saved = false;
    std::string error; // why the file could not be written
    int reads = 0;
    int failedReads = 0; // saved as "---"
};

// Reads every object of the file's groups from the controller (counts from its identity) and
// writes the file. The file is written whole at the end and replaces an old one only once
// complete; it is created first, so a path that cannot be written costs no reads.
ConfigSaveResult SaveConfigurationFile(const std::string& path, CKOVA_Interface& controller,
                                       const LocalTimeSource& clock = CurrentLocalTime,
                                       const ProgressCallback& progress = {});

// What one line of a file asks to write.
struct ConfigLine {
    bool isFloat = false;
    int object = 0;
    int subIndex = 0;
    int32_t integer = 0; // integer lines, rounded half away from zero
    float real = 0.0f;   // float lines
};

enum class ConfigLineKind {
    Empty,    // nothing but separators and white space
    Comment,  // starts with "#"
    ReadOnly, // an object the controller only reports; saved files hold many
    Skipped,  // unparsable, "---", out of range, or an object not in the dictionary
    Write
};

struct ParsedConfigLine {
    ConfigLineKind kind = ConfigLineKind::Empty;
    ConfigLine line;
};

ParsedConfigLine ParseConfigLine(std::string_view text);

struct ConfigLoadResult {
    bool opened = false;
    std::string error;
    int writes = 0;
    int failedWrites = 0;
    int readOnlyLines = 0;
    int skippedLines = 0;
};

// Lines are taken in pieces of at most 1023 characters; the rest of a longer line is a line of its
// own. Progress is in thousandths of the file.
ConfigLoadResult LoadConfigurationFile(const std::string& path, CKOVA_Interface& controller,
                                       const ProgressCallback& progress = {});
ConfigLoadResult LoadConfigurationStream(std::FILE* file, CKOVA_Interface& controller,
                                         const ProgressCallback& progress = {});

} // namespace kestrova
