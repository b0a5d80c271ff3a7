/*
 * Implements the UUCP lock convention: lock names and paths are built from the device path, an
 * existing lock's pid is read as text or as four binary bytes, and kill(pid, 0) tells whether that
 * pid still lives. PortLock creates its file atomically with O_EXCL and removes a stale one first.
 * Its path is kept only after the pid was fully written, so Release and the destructor unlink only
 * a file this object created.
 */
#include "comm/transport/PortLock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";

std::string LockPath(std::string_view lockDirectory, std::string_view devicePath) {
    return std::string(lockDirectory) + "/" + LockFileName(devicePath);
}

bool IsAlive(pid_t pid) {
    // kill with signal 0 sends nothing. EPERM means the process exists but belongs to another
    // user, so it still counts as alive.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The pid in a lock file: ten characters of text, or four binary bytes from old programs.
std::optional<pid_t> ReadLockPid(const std::string& path) {
    // With O_NOFOLLOW a symbolic link at the lock path fails to open and reads as no lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    // The buffer is zero-filled and read one byte short, so strtol always finds a terminator.
    char text[64] = {};
    const ssize_t count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // A three-digit pid and its newline are four bytes too; no binary pid a kernel hands out is
    // made of digits, blanks and newlines only.
    const auto isText = [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '\n'; };
    // "123\n" is four text characters and falls through to strtol, giving 123. The binary form is
    // taken in this machine's byte order.
    if (count == 4 && !std::all_of(text, text + 4, isText)) {
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary;
    }
    if (count <= 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // end == text means there were no digits. Leading blanks, as in the padded form Acquire
    // writes, are skipped by strtol.
    if (end == text || pid <= 0 || pid > 0x3fffffff) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

} // namespace

std::string DefaultLockDirectory() {
    const char* folder = std::getenv(kLockDirectoryVariable);
    return folder != nullptr && folder[0] != '\0' ? std::string(folder)
                                                  : std::string(kSystemLockDirectory);
}

std::string LockFileName(std::string_view devicePath) {
    // Outside /dev only the last component is kept: "/tmp/ttyV0" gives "LCK..ttyV0".
    std::string name(devicePath.starts_with(kDevPrefix) ? devicePath.substr(kDevPrefix.size())
                                                        : devicePath);
    if (!devicePath.starts_with(kDevPrefix)) {
        const size_t slash = name.rfind('/');
        name = slash == std::string::npos ? name : name.substr(slash + 1);
    }
    for (char& c : name) {
        c = c == '/' ? '_' : c;
    }
    return "LCK.." + name;
}

std::optional<pid_t> LockOwner(std::string_view lockDirectory, std::string_view devicePath) {
    const std::optional<pid_t> pid = ReadLockPid(LockPath(lockDirectory, devicePath));
    if (!pid || *pid == ::getpid() || !IsAlive(*pid)) {
        return std::nullopt;
    }
    return pid;
}

PortLock::~PortLock() {
    Release();
}

PortLock::Outcome PortLock::Acquire(std::string_view lockDirectory, std::string_view devicePath) {
    Release();
    const std::string path = LockPath(lockDirectory, devicePath);
    char text[16];
    // The pid is right-aligned in ten characters: pid 1234 gives six blanks, "1234" and a newline,
    // eleven bytes in all.
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    // Twice at most: once more after a stale lock was cleared away.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_EXCL makes creation atomic: of two programs racing for the port, only one creates the
        // file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
            ::close(fd);
            if (!written) {
                ::unlink(path.c_str());
                return Outcome::NotPossible;
            }
            m_path = path;
            return Outcome::Locked;
        }
        // A missing or unwritable folder ends here without retrying.
        if (errno != EEXIST) {
            return Outcome::NotPossible;
        }
        const std::optional<pid_t> owner = ReadLockPid(path);
        // An empty, unreadable or dead-owner lock is stale and is unlinked. If it reappears before
        // the second attempt, the result is NotPossible.
        if (owner && (*owner == ::getpid() || IsAlive(*owner))) {
            // Our own pid: another port object of this program has the device.
            m_owner = *owner;
            return Outcome::HeldByOther;
        }
        ::unlink(path.c_str());
    }
    return Outcome::NotPossible;
}

void PortLock::Release() {
    // An empty path means nothing is held, so a second Release does nothing. Acquire calls Release
    // first, which drops a lock from an earlier Acquire.
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

} // namespace kestrova
