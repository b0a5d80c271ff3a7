/*
 * Runs ser2net as a child process with a generated YAML config that puts a raw TCP accepter and an
 * RFC 2217 Telnet accepter in front of one serial device. The constructor picks both ports with
 * FreeLoopbackPort, and they are kept across restarts, so TcpName and Rfc2217Name stay valid.
 * Start stops any earlier child, writes the config into the work directory, launches ser2net with
 * its pid file there, and polls /proc/net/tcp until both ports listen. The destructor stops the
 * child.
 */
#include "Ser2netServer.h"

#include "TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace kestrova::test {
namespace {

constexpr int kStartWaitMs = 5000;

// Whether /proc/net/tcp lists a socket listening on 127.0.0.1:port.
bool IsListening(uint16_t port) {
    char wanted[32];
    // The port is written as four uppercase hex digits: port 5000 gives "0100007F:1388".
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // The columns are slot, local address, remote address and state; the table's header line
        // never matches the wanted address.
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A") {
            return true;
        }
    }
    return false;
}

// The connection name takes the first three characters of the accepter, so the two accepters Start
// passes become &tcp and &tel; the baud is followed by "n81", which is no parity, 8 data bits and
// 1 stop bit.
std::string Connection(const std::string& accepter, const std::string& device, uint32_t baud) {
    // chardelay off: ser2net would otherwise hold each answer a millisecond or more to gather
    // more bytes. kickolduser: the next command may connect before the last one is gone.
    return "connection: &" + accepter.substr(0, 3) + "\n  accepter: " + accepter +
           "\n  connector: serialdev," + device + "," + std::to_string(baud) +
           "n81,local\n  options:\n    kickolduser: true\n    chardelay: false\n";
}

} // namespace

// Binding to port 0 lets the kernel choose a port, which getsockname reads back before the socket
// is closed; 0 is returned if either call fails.
uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

Ser2netServer::Ser2netServer(std::string device, uint32_t baud,
                             const std::filesystem::path& workDir)
    : m_device(std::move(device)), m_baud(baud), m_workDir(workDir), m_tcpPort(FreeLoopbackPort()),
      m_rfc2217Port(FreeLoopbackPort()) {}

Ser2netServer::~Ser2netServer() {
    Stop();
}

bool Ser2netServer::IsInstalled() {
    // Start falls back to the same /usr/sbin path when choosing the program.
    return ChildProcess::IsInstalled("ser2net") || std::filesystem::exists("/usr/sbin/ser2net");
}

bool Ser2netServer::Start() {
    // Stopping first frees the fixed ports before the new process binds them again.
    Stop();
    const std::filesystem::path config = m_workDir / "ser2net.yaml";
    TempDir::WriteFile(
        config, Connection("tcp,127.0.0.1," + std::to_string(m_tcpPort), m_device, m_baud) +
                    Connection("telnet(rfc2217),tcp,127.0.0.1," + std::to_string(m_rfc2217Port),
                               m_device, m_baud));
    const std::string program =
        ChildProcess::IsInstalled("ser2net") ? "ser2net" : "/usr/sbin/ser2net";
    // -u: no UUCP lock files, which an unprivileged test may not be able to write.
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-n", "-d", "-u", "-P",
                                 (m_workDir / "ser2net.pid").string(), "-c", config.string()},
        m_workDir);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
    // A child that has exited ends the wait at once with false, so Output can show why; otherwise
    // the ports are checked every 5 ms for up to 5 seconds.
    while (std::chrono::steady_clock::now() < deadline) {
        if (!m_process->IsRunning()) {
            return false;
        }
        if (IsListening(m_tcpPort) && IsListening(m_rfc2217Port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// m_process is kept after stopping, so Output and IsRunning still ask the stopped child.
void Ser2netServer::Stop() {
    if (m_process) {
        m_process->Stop();
    }
}

bool Ser2netServer::IsRunning() {
    return m_process && m_process->IsRunning();
}

std::string Ser2netServer::Output() const {
    return m_process ? m_process->Output() : std::string();
}

std::string Ser2netServer::TcpName() const {
    return "tcp://127.0.0.1:" + std::to_string(m_tcpPort);
}

std::string Ser2netServer::Rfc2217Name() const {
    return "rfc2217://127.0.0.1:" + std::to_string(m_rfc2217Port);
}

} // namespace kestrova::test
