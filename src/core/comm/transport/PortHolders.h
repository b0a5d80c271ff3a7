// Who else has a serial device: a UUCP lock, or an open descriptor that /proc shows. Asked before
// a port is opened, so that a port another program uses is left exactly as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kestrova {

struct PortHolder {
    pid_t pid = 0;
    std::string name; // the program's name as the system shows it, or "" when unknown
};

// The device a path leads to, links followed: the name locks and /proc know it by.
std::string DevicePathOf(std::string_view path);

// "busy (pid 1234, minicom)"; "busy (pid 1234)" when the name is unknown.
std::string BusyText(const PortHolder& holder);

// The process other than this one that has `devicePath` (links already followed) open, as far as
// /proc shows it: every process of this user, every process for root. The process that holds the
// master side of a pseudo-terminal made it and keeps its slave open as a matter of course; it
// does not count, nor do the programs it started with the slave in their hands.
std::optional<PortHolder> FindOpenHolder(std::string_view devicePath,
                                         std::string_view procRoot = "/proc");

// A live UUCP lock of another process first, then an open descriptor.
std::optional<PortHolder> FindPortHolder(std::string_view devicePath,
                                         std::string_view lockDirectory);

// The name of a process from /proc, or "".
std::string ProcessName(pid_t pid, std::string_view procRoot = "/proc");

} // namespace kestrova
