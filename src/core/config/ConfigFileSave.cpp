/*
 * Saves the controller's configuration as a .cfg text. ConfigFileGroups turns fixed tables of
 * object indexes, plus one block per motor and per I/O channel from the identity's counts, into
 * groups of addresses. SaveConfigurationFile starts the file replacement, reads every address
 * through GetVal, then formats the header, the lines and the blank lines between groups with CR LF
 * ends, and commits the whole text at once. A read that fails leaves the value empty, and its line
 * is written with kNoValueText.
 */
#include "KOVA/KOVA_Interface.h"
#include "config/ConfigFile.h"
#include "config/ValueText.h"
#include "objects/ObjectDictionary.h"
#include "platform/AtomicFile.h"

#include <algorithm>

namespace kestrova {

namespace {

using Group = std::vector<ObjectAddress>;

// clang-format off
// ORDER: the groups of a file; each inner list is one group.
const std::vector<std::vector<int>> kControllerGroups = {
    {1, 2, 3, 4, 5, 8, 9},
    {11, 12, 13, 13, 14}, // 13 on sub-index 1, then 2
    {16},
    {21, 22, 23},
    {31, 32},
};
// These groups all use sub-index 0.
const std::vector<std::vector<int>> kCountGroups = {
    {60, 61, 62, 63},
    {65, 66, 67, 68},
    {70, 71, 72},
    {75, 76, 77},
    {80},
    {86, 87, 88},
};
// These groups are repeated for each motor, with the motor number as the sub-index; two motors
// give 20 groups.
const std::vector<std::vector<int>> kMotorGroups = {
    {102, 103},
    {111, 112, 113, 114},
    {121, 122, 123, 124, 125, 126, 131, 132},
    {141, 142, 143, 144, 145, 146},
    {151, 152, 153, 154, 155},
    {161, 162, 163, 164, 165, 166, 167, 168, 169},
    {171, 172, 173, 174, 175, 176, 177},
    {181, 182, 185},
    {186, 187, 190},
    {191, 192, 193},
};
// The four channel tables each give one group per channel, with the channel number as the
// sub-index.
const std::vector<int> kDigitalInputGroup = {201, 202};
const std::vector<int> kDigitalOutputGroup = {211, 212};
const std::vector<int> kAnalogInputGroup = {221, 222, 223, 224, 225, 226, 227, 228};
const std::vector<int> kPulseInputGroup = {231, 232, 233, 234, 235, 236, 237, 238, 239};
// clang-format on

constexpr std::string_view kLineEnd = "\r\n";

Group OnSubIndex(const std::vector<int>& objects, int subIndex) {
    Group group;
    for (int object : objects) {
        group.push_back({object, subIndex});
    }
    return group;
}

// Objects 56 and 57 are each saved as one group on sub-indexes 1 to 32.
Group Numbered32(int object) {
    Group group;
    for (int n = 1; n <= 32; ++n) {
        group.push_back({object, n});
    }
    return group;
}

// Sub-indexes are one byte on the wire.
int ChannelCount(int32_t count) {
    // A negative count gives no groups, and 300 is cut down to 255.
    return std::clamp<int32_t>(count, 0, 255);
}

void AddPerChannel(std::vector<Group>& groups, const std::vector<int>& objects, int32_t count) {
    for (int n = 1; n <= ChannelCount(count); ++n) {
        groups.push_back(OnSubIndex(objects, n));
    }
}

// The comment skips the first character of the dictionary's long name; an object missing from the
// dictionary gets an empty comment.
std::string CommentName(int object) {
    const ObjectEntry* entry = FindObjectByIndex(object);
    if (entry == nullptr) {
        return {};
    }
    return std::string(entry->longName + 1);
}

// Text longer than the width is kept whole and is never cut, here or in PaddedLeft.
std::string PaddedRight(std::string text, size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

std::string PaddedLeft(std::string text, size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// A missing read, or a stored value that does not match the line's kind, gives kNoValueText
// without padding.
std::string ValueField(const SavedValue& value) {
    if (value.isFloat && value.real) {
        return PaddedRight(FormatShortestFloat(*value.real), 10);
    }
    if (!value.isFloat && value.integer) {
        return PaddedRight(FormatInteger(*value.integer), 10);
    }
    return std::string(kNoValueText);
}

// Three lines: program name and version, the save time, and an empty line before the first group.
std::string HeaderText(const LocalDateTime& at) {
    char date[96];
    std::snprintf(date, sizeof date, "# Saved date time: %04d/%02d/%02d %02d:%02d:%02d", at.year,
                  at.month, at.day, at.hour, at.minute, at.second);
    std::string header = "# ";
    header.append(kConfigFileProgramName).append(" ").append(kConfigFileVersionText);
    header.append(kLineEnd).append(date).append(kLineEnd).append(kLineEnd);
    return header;
}

SavedValue ReadSavedValue(CKOVA_Interface& controller, const ObjectAddress& address) {
    SavedValue value;
    value.address = address;
    const ObjectEntry* entry = FindObjectByIndex(address.object);
    // An object missing from the dictionary is read and saved as an integer.
    value.isFloat = entry != nullptr && entry->IsFloat();
    if (value.isFloat) {
        float real = 0.0f;
        if (controller.GetVal(real, address.object, address.subIndex)) {
            value.real = real;
        }
    } else {
        int32_t integer = 0;
        if (controller.GetVal(integer, address.object, address.subIndex)) {
            value.integer = integer;
        }
    }
    return value;
}

} // namespace

std::vector<std::vector<ObjectAddress>> ConfigFileGroups(const ControllerIdentity& counts) {
    std::vector<Group> groups;
    for (const std::vector<int>& objects : kControllerGroups) {
        groups.push_back(OnSubIndex(objects, 0));
    }
    // Indexes [1][2] and [1][3] are the two 13 entries of kControllerGroups' second row; this
    // depends on that row staying {11, 12, 13, 13, 14}.
    groups[1][2].subIndex = 1;
    groups[1][3].subIndex = 2;
    groups.push_back(Numbered32(56));
    groups.push_back(Numbered32(57));
    for (const std::vector<int>& objects : kCountGroups) {
        groups.push_back(OnSubIndex(objects, 0));
    }
    // The motor loop is the outer one, so all of motor 1's groups come before those of motor 2.
    for (int motor = 1; motor <= ChannelCount(counts.motors); ++motor) {
        for (const std::vector<int>& objects : kMotorGroups) {
            groups.push_back(OnSubIndex(objects, motor));
        }
    }
    AddPerChannel(groups, kDigitalInputGroup, counts.digitalInputs);
    AddPerChannel(groups, kDigitalOutputGroup, counts.digitalOutputs);
    AddPerChannel(groups, kAnalogInputGroup, counts.analogInputs);
    AddPerChannel(groups, kPulseInputGroup, counts.pulseInputs);
    return groups;
}

std::string FormatConfigFileLine(const SavedValue& value) {
    std::string line(value.isFloat ? "F," : "I,");
    // The object is padded to 3 and the sub-index to 2: object 1, sub-index 0, value 1 gives "I,
    // 1, 0 = 1          \t# " followed by the name.
    line.append(PaddedLeft(std::to_string(value.address.object), 3)).append(",");
    line.append(PaddedLeft(std::to_string(value.address.subIndex), 2)).append(" = ");
    line.append(ValueField(value)).append(" \t# ").append(CommentName(value.address.object));
    return line;
}

std::string FormatConfigFile(const std::vector<std::vector<SavedValue>>& groups,
                             const LocalDateTime& savedAt) {
    std::string text = HeaderText(savedAt);
    for (size_t group = 0; group < groups.size(); ++group) {
        // The empty line goes between groups only; the header already ends with one before the
        // first group.
        if (group > 0) {
            text.append(kLineEnd);
        }
        for (const SavedValue& value : groups[group]) {
            text.append(FormatConfigFileLine(value)).append(kLineEnd);
        }
    }
    return text;
}

ConfigSaveResult SaveConfigurationFile(const std::string& path, CKOVA_Interface& controller,
                                       const LocalTimeSource& clock,
                                       const ProgressCallback& progress) {
    ConfigSaveResult result;
    // Created first, so a path that cannot be written costs no reads.
    FileReplacement file(path);
    if (!file.Begin()) {
        result.error = file.Error();
        return result;
    }
    // The group layout, and so the number of reads, depends on the counts the controller reports.
    const std::vector<Group> groups = ConfigFileGroups(controller.Identity());
    int total = 0;
    for (const Group& group : groups) {
        total += static_cast<int>(group.size());
    }
    std::vector<std::vector<SavedValue>> values;
    for (const Group& group : groups) {
        std::vector<SavedValue>& saved = values.emplace_back();
        for (const ObjectAddress& address : group) {
            saved.push_back(ReadSavedValue(controller, address));
            // Exactly one of the two optionals belongs to each line's kind, so either being set
            // means the read succeeded.
            const bool ok = saved.back().integer || saved.back().real;
            result.failedReads += ok ? 0 : 1;
            ++result.reads;
            if (progress) {
                progress(result.reads, total);
            }
        }
    }
    // The time is taken after all reads; an empty clock falls back to the current local time.
    const LocalDateTime savedAt = clock ? clock() : CurrentLocalTime();
    result.saved = file.Commit(FormatConfigFile(values, savedAt));
    // The error is copied whatever Commit returned.
    result.error = file.Error();
    return result;
}

} // namespace kestrova
