#include "comm/transport/PortHolders.h"

#include "comm/transport/PortLock.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Pseudo-terminal slaves are character devices 136 to 143; the index runs across them.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;
constexpr unsigned kMinorsPerMajor = 256;

std::optional<int> PtyIndex(dev_t device) {
    const unsigned majorNumber = major(device);
    if (majorNumber < kFirstPtyMajor || majorNumber > kLastPtyMajor) {
        return std::nullopt;
    }
    return static_cast<int>((majorNumber - kFirstPtyMajor) * kMinorsPerMajor + minor(device));
}

// Every process has /dev/null open; only terminals are ports anyone holds.
bool IsTerminal(dev_t device) {
    if (PtyIndex(device)) {
        return true;
    }
    const std::string subsystem = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                                  std::to_string(minor(device)) + "/subsystem";
    std::error_code error;
    return std::filesystem::read_symlink(subsystem, error).filename() == "tty";
}

std::optional<pid_t> AsPid(std::string_view text) {
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// Whether the /dev/ptmx descriptor is the master of pseudo-terminal `index`, from its fdinfo. A
// kernel too old to say is given the benefit of the doubt: a virtual controller's own line must
// not look taken.
bool IsMasterOf(const std::string& fdinfoPath, int index) {
    std::ifstream info(fdinfoPath);
    for (std::string line; std::getline(info, line);) {
        constexpr std::string_view kKey = "tty-index:";
        if (line.starts_with(kKey)) {
            return std::atoi(line.c_str() + kKey.size()) == index;
        }
    }
    return true;
}

// What one process has of the device: a descriptor of it, and whether it holds the master too.
struct ProcessUse {
    bool hasDevice = false;
    bool hasMaster = false;
};

ProcessUse UseOf(const std::string& processDir, dev_t device, std::optional<int> ptyIndex) {
    ProcessUse use;
    const std::string fdDir = processDir + "/fd";
    DIR* descriptors = ::opendir(fdDir.c_str());
    if (descriptors == nullptr) {
        return use; // another user's process, or one that has just ended
    }
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat target {};
        if (::stat((fdDir + "/" + entry->d_name).c_str(), &target) != 0 ||
            !S_ISCHR(target.st_mode)) {
            continue;
        }
        if (target.st_rdev == device) {
            use.hasDevice = true;
        } else if (ptyIndex && major(target.st_rdev) == 5 && minor(target.st_rdev) == 2) {
            // /dev/ptmx: a master; which one, its fdinfo tells.
            const std::string info = processDir + "/fdinfo/" + entry->d_name;
            use.hasMaster = use.hasMaster || IsMasterOf(info, *ptyIndex);
        }
    }
    ::closedir(descriptors);
    return use;
}

pid_t ParentOf(pid_t pid, const std::string& procRoot) {
    std::ifstream stat(procRoot + "/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold anything, so parse after its last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

// The process holds the master itself, or inherited the slave from one that does (socat hands
// it to the program it starts).
bool MadeByAMasterHolder(pid_t pid, const std::map<pid_t, ProcessUse>& uses,
                         const std::string& procRoot) {
    constexpr int kGenerations = 4;
    for (int generation = 0; generation < kGenerations && pid > 1; ++generation) {
        const auto use = uses.find(pid);
        if (use != uses.end() && use->second.hasMaster) {
            return true;
        }
        pid = ParentOf(pid, procRoot);
    }
    return false;
}

} // namespace

std::string DevicePathOf(std::string_view path) {
    char resolved[PATH_MAX];
    const std::string given(path);
    return ::realpath(given.c_str(), resolved) != nullptr ? std::string(resolved) : given;
}

std::string BusyText(const PortHolder& holder) {
    std::string text = "busy (pid " + std::to_string(holder.pid);
    if (!holder.name.empty()) {
        text += ", " + holder.name;
    }
    return text + ")";
}

std::string ProcessName(pid_t pid, std::string_view procRoot) {
    std::ifstream comm(std::string(procRoot) + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::optional<PortHolder> FindOpenHolder(std::string_view devicePath, std::string_view procRoot) {
    struct stat deviceInfo {};
    if (::stat(std::string(devicePath).c_str(), &deviceInfo) != 0 || !S_ISCHR(deviceInfo.st_mode)) {
        return std::nullopt;
    }
    if (!IsTerminal(deviceInfo.st_rdev)) {
        return std::nullopt;
    }
    const std::optional<int> ptyIndex = PtyIndex(deviceInfo.st_rdev);
    const std::string root(procRoot);
    DIR* processes = ::opendir(root.c_str());
    if (processes == nullptr) {
        return std::nullopt;
    }
    std::map<pid_t, ProcessUse> uses;
    while (const dirent* entry = ::readdir(processes)) {
        if (const std::optional<pid_t> pid = AsPid(entry->d_name)) {
            const ProcessUse use = UseOf(root + "/" + entry->d_name, deviceInfo.st_rdev, ptyIndex);
            if (use.hasDevice || use.hasMaster) {
                uses[*pid] = use;
            }
        }
    }
    ::closedir(processes);
    for (const auto& [pid, use] : uses) {
        if (use.hasDevice && pid != ::getpid() && !MadeByAMasterHolder(pid, uses, root)) {
            return PortHolder{pid, ProcessName(pid, procRoot)};
        }
    }
    return std::nullopt;
}

std::optional<PortHolder> FindPortHolder(std::string_view devicePath,
                                         std::string_view lockDirectory) {
    if (const std::optional<pid_t> owner = LockOwner(lockDirectory, devicePath)) {
        return PortHolder{*owner, ProcessName(*owner)};
    }
    return FindOpenHolder(devicePath);
}

} // namespace kestrova
