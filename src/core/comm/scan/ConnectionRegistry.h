// Owns every transport, adapter and controller connection from one scan to the next.
#pragma once

#include "KOVA/CommInterface.h"
#include "KOVA/KOVA_Interface.h"
#include "comm/can/CanChannel.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The port name of an FTDI adapter: this prefix and its serial number.
inline constexpr std::string_view kFtdiRoutePrefix = "ftdi:";

// How the scan reached a controller, as the command line names it again.
struct ControllerRoute {
    std::string port;       // device path, "ftdi:<serial number>", "slcan:PATH" or "socketcan:NAME"
    int32_t baudRate = 0;   // the line's speed (an adapter's own 921600 behind CAN)
    bool overCan = false;   // through a CAN channel
    int32_t canBitrate = 0; // bit/s, over CAN only
    int64_t deviceId = 0;
};

struct ControllerEntry {
    std::string displayName; // "<link> #<id> - <model>"
    std::unique_ptr<CKOVA_Interface> connection;
    ControllerRoute route;
};

class CConnectionRegistry {
public:
    CConnectionRegistry() = default;
    CConnectionRegistry(const CConnectionRegistry&) = delete;
    CConnectionRegistry& operator=(const CConnectionRegistry&) = delete;
    ~CConnectionRegistry();

    // Connections first, then the adapters with their links, then the serial transports: a
    // connection never outlives the link it refers to. The current controller becomes none.
    void CloseAllConnections();

    // The controllers found, in the order the scan found them.
    const std::vector<ControllerEntry>& Controllers() const { return m_controllers; }
    bool IsEmpty() const;

    // The controller the pages work on; none until set, and none again once emptied.
    CKOVA_Interface* CurrentController() const { return m_current; }
    void SetCurrentController(CKOVA_Interface* controller) { m_current = controller; }

    // For the scan. A transport or adapter is added once a controller was found on it.
    void AddSerialTransport(std::unique_ptr<CCommInterface> transport);
    void AddAdapter(std::unique_ptr<CCanChannel> adapter);
    // Something the user should know of the last scan that did not stop it, such as a CAN bus
    // that runs at another bit rate than configured; one line each.
    void AddScanWarning(std::string warning) { m_scanWarnings.push_back(std::move(warning)); }
    const std::vector<std::string>& ScanWarnings() const { return m_scanWarnings; }
    void AddController(std::string displayName, std::unique_ptr<CKOVA_Interface> connection,
                       ControllerRoute route = {});

    size_t SerialTransportCount() const { return m_serialTransports.size(); }
    size_t AdapterCount() const { return m_adapters.size(); }

private:
    std::vector<std::unique_ptr<CCommInterface>> m_serialTransports;
    std::vector<std::unique_ptr<CCanChannel>> m_adapters;
    std::vector<std::string> m_scanWarnings;
    std::vector<ControllerEntry> m_controllers;
    CKOVA_Interface* m_current = nullptr;
};

} // namespace kestrova
