/*
 * Implements the "ports" and "scan" commands, writing results to stdout as tab-separated lines and
 * notes and warnings to stderr. Both commands start from LoadScanSetUp, which reads the scan
 * range, rates, timeout and extra ports from the settings file. RunPorts lists FTDI adapters,
 * SocketCAN interfaces, serial ports with their serial-line CAN aliases, and CAN channel names
 * from the settings. RunScan parses its options with ParseScanArguments and lays them over the
 * settings for this run. It then chooses the scan sources, runs ScanDevices into a
 * CConnectionRegistry and prints one line per controller found, with link options that reach it
 * again.
 */
#include "ScanCommands.h"

#include "ControllerLink.h"
#include "ObjectArgument.h"
#include "UsageError.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/can/SlcanAdapters.h"
#include "comm/can/SocketCanInterfaces.h"
#include "comm/scan/CanChannelSources.h"
#include "comm/scan/ModelName.h"
#include "comm/scan/ScanDevices.h"
#include "comm/scan/ScanStepText.h"
#include "comm/scan/SerialPortList.h"
#include "comm/transport/NetPortName.h"
#include "comm/transport/PortHolders.h"
#include "comm/transport/PortLock.h"
#include "comm/transport/UsbFtdi.h"
#include "platform/FtdiLatency.h"
#include "settings/AppIni.h"
#include "settings/SettingsLocation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::cli {
namespace {

// Every listing line uses tabs between columns, so a field can be cut out by position.
constexpr char kColumn = '\t';
constexpr const char* kScanUsage =
    "usage: scan [--port PATH]... [--from N] [--to M] [--baud N] [--quiet]";
// RouteOptions leaves out --can-bitrate for a CAN route at this rate; at 500000 it adds
// "--can-bitrate 500" instead.
constexpr int32_t kDefaultCanBitrate = 1000000;

// What the settings file gives the scan.
struct ScanSetUp {
    // The scan range, CAN bitrate, serial baud, and transfer timeout, copied from the settings
    // file.
    ScanSettings settings;
    // Ports from the settings file's scan port list; RunPorts passes it to TakeCanChannelNames
    // before it lists serial ports.
    std::vector<std::string> extraPorts;
    // False when the settings' scanSystemPorts is 0; RunPorts then lists only ports that came from
    // the settings.
    bool systemPorts = true;
};

// A misplaced-keys warning goes to err before the values are used. The braced list fills
// ScanSettings in member order, so it must follow the order of that struct's fields.
ScanSetUp LoadScanSetUp(std::ostream& err) {
    CAppIni ini(SettingsFilePath(CurrentSettingsEnvironment()), false);
    ini.Load();
    if (const std::string warning = ini.MisplacedKeysWarning(); !warning.empty()) {
        err << "kestrova-cli: " << warning << "\n";
    }
    return {{ini.scanBegin, ini.scanEnd, ini.canBitrate, ini.comBaudrate, ini.trTimeout},
            ini.ScanPortList(),
            ini.scanSystemPorts != 0};
}

// An empty field would leave two tabs side by side, so "-" keeps every column visible.
std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// Empty for zero channels, so the no-controller message names CAN only when some was searched; 2
// gives ", 2 CAN channel(s)".
std::string CanChannelsText(size_t count) {
    return count == 0 ? std::string() : ", " + std::to_string(count) + " CAN channel(s)";
}

// One line per link and rate, not per id: enough to see the scan move without drowning it.
ScanProgress ProgressTo(std::ostream& err, int firstId) {
    // err is captured by reference, so the stream must outlive the callback. RunScan uses the
    // callback only inside ScanDevices. Any step that carries a device id other than firstId is
    // dropped.
    return [&err, firstId](const ScanStep& step) {
        if (step.deviceId && *step.deviceId != firstId) {
            return;
        }
        // A serial-port step prints with no id or the first id, and adds the baud only when it is
        // nonzero. Any other stage prints only when it carries no device id.
        if (step.stage == ScanStep::Stage::SerialPort) {
            err << "scanning " << step.linkName;
            if (step.baudRate != 0) {
                err << " at " << step.baudRate << " baud";
            }
            err << "\n";
        } else if (!step.deviceId) {
            err << "scanning " << step.linkName << " as a " << ScanStageKind(step.stage) << "\n";
        }
    };
}

struct ScanRequest {
    std::vector<std::string> ports;
    // Unset from and to leave the settings file's range in place.
    std::optional<int> from;
    std::optional<int> to;
    // Holds the table index from BaudRateIndex, not the rate, because the settings keep
    // comBaudrate as an index.
    std::optional<int> baudIndex;
    bool quiet = false;
};

// Reads one option of the scan that takes a value, in "--name V" or "--name=V" form.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, size_t& at,
                                       std::string_view name) {
    // The separate form takes the next word and moves at past it. It fails when that word is
    // missing or empty. The "=" form needs at least one character after the '=', so "--from="
    // gives nullopt and leaves at unchanged.
    const std::string_view word = args[at];
    if (word == name) {
        if (at + 1 >= args.size() || args[at + 1].empty()) {
            return std::nullopt;
        }
        return args[++at];
    }
    if (word.size() > name.size() + 1 && word.starts_with(name) && word[name.size()] == '=') {
        return std::string(word.substr(name.size() + 1));
    }
    return std::nullopt;
}

