/*
 * Decides where the settings file lives from a SettingsEnvironment. CurrentSettingsEnvironment
 * reads the process's environment variables and the directory behind /proc/self/exe, and
 * ProbeProgramDirectory adds what the file system says about that directory. SettingsFilePath then
 * applies the rules in order. IsSystemDirectory keeps the file out of directories under the listed
 * system roots or the install prefix.
 */
#include "settings/SettingsLocation.h"

#include <array>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KESTROVA_INSTALL_PREFIX
// Used when the build defines no prefix.
#define KESTROVA_INSTALL_PREFIX "/usr/local"
#endif

namespace kestrova {
namespace {

// build/src/gui/kestrova sits two levels below the top; the tests one level.
constexpr int kBuildTreeLevels = 3;

// Matched by path elements through IsWithin, so "/usr" also covers "/usr/share" but not "/usrx".
constexpr std::array<const char*, 9> kSystemDirectories = {
    "/usr", "/bin", "/sbin", "/opt", "/etc", "/var", "/lib", "/lib64", "/usr/local",
};

// An unset variable and an empty one both give "".
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Compares element by element after lexical normalisation, without touching the disk;
// "/usr/local/bin" lies within "/usr", while "/usr/../home" normalises to "/home" and does not.
bool IsWithin(const std::filesystem::path& directory, const std::filesystem::path& top) {
    const std::filesystem::path inner = directory.lexically_normal();
    const std::filesystem::path outer = top.lexically_normal();
    auto at = inner.begin();
    for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
        // "/usr/" normalises with an empty last element; it matches anything.
        if (part->empty()) {
            return true;
        }
        if (at == inner.end() || *at != *part) {
            return false;
        }
    }
    return true;
}

std::filesystem::path FindBuildTreeTop(const std::filesystem::path& programDirectory) {
    std::filesystem::path candidate = programDirectory;
    // Checks the directory itself and up to kBuildTreeLevels parents, stopping early at the root.
    for (int level = 0; level <= kBuildTreeLevels && !candidate.empty(); ++level) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / "CMakeCache.txt", error)) {
            return candidate;
        }
        if (candidate == candidate.root_path()) {
            break;
        }
        candidate = candidate.parent_path();
    }
    return {};
}

bool OwnedByThisUser(const std::filesystem::path& directory) {
    struct stat status {};
    // stat follows links, so a link to a directory counts as a directory.
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    // The directory must both belong to the effective user and be writable by that user.
    return status.st_uid == ::geteuid() && ::access(directory.c_str(), W_OK) == 0;
}

} // namespace

bool IsSystemDirectory(const std::filesystem::path& directory,
                       const std::filesystem::path& installPrefix) {
    // An empty path, as when the program's location is unknown, counts as a system directory, so
    // SettingsFilePath falls through to the user's configuration directory.
    if (directory.empty() || directory == directory.root_path()) {
        return true;
    }
    for (const char* system : kSystemDirectories) {
        if (IsWithin(directory, system)) {
            return true;
        }
    }
    // A prefix of "/" would make every directory a system one; the list above covers it.
    const bool usefulPrefix = !installPrefix.empty() && installPrefix.relative_path() != "";
    return usefulPrefix && IsWithin(directory, installPrefix);
}

std::filesystem::path SettingsFilePath(const SettingsEnvironment& environment) {
    if (!environment.kestrovaHome.empty()) {
        return std::filesystem::path(environment.kestrovaHome) / kSettingsFileName;
    }
    const std::filesystem::path& program = environment.programDirectory;
    if (!IsSystemDirectory(program, environment.installPrefix)) {
        // Both programs of a build tree live in different folders; its top is shared.
        if (!environment.buildTreeTop.empty() &&
            !IsSystemDirectory(environment.buildTreeTop, environment.installPrefix)) {
            return environment.buildTreeTop / kSettingsFileName;
        }
        if (environment.programDirectoryOwned) {
            return program / kSettingsFileName;
        }
    }
    // A relative XDG_CONFIG_HOME is skipped and the home directory is used instead.
    if (!environment.xdgConfigHome.empty() && environment.xdgConfigHome.front() == '/') {
        return std::filesystem::path(environment.xdgConfigHome) / "kestrova" / kSettingsFileName;
    }
    if (!environment.home.empty()) {
        return std::filesystem::path(environment.home) / ".config" / "kestrova" / kSettingsFileName;
    }
    // A bare file name, resolved against the current directory when it is opened.
    return kSettingsFileName;
}

SettingsEnvironment ProbeProgramDirectory(const std::filesystem::path& programDirectory) {
    SettingsEnvironment environment;
    environment.programDirectory = programDirectory;
    environment.buildTreeTop = FindBuildTreeTop(programDirectory);
    environment.programDirectoryOwned = OwnedByThisUser(programDirectory);
    environment.installPrefix = KESTROVA_INSTALL_PREFIX;
    return environment;
}

SettingsEnvironment CurrentSettingsEnvironment() {
    std::error_code error;
    // On failure the environment has no program directory, which IsSystemDirectory treats as a
    // system one.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    SettingsEnvironment environment =
        error ? SettingsEnvironment{} : ProbeProgramDirectory(program.parent_path());
    if (error) {
        // ProbeProgramDirectory sets the prefix on success, so the prefix is set on both paths.
        environment.installPrefix = KESTROVA_INSTALL_PREFIX;
    }
    environment.kestrovaHome = Variable("KESTROVA_HOME");
    environment.xdgConfigHome = Variable("XDG_CONFIG_HOME");
    environment.home = Variable("HOME");
    return environment;
}

} // namespace kestrova
