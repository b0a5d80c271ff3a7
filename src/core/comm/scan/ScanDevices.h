// Finds every controller the machine can reach: USB-CAN adapters on FTDI devices, SocketCAN
// interfaces and serial-line CAN adapters, adapters on serial ports, then controllers directly
// on serial ports at each candidate baud rate.
#pragma once

#include "comm/can/CanChannelOpen.h"
#include "comm/can/SocketCanInterfaces.h"
#include "comm/scan/ConnectionRegistry.h"
#include "comm/scan/ScanSettings.h"
#include "platform/FtdiAccess.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// Where the scan looks. Tests and `kestrova-cli scan --port` name their own ports and leave the
// machine's FTDI devices out.
struct ScanSources {
    std::shared_ptr<FtdiAccess> ftdi; // none: no FTDI adapters are looked for
    std::vector<std::string> serialPorts;
    std::vector<std::string> canChannels{}; // "socketcan:NAME", "slcan:PATH"
    // The ports the user named (scanPorts, scan --port): one that cannot be opened is a scan
    // warning with the reason.
    std::set<std::string> namedPorts{};
    // Plugged-in (USB) ports the machine lists: told only when another program holds one or
    // permission is lacking. A built-in port is not told: a serial console's getty holds it
    // for good.
    std::set<std::string> usbPorts{};
    // How a CAN channel of the list is opened; tests put their own sockets behind the names.
    std::function<CanChannelOpen(std::string_view portName)> openCanChannel = OpenCanChannel;
};

// Named ports: the CAN channel names apart from the serial ports.
ScanSources NamedScanSources(std::vector<std::string> ports);

// The machine's own: its FTDI devices, up CAN interfaces (under sysClassNet), known
// serial-line CAN adapters and serial ports, then the extra names of `scanPorts`. Without the
// system ports (`scanSystemPorts=0`) only the extra names.
ScanSources MachineScanSources(const std::vector<std::string>& extraPorts,
                               bool withSystemPorts = true,
                               std::string_view sysClassNet = kSysClassNet);

// What the scan is about to try, so a window can show progress while it runs.
struct ScanStep {
    enum class Stage { FtdiAdapter, SerialAdapter, SerialPort, SlcanAdapter, CanInterface };
    Stage stage;
    std::string linkName;
    int32_t baudRate = 0; // serial ports only; 0 also for a raw TCP port
    // None while an adapter is being brought up: 0 is a device id a scan range may begin with.
    std::optional<int64_t> deviceId;
};
using ScanProgress = std::function<void(const ScanStep& step)>;

// Empties the registry, then fills it with what answers. Returns the number of controllers.
int ScanDevices(CConnectionRegistry& registry, const ScanSettings& settings,
                const ScanSources& sources, const ScanProgress& progress = {});

// The display name of a controller entry: "<link> #<id> - <model>".
std::string ControllerDisplayName(std::string_view linkName, int64_t deviceId,
                                  std::string_view modelName);

} // namespace kestrova
