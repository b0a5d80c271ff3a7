/*
 * Opens a pseudo-terminal pair, keeps descriptors on both the master and the slave, and sets the
 * slave raw at the requested speed. Speed codes and baud numbers are converted through one table,
 * so the speed a client sets can be read back as a number. CreateLink needs a terminal from a
 * successful Open. It points a chosen path at the slave, and the destructor removes that link only
 * while it still leads to this slave.
 */
#include "PseudoTerminal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kestrova::sim {
namespace {

// Both lookups scan this one table, so a rate outside it maps to 0 in one direction and to B115200
// in the other.
constexpr std::array<std::pair<speed_t, int>, 15> kSpeeds = {{
    {B1200, 1200},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
    {B460800, 460800},
    {B500000, 500000},
    {B576000, 576000},
    {B921600, 921600},
    {B1000000, 1000000},
    {B2000000, 2000000},
}};

// This runs right after the failing call, so errno still holds that call's reason.
std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

int BaudOfSpeed(unsigned speed) {
    for (const auto& [code, baud] : kSpeeds) {
        if (code == speed) {
            return baud;
        }
    }
    return 0;
}

unsigned SpeedOfBaud(int baud) {
    for (const auto& [code, rate] : kSpeeds) {
        if (rate == baud) {
            return code;
        }
    }
    // An unlisted baud falls back to this rate instead of making Open fail.
    return B115200;
}

std::unique_ptr<PseudoTerminal> PseudoTerminal::Open(int baud, std::string* error) {
    std::unique_ptr<PseudoTerminal> terminal(new PseudoTerminal());
    // O_NOCTTY keeps the terminal from becoming the process's controlling terminal. O_NONBLOCK
    // makes reads and writes on the master return at once.
    terminal->m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // posix_openpt, grantpt and unlockpt must succeed in this order before the slave has a usable
    // name. The check stops at the first failure, and the discarded object's destructor closes
    // whatever descriptor was already open.
    if (terminal->m_master < 0 || ::grantpt(terminal->m_master) != 0 ||
        ::unlockpt(terminal->m_master) != 0) {
        *error = SystemError("cannot open a pseudo-terminal");
        return nullptr;
    }
    char name[128];
    if (::ptsname_r(terminal->m_master, name, sizeof name) != 0) {
        *error = SystemError("cannot name the pseudo-terminal");
        return nullptr;
    }
    terminal->m_slavePath = name;
    // While this descriptor is held, a client closing the slave is not the last one, so the master
    // sees no hang-up.
    terminal->m_slaveKeeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal->m_slaveKeeper < 0) {
        *error = SystemError("cannot open the pseudo-terminal's slave");
        return nullptr;
    }
    // Raw from the start, so a client that sets nothing sees no echo and no line editing.
    termios settings{};
    // If the slave's settings cannot be read, they are left as they are and Open still succeeds.
    if (::tcgetattr(terminal->m_slaveKeeper, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetispeed(&settings, SpeedOfBaud(baud));
        ::cfsetospeed(&settings, SpeedOfBaud(baud));
        ::tcsetattr(terminal->m_slaveKeeper, TCSANOW, &settings);
    }
    return terminal;
}

PseudoTerminal::~PseudoTerminal() {
    if (!m_linkPath.empty()) {
        // Only our own link: the path may have been taken over meanwhile.
        char target[256];
        // readlink does not terminate its text, so the returned length bounds the string. A failed
        // read or another target leaves the path in place.
        const ssize_t length = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
        if (length >= 0 && std::string(target, static_cast<size_t>(length)) == m_slavePath) {
            ::unlink(m_linkPath.c_str());
        }
    }
    if (m_slaveKeeper >= 0) {
        ::close(m_slaveKeeper);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
}

// The master reads the line settings a client applied on the slave, so a rate missing from the
// table comes back as 0.
int PseudoTerminal::ClientBaud() const {
    termios settings{};
    if (::tcgetattr(m_master, &settings) != 0) {
        return 0;
    }
    return BaudOfSpeed(::cfgetospeed(&settings));
}

bool PseudoTerminal::CreateLink(const std::string& path, std::string* error) {
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            *error = path + " exists and is not a symbolic link";
            return false;
        }
        // A pseudo-terminal's device vanishes with its master: a link that still leads to a
        // terminal is served by another simulator, which would lose its link when this one ends.
        struct stat target {};
        // stat follows the link. A dangling link, or one that leads to anything other than a
        // character device, counts as stale and is removed.
        if (::stat(path.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
            char name[256];
            const ssize_t length = ::readlink(path.c_str(), name, sizeof name - 1);
            *error = path + " already leads to the live line " +
                     (length > 0 ? std::string(name, static_cast<size_t>(length)) : "") +
                     " (another kestrova-sim?); stop that one or choose another --link";
            return false;
        }
        ::unlink(path.c_str());
    }
    // m_linkPath is recorded only after symlink succeeds, so the destructor never unlinks a path
    // this object did not create.
    if (::symlink(m_slavePath.c_str(), path.c_str()) != 0) {
        *error = SystemError(("cannot link " + path).c_str());
        return false;
    }
    m_linkPath = path;
    return true;
}

} // namespace kestrova::sim