// Matches "--port" or "--port=...", but not a longer word such as "--ports". "--port=" matches
// here, then OptionValue rejects it.
bool IsOption(std::string_view word, std::string_view name) {
    return word == name ||
           (word.starts_with(name) && word.size() > name.size() && word[name.size()] == '=');
}

int ParseScanArguments(CliContext& context, ScanRequest& request) {
    const std::vector<std::string>& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--quiet") {
            request.quiet = true;
            continue;
        }
        if (IsOption(word, "--port")) {
            const auto path = OptionValue(args, i, "--port");
            if (!path || path->empty()) {
                return UsageError(context, kScanUsage);
            }
            request.ports.push_back(*path);
            continue;
        }
        const bool isId = IsOption(word, "--from") || IsOption(word, "--to");
        if (isId || IsOption(word, "--baud")) {
            // With no '=', find returns npos and substr keeps the whole word, so name is always
            // the bare option name.
            const std::string name = word.substr(0, word.find('='));
            const auto text = OptionValue(args, i, name);
            if (!text) {
                return UsageError(context,
                                  "scan: option " + name + " needs a value; " + kScanUsage);
            }
            // Ids are bounded to 0..0x1FFFFFFF. A baud is first bounded to 0..4000000, then
            // checked against the rate table below.
            const auto number = ParseInteger(*text, 0, isId ? 0x1FFFFFFF : 4000000);
            if (!number) {
                return UsageError(context, "scan: option " + name + " needs a number, not '" +
                                               *text + "'; " + kScanUsage);
            }
            if (name == "--baud") {
                // A negative index means the rate is not in the table; 115200 passes, 100000 is
                // refused here.
                const int index = BaudRateIndex(static_cast<int32_t>(*number));
                if (index < 0) {
                    return UsageError(context, "scan: --baud " + *text +
                                                   " is not one of 9600 19200 38400 57600 "
                                                   "115200 230400 460800 921600; " +
                                                   kScanUsage);
                }
                request.baudIndex = index;
            } else {
                (name == "--from" ? request.from : request.to) = static_cast<int>(*number);
            }
            continue;
        }
        // Any other word, including a bare positional word, is a usage error.
        return UsageError(context, kScanUsage);
    }
    // The link option names a port as well.
    if (request.ports.empty() && !context.link.port.empty()) {
        // With no --port, the global link port becomes the one port to scan.
        request.ports.push_back(context.link.port);
    }
    // A named scan walks serial lines only; an FTDI name would be tried as a path and vanish.
    for (const std::string& port : request.ports) {
        // Each named port is checked, and the first one with the FTDI prefix ends parsing with a
        // usage error.
        if (port.starts_with(kFtdiPortPrefix)) {
            return UsageError(context, "scan --port takes serial device paths (" + port +
                                           " is found by a scan without --port); " + kScanUsage);
        }
    }
    return kExitOk;
}

