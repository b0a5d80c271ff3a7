// A serial-line CAN adapter: takes the host's ASCII command lines, answers CR for what it
// accepts and BEL for what it refuses, and carries `t` frames to and from the controllers on
// its bus, acknowledging each sent frame with `z` as many adapters do.
//
//   S0..S8   bit rate 10 20 50 100 125 250 500 800 1000 kbit/s, only while closed
//   O / C    open / close the channel (BEL when already so)
//   tIIIL..  a standard frame to the bus, only while open; T.. extended (nobody listens)
//   V N F    version, serial number, status flags
// A fresh adapter is closed at 1000 kbit/s.
#pragma once

#include "ControllerBus.h"

#include <string>
#include <string_view>

namespace kestrova::sim {

class SlcanEmulator {
public:
    explicit SlcanEmulator(ControllerBus& bus) : m_bus(bus) {}

    // One line from the host without its CR; what goes back.
    std::string HandleLine(std::string_view line);

    bool IsOpen() const { return m_open; }
    int BitrateKbit() const { return m_bitrateKbit; }

private:
    std::string HandleFrame(std::string_view line);

    ControllerBus& m_bus;
    bool m_open = false;
    int m_bitrateKbit = 1000;
};

} // namespace kestrova::sim
