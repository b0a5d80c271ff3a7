#include "comm/scan/ScanDevices.h"

#include "KOVA/KOVA_CAN.h"
#include "KOVA/KOVA_Serial.h"
#include "comm/WakeUpLine.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/can_adapter/Can2Usb.h"
#include "comm/scan/CanChannelSources.h"
#include "comm/scan/ModelName.h"
#include "comm/scan/SerialPortList.h"
#include "comm/transport/ByteStream.h"
#include "comm/transport/NetPortName.h"
#include "comm/transport/SerialCOM.h"
#include "comm/transport/UsbFtdi.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>

namespace kestrova {
namespace {

constexpr int kProbeReadTimeoutMs = 100;
constexpr int kProbeWriteTimeoutMs = 100;
// Any rate the port takes: this open only asks whether the port is free.
constexpr uint32_t kAvailabilityCheckBaud = 115200;
// What `--baud` a route through a serial-line CAN adapter or a CAN interface shows: the
// command line's own default, which such a channel does not use.
constexpr int32_t kCanChannelRouteBaud = 115200;

using ConnectionFactory = std::function<std::unique_ptr<CKOVA_Interface>(int32_t deviceId)>;

class Scanner {
public:
    Scanner(CConnectionRegistry& registry, const ScanSettings& settings,
            const ScanProgress& progress)
        : m_registry(registry), m_settings(settings), m_progress(progress) {}

    void FtdiAdapters(const std::shared_ptr<FtdiAccess>& ftdi);
    void CanChannels(const ScanSources& sources);
    void SerialAdapters(const std::vector<std::string>& ports);
    void SerialControllers(const ScanSources& sources);

private:
    void WarnNotScanned(const std::string& port, const std::string& reason);
    void Report(ScanStep::Stage stage, const std::string& linkName, int32_t baud,
                std::optional<int64_t> id);
    // True when a controller was found behind the channel and the registry took it.
    bool KeepAdapterIfUsed(std::unique_ptr<CCanChannel> adapter, ScanStep::Stage stage,
                           const std::string& linkName, const std::string& port,
                           int32_t routeBaud = kAdapterSerialBaud);
    int ProbeIds(ScanStep::Stage stage, const std::string& linkName, const ControllerRoute& route,
                 const ConnectionFactory& connect, CCommInterface* purgeFirst);

