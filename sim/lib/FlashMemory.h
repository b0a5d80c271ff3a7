// The controllers' flash: the saved configuration and script of each controller, kept in memory
// and, when a state file is named, in that file so it survives a restart of the process.
//
// State file, one item a line:
//   # kestrova-sim flash
//   controller ID              starts the section of the controller configured with this id
//   value INDEX SUB VALUE      an integer, or a float written with a decimal point or exponent
//   script HEX                 the stored script image
#pragma once

#include "KOVA/ProtocolFrame.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sim {

struct FlashValue {
    int index = 0;
    int subIndex = 0;
    WireValue value;
};

struct FlashImage {
    std::vector<FlashValue> values;
    std::vector<uint8_t> script;
};

using FlashContents = std::map<int, FlashImage>;

struct FlashFileResult {
    bool ok = false;
    FlashContents contents;
    std::string error; // "line N: what" when not ok
};

// A missing file is an empty flash; a malformed one is refused, so a typo never silently turns
// a saved configuration into factory defaults.
FlashFileResult ParseFlashText(std::string_view text);
std::string FormatFlashText(const FlashContents& contents);
FlashFileResult ReadFlashFile(const std::string& path);
// Written to a temporary file and renamed, so a crash never leaves half a state file.
bool WriteFlashFile(const std::string& path, const FlashContents& contents);

class FlashMemory {
public:
    // An empty path keeps the flash in memory only.
    explicit FlashMemory(std::string path = {}) : m_path(std::move(path)) {}

    // Loads the state file; false (with the reason) when it exists but cannot be read.
    bool Load(std::string* error);
    const FlashImage* Find(int controllerId) const;
    // Stores one controller's image; false when the state file could not be written.
    bool Store(int controllerId, FlashImage image);

private:
    std::string m_path;
    FlashContents m_contents;
};

} // namespace kestrova::sim
