// Debian's ser2net in front of one serial device, on 127.0.0.1, with a raw TCP accepter and a
// Telnet COM port control accepter, each on a port that was free. Started and stopped by the
// test, by its pid.
//
//   Ser2netServer server(device->SlavePath(), 115200, dir.Path());
//   ASSERT_TRUE(server.Start()) << server.Output();
//   run a client on server.TcpName() or server.Rfc2217Name() ...
#pragma once

#include "ChildProcess.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kestrova::test {

class Ser2netServer {
public:
    // `baud` is the line speed the server opens the device with.
    Ser2netServer(std::string device, uint32_t baud, const std::filesystem::path& workDir);
    ~Ser2netServer();

    static bool IsInstalled();

    // Starts it (again, on the same ports) and waits until both accepters listen.
    bool Start();
    // Ends the server by its pid; clients connected to it see the connection end.
    void Stop();
    bool IsRunning();
    std::string Output() const;

    std::string TcpName() const;
    std::string Rfc2217Name() const;
    uint16_t TcpPort() const { return m_tcpPort; }

private:
    std::string m_device;
    uint32_t m_baud;
    std::filesystem::path m_workDir;
    uint16_t m_tcpPort = 0;
    uint16_t m_rfc2217Port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
uint16_t FreeLoopbackPort();

} // namespace kestrova::test
