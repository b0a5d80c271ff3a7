// Comparing a configuration file with a controller: which values the controller holds differently
// ("config diff"), and which written values it did not take as written ("config load --verify").
#pragma once

#include "KOVA/KOVA_Interface.h"
#include "config/ConfigFile.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

// The value lines of a file (those "config load" writes), in file order; other lines are left out.
std::vector<ConfigLine> ReadConfigValueLines(std::FILE* file);

// A line's value as the file shows it: "%d" for integer lines, "%g" for float lines. Values are
// compared in this form, so a float equals what a saved file would show for it.
std::string ConfigLineValueText(const ConfigLine& line);

enum class ValueMismatch {
    Differs,  // the controller holds another value
    Unread,   // the controller's value could not be read
    Limited,  // written, but the controller keeps another value
    Refused,  // the write was not acknowledged
    Unchecked // written; the object cannot be read back (write-only)
};

struct ConfigMismatch {
    ConfigLine line;
    ValueMismatch kind = ValueMismatch::Differs;
    std::string fileValue;
    std::string controllerValue;                     // "---" when it could not be read
    ExchangeFailure failure = ExchangeFailure::None; // Unread and Refused: why
};

struct ConfigCompareResult {
    bool opened = false;
    std::string error;
    int compared = 0; // values read (diff) or written (verify)
    std::vector<ConfigMismatch> mismatches;
};

// Reads every value line's object from the controller. Write-only objects are never read (some
// firmware acts on a read); they are left out.
ConfigCompareResult DiffConfiguration(std::span<const ConfigLine> lines,
                                      CKOVA_Interface& controller);
ConfigCompareResult DiffConfigurationFile(const std::string& path, CKOVA_Interface& controller);

// Writes every value line, then reads it back; lists what was refused or kept differently.
ConfigCompareResult LoadAndVerifyConfiguration(std::span<const ConfigLine> lines,
                                               CKOVA_Interface& controller);
ConfigCompareResult LoadAndVerifyConfigurationFile(const std::string& path,
                                                   CKOVA_Interface& controller);

// "index,sub  name  file-value  controller-value", the long name from the dictionary.
std::string FormatConfigMismatch(const ConfigMismatch& mismatch);

} // namespace kestrova