// The link options that reach this controller again, ready to paste before a command.
std::string RouteOptions(const ControllerRoute& route) {
    // For a CAN route on /dev/ttyUSB0 at 115200 baud, 500000 bit/s, id 3, this gives "--port
    // /dev/ttyUSB0 --baud 115200 --can --can-bitrate 500 --id 3". The bitrate is printed in kbit/s
    // by integer division.
    std::string options = "--port " + route.port + " --baud " + std::to_string(route.baudRate);
    if (route.overCan) {
        options += " --can";
        if (route.canBitrate != kDefaultCanBitrate) {
            options += " --can-bitrate " + std::to_string(route.canBitrate / 1000);
        }
    }
    return options + " --id " + std::to_string(route.deviceId);
}

void PrintController(std::ostream& out, const ControllerEntry& entry) {
    // The columns are port, baud, link kind, id, model, then counts of motors, digital inputs,
    // digital outputs, analog inputs and pulse inputs, then the route options. The counts come
    // from the connection's identity, not from the route.
    const ControllerIdentity& id = entry.connection->Identity();
    const ControllerRoute& route = entry.route;
    out << route.port << kColumn << route.baudRate << kColumn << (route.overCan ? "can" : "serial")
        << kColumn << route.deviceId << kColumn << ModelName(id.productId) << kColumn << id.motors
        << kColumn << id.digitalInputs << kColumn << id.digitalOutputs << kColumn << id.analogInputs
        << kColumn << id.pulseInputs << kColumn << RouteOptions(route) << "\n";
}

} // namespace

// CAN interfaces with the rate the kernel runs each at; a rate other than the configured one
// is said on stderr, since every controller on that bus must run at it too.
void PrintCanInterfaces(CliContext& context, int32_t configuredBitRate) {
    // The "-" fills the stable-name column, so these lines line up with the serial port lines of
    // RunPorts. A mismatch warning is printed only for an interface that is up.
    for (const CanInterfaceInfo& interface : ListCanInterfaces()) {
        const std::optional<uint32_t> bitRate = QueryCanBitrate(interface.name);
        context.out << kSocketCanPrefix << interface.name << kColumn << "-" << kColumn
                    << DescribeCanInterface(interface, bitRate) << "\n";
        if (const std::string warning =
                BitrateMismatchWarning(interface.name, bitRate, configuredBitRate);
            interface.up && !warning.empty()) {
            context.err << "kestrova-cli: warning: " << warning << "\n";
        }
    }
}

