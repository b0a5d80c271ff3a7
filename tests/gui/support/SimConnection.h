// A virtual controller served on a pseudo-terminal from a thread of the test, and an identified
// serial connection to it, as a scan would leave it. Everything stops when it goes.
#pragma once

#include "KOVA/KOVA_Serial.h"
#include "VirtualDevice.h"
#include "comm/transport/SerialCOM.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

class SimConnection {
public:
    // nullptr, with the reason in *error, when the device or the connection cannot be set up.
    static std::unique_ptr<SimConnection> Start(int productId, std::string* error,
                                                const std::string& portName = "ttyUSB0");
    ~SimConnection();

    sim::VirtualDevice& Device() { return *m_device; }
    CKOVA_Serial& Controller() { return *m_controller; }

    // The requests the controller received since the last call, as (index, sub-index, is write).
    struct Request {
        int index;
        int subIndex;
        bool isWrite;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> TakeRequests();

private:
    SimConnection() = default;

    std::unique_ptr<sim::VirtualDevice> m_device;
    std::unique_ptr<CSerialCOM> m_port;
    std::unique_ptr<CKOVA_Serial> m_controller;
};

} // namespace kestrova::test
