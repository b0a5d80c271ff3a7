// The program's settings: one field per key of "Kestrova.ini", section "Property".
#pragma once

#include "settings/Ini.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class CAppIni : public CIni {
public:
    static constexpr int kGraphCount = 8;
    // Texts of the original file format hold at most this many bytes.
    static constexpr size_t kMaxTextBytes = 259;

    // Every field starts at its default. With saveOnDestroy the destructor writes every key,
    // which is how the main window keeps its settings at the end of a run.
    explicit CAppIni(std::filesystem::path path, bool saveOnDestroy = true);
    ~CAppIni();
    CAppIni(const CAppIni&) = delete;
    CAppIni& operator=(const CAppIni&) = delete;

    // Off: the destructor leaves the file as it is (a run that only takes pictures).
    void SetSaveOnDestroy(bool save) { m_saveOnDestroy = save; }

    // Reads every key; a missing key or file gives the default. False when there was no file.
    bool Load();
    // Writes every key in file order. False when the file could not be written (the old one is
    // then kept).
    bool Save();

    // The keys of this program that the last Load found only outside the "[Property]" section.
    const std::vector<std::string>& MisplacedKeys() const { return m_misplacedKeys; }
    // One line naming the file and those keys; empty when there are none.
    std::string MisplacedKeysWarning() const;

    // The extra scan paths of `scanPorts`, split at ";", blanks trimmed, empty entries dropped.
    std::vector<std::string> ScanPortList() const;
    // Stores these entries (blanks trimmed, empty ones dropped) as `scanPorts`. An entry holding
    // the separator, or a list longer than the key holds, is refused with the reason, and the
    // setting keeps its value: the next load would otherwise split or cut it.
    std::optional<std::string> SetScanPortList(const std::vector<std::string>& entries);

    // ORDER: the fields follow the file order of the keys, see ExchangeAll.
    int scanBegin;
    int scanEnd;
    int canBitrate;  // index: 0 1 Mbit/s ... 7 10 kbit/s
    int comBaudrate; // index: 0 9600 ... 7 921600, 8 try all
    int trTimeout;   // ms
    int tabSel;
    int autoUpdate;
    int winSx;
    int winSy;
    int showPlot;
    int plotSx;
    int plotSy;
    int plotDx;
    int plotDy;
    int valueRange;
    int updateTimeout; // ms
    int splitterHor;
    int splitterVer;
    int listVarCol1;
    int listVarCol2;
    int listVarCol3;
    std::array<int, kGraphCount> graphVariable;
    std::array<int, kGraphCount> graphChannel;
    std::array<int, kGraphCount> graphScale;
    std::array<int, kGraphCount> graphColor; // 0x00BBGGRR
    std::string scriptFile;
    std::string updateFile;
    std::string updateCom;
    std::string scanPorts; // ";"-separated device paths the scan tries after its own list
    int scanSystemPorts;   // 0: the scan walks only scanPorts, not the machine's own ports

private:
    enum class Pass { Defaults, Load, Save, FindMisplaced };
    void ExchangeAll(Pass pass);
    void Number(Pass pass, std::string_view key, int& field, int defaultValue);
    void Text(Pass pass, std::string_view key, std::string& field, std::string_view defaultValue,
              size_t maxBytes);
    void NoteIfMisplaced(std::string_view key);

    bool m_saveOnDestroy;
    std::vector<std::string> m_misplacedKeys;
};

} // namespace kestrova