// RunPorts takes no arguments. Its output order is FTDI adapters and CAN interfaces (only when
// system ports are on), then serial ports with their serial-line CAN lines, then CAN channel names
// from the settings.
int RunPorts(CliContext& context) {
    if (!context.args.empty()) {
        return UsageError(context, "usage: ports");
    }
    ScanSetUp setUp = LoadScanSetUp(context.err);
    // The CAN channel names from the settings are held aside here and printed last, after the
    // serial ports.
    const std::vector<std::string> channelNames = TakeCanChannelNames(setUp.extraPorts);
    if (setUp.systemPorts) {
        CUsbFtdi lister(MakeSystemFtdiAccess());
        lister.Enumerate();
        for (const FtdiDeviceRecord& adapter : lister.Devices()) {
            context.out << kFtdiPortPrefix << adapter.serialNumber << kColumn << "-" << kColumn
                        << adapter.description << " [" << adapter.serialNumber << "]\n";
        }
        // The settings keep the CAN bitrate as an index, so it is turned into a rate before it is
        // compared with each interface.
        PrintCanInterfaces(context, CanBitrateForIndex(setUp.settings.canBitrate));
    }
    for (const SerialPortInfo& port : ListSerialPorts(setUp.extraPorts)) {
        // With system ports off, only ports from the settings are printed.
        if (!setUp.systemPorts && !port.fromSettings) {
            continue;
        }
        // A network port gets its own description, and no holder lookup is made for it.
        const bool network = IsNetPortName(port.path);
        const std::string description =
            network ? "network port from scanPorts"
                    : (port.fromSettings ? "from scanPorts" : OrDash(port.description));
        context.out << port.path << kColumn << OrDash(port.stableName) << kColumn << description;
        // Said before anyone tries the port, from the locks and open descriptors alone; a
        // network port has neither on this machine.
        if (const std::optional<PortHolder> holder =
                network ? std::nullopt
                        : FindPortHolder(DevicePathOf(port.path), DefaultLockDirectory())) {
            context.out << kColumn << BusyText(*holder);
        }
        context.out << "\n";
        // The scan tries this port as a serial-line CAN adapter, under this name.
        if (const KnownSlcanAdapter* known =
                FindKnownSlcanAdapter(port.usbVendorId, port.usbProductId)) {
            context.out << kSlcanPrefix << port.path << kColumn << OrDash(port.stableName)
                        << kColumn << "serial-line CAN adapter (" << known->name << ")\n";
        }
    }
    for (const std::string& name : channelNames) {
        context.out << name << kColumn << "-" << kColumn << "from scanPorts\n";
    }
    // The listing is where a slow FTDI port would be looked for, so a refused timer is told here.
    if (const std::string notice = LatencyTimerNotice(SetFtdiLatencyTimers()); !notice.empty()) {
        context.err << "kestrova-cli: " << notice << "\n";
    }
    return kExitOk;
}

// RunScan returns a parse failure's status unchanged. It returns kExitFailed when the scan finds
// no controller, after one summary line on stderr.
int RunScan(CliContext& context) {
    ScanRequest request;
    if (const int status = ParseScanArguments(context, request); status != kExitOk) {
        return status;
    }
    ScanSetUp setUp = LoadScanSetUp(context.err);
    ScanSettings& settings = setUp.settings;
    // Command-line values replace the settings' values for this run only where they were given.
    settings.scanBegin = request.from.value_or(settings.scanBegin);
    settings.scanEnd = request.to.value_or(settings.scanEnd);
    settings.comBaudrate = request.baudIndex.value_or(settings.comBaudrate);
    // The timeout from the link options counts only when it was given explicitly.
    if (context.link.timeoutGiven) {
        settings.trTimeout = context.link.timeoutMs;
    }
    // Named ports, from --port or the link option, restrict the scan to those serial paths.
    // Otherwise the whole machine is scanned as the settings allow.
    const ScanSources sources = request.ports.empty()
                                    ? MachineScanSources(setUp.extraPorts, setUp.systemPorts)
                                    : NamedScanSources(request.ports);
    CConnectionRegistry registry;
    const ScanProgress progress =
        request.quiet ? ScanProgress{} : ProgressTo(context.err, settings.scanBegin);
    ScanDevices(registry, settings, sources, progress);
    // Warnings come before any controller line.
    for (const std::string& warning : registry.ScanWarnings()) {
        context.err << "kestrova-cli: warning: " << warning << "\n";
    }
    for (const ControllerEntry& entry : registry.Controllers()) {
        PrintController(context.out, entry);
    }
    // The message counts what was searched, for example "no controller found on 2 serial port(s),
    // 1 CAN channel(s) and the FTDI adapters (ids 1 to 10)".
    if (registry.Controllers().empty()) {
        context.err << "kestrova-cli: no controller found on " << sources.serialPorts.size()
                    << " serial port(s)" << CanChannelsText(sources.canChannels.size())
                    << (sources.ftdi ? " and the FTDI adapters" : "") << " (ids "
                    << settings.scanBegin << " to " << settings.scanEnd << ")\n";
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace kestrova::cli
