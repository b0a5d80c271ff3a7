#include "support/SimConnection.h"

namespace kestrova::test {

std::unique_ptr<SimConnection> SimConnection::Start(int productId, std::string* error,
                                                    const std::string& portName) {
    sim::SimConfig config;
    config.controllers = {{1, productId}};
    std::unique_ptr<SimConnection> connection(new SimConnection);
    connection->m_device = sim::VirtualDevice::Start(config, error);
    if (connection->m_device == nullptr) {
        return nullptr;
    }
    connection->m_port =
        std::make_unique<CSerialCOM>(connection->m_device->SlavePath(), config.LineBaud());
    if (!connection->m_port->Open()) {
        *error = "cannot open " + connection->m_device->SlavePath();
        return nullptr;
    }
    // A generous time-out: the device thread shares the machine with the test, and a late answer
    // must not pass for a missing one.
    constexpr int32_t kResponseTimeoutMs = 500;
    connection->m_controller =
        std::make_unique<CKOVA_Serial>(*connection->m_port, portName, 1, kResponseTimeoutMs);
    if (!connection->m_controller->Identify()) {
        *error = "the virtual controller does not identify itself";
        return nullptr;
    }
    connection->m_device->ClearRequests();
    return connection;
}

SimConnection::~SimConnection() {
    // The connection refers to the port; the device thread goes last.
    m_controller.reset();
    m_port.reset();
    m_device.reset();
}

std::vector<SimConnection::Request> SimConnection::TakeRequests() {
    std::vector<Request> requests;
    for (const sim::RequestRecord& record : m_device->Requests()) {
        requests.push_back({record.request.index, record.request.subIndex, record.IsWrite()});
    }
    m_device->ClearRequests();
    return requests;
}

} // namespace kestrova::test
