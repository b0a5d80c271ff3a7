// Where the settings file lives: one rule for every program of the tool, so the window and the
// command line always read the same file.
#pragma once

#include <filesystem>
#include <string>

namespace kestrova {

inline constexpr const char* kSettingsFileName = "Kestrova.ini";

// What decides the location; empty texts and paths stand for unset variables or unknown facts.
struct SettingsEnvironment {
    std::string kestrovaHome; // KESTROVA_HOME
    std::filesystem::path programDirectory;
    // The top of the CMake build tree the program runs from (the directory holding
    // CMakeCache.txt); empty outside a build tree.
    std::filesystem::path buildTreeTop;
    // The program's directory belongs to the user running it, who may write there.
    bool programDirectoryOwned = false;
    std::filesystem::path installPrefix; // the prefix the program was built to be installed in
    std::string xdgConfigHome;           // XDG_CONFIG_HOME
    std::string home;                    // HOME
};

// KESTROVA_HOME when set. Else, unless the program's directory is a system directory (below /usr,
// /bin, /sbin, /opt, /etc, /var, /lib or the install prefix): the top of its build tree, or beside
// the program in a folder its user owns (unpacked). Else $XDG_CONFIG_HOME/kestrova (only an
// absolute XDG_CONFIG_HOME counts), else ~/.config/kestrova; with no home at all, the current
// directory.
std::filesystem::path SettingsFilePath(const SettingsEnvironment& environment);

// True for the directories the program never writes its settings into, whoever runs it.
bool IsSystemDirectory(const std::filesystem::path& directory,
                       const std::filesystem::path& installPrefix);

// The facts about one program directory, read from the file system: its build tree and its owner.
SettingsEnvironment ProbeProgramDirectory(const std::filesystem::path& programDirectory);

// The environment of this process: its variables and the directory of its executable.
SettingsEnvironment CurrentSettingsEnvironment();

} // namespace kestrova
