/*
 * Builds the list of serial ports a scan walks. Ports come from libserialport plus bound Bluetooth
 * rfcomm nodes, and they are sorted by family, name stem and trailing number. Each port gets its
 * display name and its by-id link, and the extra paths from the settings follow in the order they
 * were given. SerialPortPaths then reduces the list to the paths the scan opens.
 */
#include "comm/scan/SerialPortList.h"

#include <libserialport.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <glob.h>
#include <set>
#include <system_error>
#include <tuple>

namespace kestrova {
namespace {

constexpr std::string_view kDevPrefix = "/dev/";

// ORDER: the scan walks the families in this order.
constexpr std::array<std::string_view, 5> kFamilies = {"ttyUSB", "ttyACM", "ttyS", "ttyAMA",
                                                       "rfcomm"};

// Compared field by field: family position first, then stem, then the numeric suffix, with the
// whole name only breaking ties.
struct PortSortKey {
    size_t family;
    std::string stem;
    long number;
    std::string name;

    bool operator<(const PortSortKey& other) const {
        return std::tie(family, stem, number, name) <
               std::tie(other.family, other.stem, other.number, other.name);
    }
};

// "/dev/ttyUSB10" gives family 0, stem "ttyUSB" and number 10, so it sorts after ttyUSB2 rather
// than before it as plain text would. A stem outside the family table gets index 5 and sorts after
// all of them, and a name with no trailing digits gets number -1.
PortSortKey SortKeyOf(std::string_view path) {
    const std::string name = LinkNameOf(path);
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) {
        --digits;
    }
    const std::string stem = name.substr(0, digits);
    // At most nine digits are parsed, so the value always fits a long.
    const long number = digits < name.size() ? std::stol(name.substr(digits, 9)) : -1;
    const auto family = std::find(kFamilies.begin(), kFamilies.end(), stem);
    return {static_cast<size_t>(family - kFamilies.begin()), stem, number, name};
}

std::string TextOr(const char* text) {
    return text == nullptr ? std::string() : text;
}

// Bluetooth serial links are bound on demand and have no device behind them in sysfs.
std::vector<std::string> BoundRfcommPorts() {
    std::vector<std::string> paths;
    glob_t found{};
    if (::glob("/dev/rfcomm[0-9]*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            paths.emplace_back(found.gl_pathv[i]);
        }
    }
    ::globfree(&found);
    return paths;
}

std::vector<SerialPortInfo> HardwarePorts() {
    std::vector<SerialPortInfo> ports;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) == SP_OK) {
        for (sp_port** port = list; *port != nullptr; ++port) {
            SerialPortInfo info;
            info.path = TextOr(sp_get_port_name(*port));
            info.description = TextOr(sp_get_port_description(*port));
            if (sp_get_port_transport(*port) == SP_TRANSPORT_USB) {
                info.usbSerial = TextOr(sp_get_port_usb_serial(*port));
                int vendor = -1;
                int product = -1;
                if (sp_get_port_usb_vid_pid(*port, &vendor, &product) == SP_OK) {
                    info.usbVendorId = vendor;
                    info.usbProductId = product;
                }
            }
            ports.push_back(std::move(info));
        }
        sp_free_port_list(list);
    }
    // A bound rfcomm node that libserialport already listed is not added twice. Any other is
    // appended with a fixed description and no USB ids.
    for (std::string& path : BoundRfcommPorts()) {
        const bool listed =
            std::any_of(ports.begin(), ports.end(),
                        [&path](const SerialPortInfo& p) { return p.path == path; });
        if (!listed) {
            ports.push_back({path, {}, {}, "Bluetooth serial link", {}, false});
        }
    }
    return ports;
}

} // namespace

std::string LinkNameOf(std::string_view path) {
    // The length check keeps a bare "/dev/" whole rather than returning an empty name, and
    // "/dev/pts/3" becomes "pts/3".
    if (path.starts_with(kDevPrefix) && path.size() > kDevPrefix.size()) {
        return std::string(path.substr(kDevPrefix.size()));
    }
    return std::string(path);
}

std::vector<std::string> OrderPortPaths(std::vector<std::string> paths) {
    // A stable sort keeps paths with equal keys in their input order.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return SortKeyOf(a) < SortKeyOf(b);
    });
    return paths;
}

std::map<std::string, std::string> StableNamesIn(std::string_view byIdDir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    std::error_code error;
    for (fs::directory_iterator link(fs::path(byIdDir), error), end; !error && link != end;
         link.increment(error)) {
        // Each link is resolved to the device it names. A link that fails to resolve is skipped,
        // and the error is cleared so the walk goes on. When two links name one device, emplace
        // keeps the first one met.
        const fs::path target = fs::canonical(link->path(), error);
        if (!error) {
            names.emplace(target.string(), link->path().string());
        }
        error.clear();
    }
    return names;
}

std::vector<SerialPortInfo> ListSerialPorts(std::span<const std::string> extraPorts) {
    std::vector<SerialPortInfo> found = HardwarePorts();
    std::vector<std::string> paths;
    for (const SerialPortInfo& port : found) {
        paths.push_back(port.path);
    }
    const std::map<std::string, std::string> stableNames = StableNamesIn(kSerialByIdDir);

    std::vector<SerialPortInfo> ordered;
    std::set<std::string> listed;
    // Every ordered path came from found, so this lookup always finds its entry.
    for (const std::string& path : OrderPortPaths(paths)) {
        auto info = std::find_if(found.begin(), found.end(),
                                 [&path](const SerialPortInfo& p) { return p.path == path; });
        SerialPortInfo port = *info;
        port.linkName = LinkNameOf(path);
        const auto stable = stableNames.find(path);
        if (stable != stableNames.end()) {
            port.stableName = stable->second;
        }
        listed.insert(path);
        ordered.push_back(std::move(port));
    }
    for (const std::string& path : extraPorts) {
        // An extra path is skipped when the exact same string is already listed, either as a
        // hardware port or as an earlier extra.
        if (!listed.insert(path).second) {
            continue;
        }
        SerialPortInfo port;
        port.linkName = LinkNameOf(path);
        port.path = path;
        port.fromSettings = true;
        ordered.push_back(std::move(port));
    }
    return ordered;
}

std::vector<std::string> SerialPortPaths(const std::vector<SerialPortInfo>& ports) {
    std::vector<std::string> paths;
    for (const SerialPortInfo& port : ports) {
        paths.push_back(port.path);
    }
    return paths;
}

} // namespace kestrova
