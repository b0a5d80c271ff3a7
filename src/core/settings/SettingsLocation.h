// Where the settings file lives.
#pragma once

#include <filesystem>
#include <string>

namespace kestrova {

inline constexpr const char* kSettingsFileName = "Kestrova.ini";

// What decides the location; empty texts stand for unset variables.
struct SettingsEnvironment {
    std::string kestrovaHome; // KESTROVA_HOME
    std::filesystem::path programDirectory;
    bool programDirectoryWritable = false;
    std::string xdgConfigHome; // XDG_CONFIG_HOME
    std::string home;          // HOME
};

// KESTROVA_HOME when set; else beside the program when that directory is writable; else
// $XDG_CONFIG_HOME/kestrova (only an absolute XDG_CONFIG_HOME counts), else ~/.config/kestrova;
// with no home at all, the current directory.
std::filesystem::path SettingsFilePath(const SettingsEnvironment& environment);

// The environment of this process: its variables and the directory of its executable.
SettingsEnvironment CurrentSettingsEnvironment();

} // namespace kestrova
