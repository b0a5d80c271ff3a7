// The pseudo-terminal a virtual device serves: the master side is ours, the slave side is the
// "serial port" a client opens. The client's line settings live on the slave and are read back
// through the master, so the device knows the speed the client set.
#pragma once

#include <memory>
#include <string>

namespace kestrova::sim {

class PseudoTerminal {
public:
    // A raw, non-blocking master at this speed; nullptr (with the reason) on failure.
    static std::unique_ptr<PseudoTerminal> Open(int baud, std::string* error);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int MasterFd() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

    // The speed the client's side is set to, in baud; 0 when it is not a standard rate.
    int ClientBaud() const;

    // Makes path a symbolic link to the slave. An existing symbolic link is replaced; any other
    // file is left alone and the call fails. The link is removed again on destruction.
    bool CreateLink(const std::string& path, std::string* error);

private:
    PseudoTerminal() = default;

    int m_master = -1;
    // Held open so the master never sees a hang-up between clients.
    int m_slaveKeeper = -1;
    std::string m_slavePath;
    std::string m_linkPath;
};

// Standard rates only; 0 for anything else.
int BaudOfSpeed(unsigned speed);
unsigned SpeedOfBaud(int baud);

} // namespace kestrova::sim
