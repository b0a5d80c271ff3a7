#include "ScanCommands.h"

#include "ControllerLink.h"
#include "comm/scan/ScanDevices.h"
#include "comm/scan/SerialPortList.h"
#include "comm/transport/UsbFtdi.h"
#include "settings/AppIni.h"
#include "settings/SettingsLocation.h"

#include <string>
#include <vector>

namespace kestrova::cli {
namespace {

constexpr char kColumn = '\t';

int UsageError(CliContext& context, const std::string& message) {
    context.err << "kestrova-cli: " << message << "\n";
    return kExitUsage;
}

ScanSettings LoadScanSettings(std::vector<std::string>& extraPorts) {
    CAppIni ini(SettingsFilePath(CurrentSettingsEnvironment()), false);
    ini.Load();
    extraPorts = ini.ScanPortList();
    return {ini.scanBegin, ini.scanEnd, ini.canBitrate, ini.comBaudrate, ini.trTimeout};
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// One line per link and rate, not per id: enough to see the scan move without drowning it.
ScanProgress ProgressTo(std::ostream& err, int firstId) {
    return [&err, firstId](const ScanStep& step) {
        if (step.deviceId && *step.deviceId != firstId) {
            return;
        }
        if (step.stage == ScanStep::Stage::SerialPort) {
            err << "scanning " << step.linkName << " at " << step.baudRate << " baud\n";
        } else if (!step.deviceId) {
            err << "scanning " << step.linkName << " as a USB-CAN adapter\n";
        }
    };
}

struct ScanRequest {
    std::vector<std::string> ports;
    bool quiet = false;
};

int ParseScanArguments(CliContext& context, ScanRequest& request) {
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--quiet") {
            request.quiet = true;
        } else if (args[i] == "--port" && i + 1 < args.size() && !args[i + 1].empty()) {
            request.ports.push_back(args[++i]);
        } else if (args[i].starts_with("--port=") && args[i].size() > 7) {
            request.ports.push_back(args[i].substr(7));
        } else {
            return UsageError(context, "usage: scan [--port PATH]... [--quiet]");
        }
    }
    // The link option names a port as well.
    if (request.ports.empty() && !context.link.port.empty()) {
        request.ports.push_back(context.link.port);
    }
    // A named scan walks serial lines only; an FTDI name would be tried as a path and vanish.
    for (const std::string& port : request.ports) {
        if (port.starts_with(kFtdiPortPrefix)) {
            return UsageError(context, "scan --port takes serial device paths (" + port +
                                           " is found by a scan without --port); usage: scan "
                                           "[--port PATH]... [--quiet]");
        }
    }
    return kExitOk;
}

} // namespace

int RunPorts(CliContext& context) {
    if (!context.args.empty()) {
        return UsageError(context, "usage: ports");
    }
    std::vector<std::string> extraPorts;
    LoadScanSettings(extraPorts);
    CUsbFtdi lister(MakeSystemFtdiAccess());
    lister.Enumerate();
    for (const FtdiDeviceRecord& adapter : lister.Devices()) {
        context.out << kFtdiPortPrefix << adapter.serialNumber << kColumn << "-" << kColumn
                    << adapter.description << " [" << adapter.serialNumber << "]\n";
    }
    for (const SerialPortInfo& port : ListSerialPorts(extraPorts)) {
        const std::string description =
            port.fromSettings ? "from scanPorts" : OrDash(port.description);
        context.out << port.path << kColumn << OrDash(port.stableName) << kColumn << description
                    << "\n";
    }
    return kExitOk;
}

int RunScan(CliContext& context) {
    ScanRequest request;
    if (const int status = ParseScanArguments(context, request); status != kExitOk) {
        return status;
    }
    std::vector<std::string> extraPorts;
    const ScanSettings settings = LoadScanSettings(extraPorts);
    const ScanSources sources = request.ports.empty() ? MachineScanSources(extraPorts)
                                                      : ScanSources{nullptr, request.ports};
    CConnectionRegistry registry;
    const ScanProgress progress =
        request.quiet ? ScanProgress{} : ProgressTo(context.err, settings.scanBegin);
    ScanDevices(registry, settings, sources, progress);
    for (const ControllerEntry& entry : registry.Controllers()) {
        const ControllerIdentity& id = entry.connection->Identity();
        context.out << entry.displayName << kColumn << id.motors << kColumn << id.digitalInputs
                    << kColumn << id.digitalOutputs << kColumn << id.analogInputs << kColumn
                    << id.pulseInputs << "\n";
    }
    if (registry.Controllers().empty()) {
        context.err << "kestrova-cli: no controller found on " << sources.serialPorts.size()
                    << " serial port(s)" << (sources.ftdi ? " and the FTDI adapters" : "")
                    << " (ids " << settings.scanBegin << " to " << settings.scanEnd << ")\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace kestrova::cli
