/*
 * Holds the scan's transports, adapters and controller connections, and tears them down in
 * dependency order.
 */
#include "comm/scan/ConnectionRegistry.h"

namespace kestrova {

CConnectionRegistry::~CConnectionRegistry() {
    CloseAllConnections();
}

void CConnectionRegistry::CloseAllConnections() {
    // Cleared first so it never points at a destroyed connection.
    m_current = nullptr;
    m_controllers.clear();
    m_adapters.clear();
    for (std::unique_ptr<CCommInterface>& transport : m_serialTransports) {
        // Each transport is closed explicitly before its object is destroyed.
        transport->Close();
    }
    m_serialTransports.clear();
    // Old warnings go too, so a new scan reports only its own.
    m_scanWarnings.clear();
}

bool CConnectionRegistry::IsEmpty() const {
    // Warnings and the current controller do not count toward emptiness.
    return m_controllers.empty() && m_adapters.empty() && m_serialTransports.empty();
}

void CConnectionRegistry::AddSerialTransport(std::unique_ptr<CCommInterface> transport) {
    m_serialTransports.push_back(std::move(transport));
}

void CConnectionRegistry::AddAdapter(std::unique_ptr<CCanChannel> adapter) {
    m_adapters.push_back(std::move(adapter));
}

void CConnectionRegistry::AddController(std::string displayName,
                                        std::unique_ptr<CKOVA_Interface> connection,
                                        ControllerRoute route) {
    m_controllers.push_back({std::move(displayName), std::move(connection), std::move(route)});
}

} // namespace kestrova
