// UUCP lock files: the convention by which serial programs (terminal programs, modem managers,
// getty) tell each other that a port is taken. LCK..NAME in the lock folder holds the owner's pid
// as ten characters and a newline; a lock whose pid no longer lives is stale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrova {

constexpr std::string_view kSystemLockDirectory = "/run/lock";
// Names another lock folder, for tests and for systems that keep them elsewhere.
constexpr const char* kLockDirectoryVariable = "KESTROVA_LOCK_DIR";

// The folder of the environment variable, else /run/lock.
std::string DefaultLockDirectory();

// "LCK..ttyUSB0" for /dev/ttyUSB0; a device below /dev/pts gives "LCK..pts_3". `devicePath` is
// the device itself, links already followed.
std::string LockFileName(std::string_view devicePath);

// The live process other than this one that holds the lock, if any.
std::optional<pid_t> LockOwner(std::string_view lockDirectory, std::string_view devicePath);

// Our own lock on one device, removed again by Release or the destructor.
class PortLock {
public:
    PortLock() = default;
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    enum class Outcome {
        Locked,
        HeldByOther, // `owner` says by whom
        NotPossible, // no lock folder we may write: the port is used without one
    };
    // Takes the lock, removing a stale one first.
    Outcome Acquire(std::string_view lockDirectory, std::string_view devicePath);
    void Release();

    pid_t Owner() const { return m_owner; }

private:
    std::string m_path; // of our lock file while we hold it
    pid_t m_owner = 0;
};

} // namespace kestrova
