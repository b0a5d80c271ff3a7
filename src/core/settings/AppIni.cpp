/*
 * Maps every setting field to one key of the "[Property]" section by running a single list,
 * ExchangeAll, in one of four passes. Defaults fills the fields in the constructor, Load copies
 * values out of the lines CIni read, FindMisplaced records keys found only outside the section,
 * and Save writes the fields back into the document before it goes to disk. Because every pass
 * walks the same list, a key added there is defaulted, loaded, checked and saved alike. Load must
 * run its passes after ReadFile, and Save re-reads the file before writing so that lines it does
 * not own are kept.
 */
#include "settings/AppIni.h"

namespace kestrova {
namespace {

constexpr int kDefaultGraphColors[CAppIni::kGraphCount] = {
    255, 65280, 16711680, 32639, 8323199, 8355584, 128, 32768,
};
// Several device paths must fit, so this key is not held to the old text limit.
constexpr size_t kMaxScanPortsBytes = 4095;

// Strips spaces and tabs only, from both ends; for example " \t/dev/a  " gives "/dev/a".
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// The fields get their defaults here, so an object that never loads still holds and saves the
// defaults.
CAppIni::CAppIni(std::filesystem::path path, bool saveOnDestroy)
    : CIni("Property", std::move(path)), m_saveOnDestroy(saveOnDestroy) {
    ExchangeAll(Pass::Defaults);
}

CAppIni::~CAppIni() {
    // The result of Save is dropped here, so a failed write at destruction is not reported.
    if (m_saveOnDestroy) {
        Save();
    }
}

bool CAppIni::Load() {
    // ReadFile clears the document first, so with no file every field below falls back to its
    // default.
    const bool found = ReadFile();
    ExchangeAll(Pass::Load);
    // Cleared before the pass so that keys from an earlier Load are not reported twice.
    m_misplacedKeys.clear();
    ExchangeAll(Pass::FindMisplaced);
    return found;
}

bool CAppIni::Save() {
    // Re-read first so that keys another program added since the load are not lost.
    ReadFile();
    // Each field overwrites or appends its key in the freshly read lines, while other keys,
    // comments and sections stay as read. With no file the document starts empty and gets a new
    // section header.
    ExchangeAll(Pass::Save);
    return WriteFile();
}

// One key's step in the current pass; the Defaults value is used again by Load whenever the key is
// missing from the section.
void CAppIni::Number(Pass pass, std::string_view key, int& field, int defaultValue) {
    switch (pass) {
    case Pass::Defaults:
        field = defaultValue;
        break;
    case Pass::Load:
        field = ReadInt(key, defaultValue);
        break;
    case Pass::Save:
        WriteInt(key, field);
        break;
    case Pass::FindMisplaced:
        NoteIfMisplaced(key);
        break;
    }
}

// As Number, but Load cuts the stored value to maxBytes without splitting a UTF-8 character, while
// Defaults stores defaultValue uncut.
void CAppIni::Text(Pass pass, std::string_view key, std::string& field,
                   std::string_view defaultValue, size_t maxBytes) {
    switch (pass) {
    case Pass::Defaults:
        field = defaultValue;
        break;
    case Pass::Load:
        field = ReadText(key, defaultValue, maxBytes);
        break;
    case Pass::Save:
        WriteText(key, field);
        break;
    case Pass::FindMisplaced:
        NoteIfMisplaced(key);
        break;
    }
}

// A key written both inside and outside the section is not noted, since the inside copy is the one
// read.
void CAppIni::NoteIfMisplaced(std::string_view key) {
    if (HasKeyOnlyOutsideSection(key)) {
        m_misplacedKeys.emplace_back(key);
    }
}

std::string CAppIni::MisplacedKeysWarning() const {
    if (m_misplacedKeys.empty()) {
        return {};
    }
    std::string names;
    for (const std::string& key : m_misplacedKeys) {
        // Joins with ", " except before the first name; {"scanBegin", "scanEnd"} gives "scanBegin,
        // scanEnd" and the plural " are".
        names += (names.empty() ? "" : ", ") + key;
    }
    return "warning: " + Path().string() + ": " + names +
           (m_misplacedKeys.size() == 1 ? " is" : " are") +
           " ignored: settings belong below a line [" + Section() + "]";
}

// ORDER: file order of the keys; the fields in AppIni.h follow it.
void CAppIni::ExchangeAll(Pass pass) {
    // Keys missing from the file are inserted after the last non-blank line of the section in this
    // call order, so new keys appear in the order listed here.
    Number(pass, "scanBegin", scanBegin, 1);
    Number(pass, "scanEnd", scanEnd, 2);
    Number(pass, "canBitrate", canBitrate, 0);
    Number(pass, "comBaudrate", comBaudrate, 8);
    Number(pass, "trTimeout", trTimeout, 30);
    Number(pass, "_tabSel", tabSel, 0);
    Number(pass, "_autoUpdate", autoUpdate, 0);
    Number(pass, "_winSx", winSx, 0);
    Number(pass, "_winSy", winSy, 0);
    Number(pass, "_showPlot", showPlot, 0);
    Number(pass, "_plotSx", plotSx, 0);
    Number(pass, "_plotSy", plotSy, 0);
    Number(pass, "_plotDx", plotDx, 800);
    Number(pass, "_plotDy", plotDy, 400);
    Number(pass, "_valueRange", valueRange, 1000);
    Number(pass, "_updateTimeout", updateTimeout, 3000);
    Number(pass, "_splitterHor", splitterHor, 400);
    Number(pass, "_splitterVer", splitterVer, 800);
    Number(pass, "_listVarCol1", listVarCol1, 20);
    Number(pass, "_listVarCol2", listVarCol2, 80);
    Number(pass, "_listVarCol3", listVarCol3, 80);
    // Keys are numbered from 1, so index 0 is "_graphVariable1" and index 7 is "_graphVariable8";
    // each family is exchanged in full before the next one starts.
    for (int i = 0; i < kGraphCount; ++i) {
        Number(pass, "_graphVariable" + std::to_string(i + 1), graphVariable[i], 0);
    }
    for (int i = 0; i < kGraphCount; ++i) {
        Number(pass, "_graphChannel" + std::to_string(i + 1), graphChannel[i], 1);
    }
    for (int i = 0; i < kGraphCount; ++i) {
        Number(pass, "_graphScale" + std::to_string(i + 1), graphScale[i], 9);
    }
    for (int i = 0; i < kGraphCount; ++i) {
        // The defaults come per index from kDefaultGraphColors, which holds one value per graph.
        Number(pass, "_graphColor" + std::to_string(i + 1), graphColor[i], kDefaultGraphColors[i]);
    }
    Text(pass, "_scriptFile", scriptFile, "example.scr", kMaxTextBytes);
    Text(pass, "_updateFile", updateFile, "OB_DCX.bin", kMaxTextBytes);
    // The first serial port, as COM1 was on the original platform.
    Text(pass, "_updateCom", updateCom, "/dev/ttyS0", kMaxTextBytes);
    Text(pass, "scanPorts", scanPorts, "", kMaxScanPortsBytes);
    Number(pass, "scanSystemPorts", scanSystemPorts, 1);
}

std::vector<std::string> CAppIni::ScanPortList() const {
    std::vector<std::string> ports;
    // Walks the string through views; the result owns copies of each entry.
    std::string_view rest = scanPorts;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view entry = TrimBlanks(rest.substr(0, end));
        if (!entry.empty()) {
            ports.emplace_back(entry);
        }
        // Without a further ";" the last entry has been taken and the walk ends; a trailing ";"
        // leaves an empty rest, so "a; ;b;" gives {"a", "b"}.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return ports;
}

std::optional<std::string> CAppIni::SetScanPortList(const std::vector<std::string>& entries) {
    std::string joined;
    for (const std::string& entry : entries) {
        const std::string_view trimmed = TrimBlanks(entry);
        if (trimmed.empty()) {
            continue;
        }
        // Refused rather than stored, since ScanPortList would split such an entry into two.
        if (trimmed.find(';') != std::string_view::npos) {
            return "\"" + std::string(trimmed) + "\" holds a \";\", which separates the entries";
        }
        if (!joined.empty()) {
            joined += ';';
        }
        joined += trimmed;
    }
    // Checked on the joined text including its separators; on refusal scanPorts keeps its old
    // value because nothing has been assigned yet.
    if (joined.size() > kMaxScanPortsBytes) {
        return "the list is longer than " + std::to_string(kMaxScanPortsBytes) + " characters";
    }
    scanPorts = std::move(joined);
    return std::nullopt;
}

} // namespace kestrova
