#include "settings/SettingsLocation.h"

#include <cstdlib>
#include <unistd.h>

namespace kestrova {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::filesystem::path SettingsFilePath(const SettingsEnvironment& environment) {
    if (!environment.kestrovaHome.empty()) {
        return std::filesystem::path(environment.kestrovaHome) / kSettingsFileName;
    }
    if (!environment.programDirectory.empty() && environment.programDirectoryWritable) {
        return environment.programDirectory / kSettingsFileName;
    }
    if (!environment.xdgConfigHome.empty() && environment.xdgConfigHome.front() == '/') {
        return std::filesystem::path(environment.xdgConfigHome) / "kestrova" / kSettingsFileName;
    }
    if (!environment.home.empty()) {
        return std::filesystem::path(environment.home) / ".config" / "kestrova" / kSettingsFileName;
    }
    return kSettingsFileName;
}

SettingsEnvironment CurrentSettingsEnvironment() {
    SettingsEnvironment environment;
    environment.kestrovaHome = Variable("KESTROVA_HOME");
    environment.xdgConfigHome = Variable("XDG_CONFIG_HOME");
    environment.home = Variable("HOME");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        environment.programDirectory = program.parent_path();
        environment.programDirectoryWritable =
            ::access(environment.programDirectory.c_str(), W_OK) == 0;
    }
    return environment;
}

} // namespace kestrova