    CConnectionRegistry& m_registry;
    const ScanSettings& m_settings;
    const ScanProgress& m_progress;
    std::set<std::string> m_portsKeptByAdapters;
};

// Why a serial port cannot be had. Another program (or a kept adapter) holding the port makes
// the exclusive open fail.
struct PortRefusal {
    std::string reason;
    // Another program holds it, or permission is lacking: the user can act on that even for a
    // port the machine merely lists.
    bool actionable = false;
};

// Nothing when the port is free. A network port is asked by connecting to it for the probe
// itself.
std::optional<PortRefusal> SerialPortRefusal(const std::string& path) {
    if (IsNetPortName(path)) {
        return std::nullopt;
    }
    CSerialCOM check(path, kAvailabilityCheckBaud);
    if (check.Open()) {
        check.Close();
        return std::nullopt;
    }
    const int error = check.LastErrno();
    const bool actionable =
        check.Holder().has_value() || error == EACCES || error == EPERM || error == EBUSY;
    return PortRefusal{SerialOpenFailure(check), actionable};
}

// The rate a progress step names: none for a raw TCP port, whose server's line keeps its own.
int32_t ReportedBaud(std::string_view port, int32_t baud) {
    return port.starts_with(kTcpPortPrefix) ? 0 : baud;
}

// A raw TCP port has no rate to set: the server's line keeps its own, so it is tried once.
std::vector<int32_t> BaudRatesFor(const std::string& path, int comBaudrate) {
    std::vector<int32_t> rates = BaudRatesToTry(comBaudrate);
    if (path.starts_with(kTcpPortPrefix) && rates.size() > 1) {
        rates.resize(1);
    }
    return rates;
}

// A serial port that will not open fails every probe step on its own, as it always did; a
// network port that cannot be reached is given up at once instead of once per id and rate.
ByteStreamOpen OpenForProbe(const std::string& path, int32_t baud) {
    if (IsNetPortName(path)) {
        return OpenByteStream(path, static_cast<uint32_t>(baud));
    }
    auto port = std::make_unique<CSerialCOM>(path, static_cast<uint32_t>(baud));
    port->Open();
    return {std::move(port), {}};
}

void Scanner::WarnNotScanned(const std::string& port, const std::string& reason) {
    m_registry.AddScanWarning(port + " was not scanned: " + reason);
}

void Scanner::Report(ScanStep::Stage stage, const std::string& linkName, int32_t baud,
                     std::optional<int64_t> id) {
    if (m_progress) {
        m_progress(ScanStep{stage, linkName, baud, id});
    }
}

int Scanner::ProbeIds(ScanStep::Stage stage, const std::string& linkName,
                      const ControllerRoute& route, const ConnectionFactory& connect,
                      CCommInterface* purgeFirst) {
    const int32_t baud = route.overCan ? 0 : ReportedBaud(route.port, route.baudRate);
    // A CAN request goes out as a standard frame: larger ids cannot be asked there.
    const int64_t last = route.overCan
                             ? std::min<int64_t>(m_settings.scanEnd, kLargestStandardCanId)
                             : m_settings.scanEnd;
    int found = 0;
    // 64-bit so that a range ending at the largest id still ends.
    for (int64_t id = m_settings.scanBegin; id <= last; ++id) {
        Report(stage, linkName, baud, id);
        std::unique_ptr<CKOVA_Interface> connection = connect(static_cast<int32_t>(id));
        if (purgeFirst != nullptr) {
            purgeFirst->Purge();
        }
        if (!connection->Identify()) {
            continue;
        }
        const std::string_view model = ModelName(connection->Identity().productId);
        if (model == kUnknownModel) {
            continue;
        }
        ControllerRoute foundAt = route;
        foundAt.deviceId = id;
        m_registry.AddController(ControllerDisplayName(linkName, id, model), std::move(connection),
                                 std::move(foundAt));
        ++found;
    }
    return found;
}

bool Scanner::KeepAdapterIfUsed(std::unique_ptr<CCanChannel> adapter, ScanStep::Stage stage,
                                const std::string& linkName, const std::string& port,
                                int32_t routeBaud) {
    const int32_t bitrate = CanBitrateForIndex(m_settings.canBitrate);
    const CanSetUp setUp = adapter->SetUpBitRate(bitrate);
    // Most of all when nothing answers: a bus at another rate is the likely reason.
    if (!setUp.warning.empty()) {
        m_registry.AddScanWarning(setUp.warning);
    }
    // The maker's adapter is asked even when it did not take the set-up, as it always was.
    if (!setUp.ok && stage != ScanStep::Stage::FtdiAdapter &&
        stage != ScanStep::Stage::SerialAdapter) {
        return false;
    }
    CCanChannel& behind = *adapter;
    const ControllerRoute route{port, routeBaud, true, bitrate, 0};
    const int found = ProbeIds(
        stage, linkName, route,
        [&](int32_t id) {
            return std::make_unique<CKOVA_CAN>(behind, linkName, id, m_settings.trTimeout);
        },
        nullptr);
    if (found == 0) {
        return false;
    }
    m_registry.AddAdapter(std::move(adapter));
    return true;
}

void Scanner::CanChannels(const ScanSources& sources) {
    for (const std::string& name : sources.canChannels) {
        const bool slcan = name.starts_with(kSlcanPrefix);
        const std::string target(CanChannelTarget(name));
        const std::string linkName = slcan ? LinkNameOf(target) : target;
        const ScanStep::Stage stage =
            slcan ? ScanStep::Stage::SlcanAdapter : ScanStep::Stage::CanInterface;
        Report(stage, linkName, 0, std::nullopt);
        CanChannelOpen opened = sources.openCanChannel(name);
        if (!opened.channel) {
            WarnNotScanned(name, opened.failure);
            continue;
        }
        if (KeepAdapterIfUsed(std::move(opened.channel), stage, linkName, name,
                              kCanChannelRouteBaud) &&
            slcan) {
            m_portsKeptByAdapters.insert(target);
        }
    }
}

void Scanner::FtdiAdapters(const std::shared_ptr<FtdiAccess>& ftdi) {
    if (!ftdi) {
        return;
    }
    CUsbFtdi lister(ftdi);
    lister.Enumerate();
    for (const FtdiDeviceRecord& record : lister.Devices()) {
        const std::string linkName = record.description + " [" + record.serialNumber + "]";
        Report(ScanStep::Stage::FtdiAdapter, linkName, 0, std::nullopt);
        KeepAdapterIfUsed(std::make_unique<CCan2Usb>(ftdi, record.serialNumber),
                          ScanStep::Stage::FtdiAdapter, linkName,
                          std::string(kFtdiRoutePrefix) + record.serialNumber);
    }
}

void Scanner::SerialAdapters(const std::vector<std::string>& ports) {
    for (const std::string& path : ports) {
        // The adapter is a USB device; what a serial server publishes is a controller's line.
        if (IsNetPortName(path) || m_portsKeptByAdapters.contains(path) ||
            SerialPortRefusal(path)) {
            continue;
        }
        const std::string linkName = LinkNameOf(path);
        Report(ScanStep::Stage::SerialAdapter, linkName, kAdapterSerialBaud, std::nullopt);
        if (KeepAdapterIfUsed(std::make_unique<CCan2Usb>(path), ScanStep::Stage::SerialAdapter,
                              linkName, path)) {
            m_portsKeptByAdapters.insert(path);
        }
    }
}

void Scanner::SerialControllers(const ScanSources& sources) {
    for (const std::string& path : sources.serialPorts) {
        // The exclusive lock already keeps such a port from opening; this says so plainly.
        if (m_portsKeptByAdapters.contains(path)) {
            continue;
        }
        if (const std::optional<PortRefusal> refusal = SerialPortRefusal(path)) {
            if (sources.namedPorts.contains(path) ||
                (refusal->actionable && sources.usbPorts.contains(path))) {
                WarnNotScanned(path, refusal->reason);
            }
            continue;
        }
        const std::string linkName = LinkNameOf(path);
        for (int32_t baud : BaudRatesFor(path, m_settings.comBaudrate)) {
            ByteStreamOpen opened = OpenForProbe(path, baud);
            if (!opened.stream) {
                Report(ScanStep::Stage::SerialPort, linkName, ReportedBaud(path, baud),
                       std::nullopt);
                WarnNotScanned(path, opened.failure);
                break;
            }
            std::unique_ptr<CCommInterface> transport = std::move(opened.stream);
            transport->SetTimeouts(kProbeReadTimeoutMs, kProbeWriteTimeoutMs, 0);
            transport->Write(kWakeUpLine);
            CCommInterface& line = *transport;
            const int found = ProbeIds(
                ScanStep::Stage::SerialPort, linkName, ControllerRoute{path, baud, false, 0, 0},
                [&](int32_t id) {
                    return std::make_unique<CKOVA_Serial>(line, linkName, id, m_settings.trTimeout);
                },
                &line);
            if (found > 0) {
                m_registry.AddSerialTransport(std::move(transport));
                break;
            }
        }
    }
}

} // namespace

std::string ControllerDisplayName(std::string_view linkName, int64_t deviceId,
                                  std::string_view modelName) {
    std::string name(linkName);
    name += " #";
    name += std::to_string(deviceId);
    name += " - ";
    name += modelName;
    return name;
}

ScanSources NamedScanSources(std::vector<std::string> ports) {
    ScanSources sources;
    sources.namedPorts = {ports.begin(), ports.end()};
    sources.canChannels = TakeCanChannelNames(ports);
    sources.serialPorts = std::move(ports);
    return sources;
}

ScanSources MachineScanSources(const std::vector<std::string>& extraPorts, bool withSystemPorts,
                               std::string_view sysClassNet) {
    ScanSources sources = NamedScanSources(extraPorts);
    if (!withSystemPorts) {
        return sources;
    }
    const std::vector<SerialPortInfo> ports = ListSerialPorts(sources.serialPorts);
    sources.ftdi = MakeSystemFtdiAccess();
    sources.serialPorts = SerialPortPaths(ports);
    for (const SerialPortInfo& port : ports) {
        if (port.usbVendorId >= 0) {
            sources.usbPorts.insert(port.path);
        }
    }
    sources.canChannels =
        CanChannelsToScan(ListCanInterfaces(sysClassNet), ports, sources.canChannels);
    return sources;
}

int ScanDevices(CConnectionRegistry& registry, const ScanSettings& settings,
                const ScanSources& sources, const ScanProgress& progress) {
    registry.CloseAllConnections();
    Scanner scanner(registry, settings, progress);
    scanner.FtdiAdapters(sources.ftdi);
    scanner.CanChannels(sources);
    scanner.SerialAdapters(sources.serialPorts);
    scanner.SerialControllers(sources);
    return static_cast<int>(registry.Controllers().size());
}

} // namespace kestrova
