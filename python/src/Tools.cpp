/*
 * Implements the module functions that run without an open controller: listing ports, scanning for
 * controllers, building and reading script images, reading and sending firmware, and listing the
 * object dictionary. Each function checks its Python arguments before doing any work. Ports, Scan,
 * BuildScript and SendFirmware release the GIL only around the blocking library call, and they
 * build Python lists, dicts, bytes or exceptions only after taking it back, because Python objects
 * must not be touched without it. File errors become OSError through RaiseOsError, format and
 * transfer failures go through RaiseError, and bad arguments raise ValueError.
 */
#include "Tools.h"

#include "ControllerLink.h"
#include "Errors.h"
#include "KOVA/KOVA_CAN.h"
#include "ProgressRelay.h"
#include "ScanCommands.h"
#include "WholeFile.h"
#include "comm/scan/ModelName.h"
#include "comm/scan/ScanDevices.h"
#include "comm/transport/SerialCOM.h"
#include "firmware/FirmwareDownload.h"
#include "firmware/FirmwareInfo.h"
#include "objects/ObjectDictionary.h"
#include "script/ScriptBuildFiles.h"
#include "script/ScriptImage.h"
#include "settings/AppIni.h"
#include "settings/SettingsLocation.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace kestrova::python {

namespace py = pybind11;

namespace {

// The rates a scan accepts. Scan stores the position of a chosen rate in this list, not the rate
// itself.
constexpr std::array<int, 8> kScanBaudRates = {9600,   19200,  38400,  57600,
                                               115200, 230400, 460800, 921600};

// Sets errno before PyErr_SetFromErrnoWithFilename so the Python OSError carries this code and the
// path. It then throws error_already_set so pybind11 passes that pending Python error up to the
// caller.
[[noreturn]] void RaiseOsError(int error, const std::string& path) {
    errno = error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

// Reads the whole file as text. A failed read raises OSError with the error code the reader
// reported.
std::string ReadText(const std::string& path) {
    const cli::WholeFile file = cli::ReadWholeFile(path);
    if (!file.contents) {
        RaiseOsError(file.error, path);
    }
    return std::string(file.contents->begin(), file.contents->end());
}

// Goes through ReadText so a failed read raises the same OSError. The contents are copied into
// bytes unchanged.
py::bytes ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return py::bytes(text);
}

// Splits on tabs with getline, so an empty line gives no fields and a trailing tab adds no empty
// last field. For example, "a", tab, "b", tab gives {"a", "b"}.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) {
        fields.push_back(field);
    }
    return fields;
}

// "file(line) : Error : text\r\n" -> "text".
std::string MessageText(std::string_view message) {
    // With or without the marker, trailing CR and LF characters are stripped. Without the marker
    // the rest of the message is kept whole.
    constexpr std::string_view kMarker = " : Error : ";
    if (const size_t at = message.find(kMarker); at != std::string_view::npos) {
        message.remove_prefix(at + kMarker.size());
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.remove_suffix(1);
    }
    return std::string(message);
}

// Any type other than the three integer codes reports "float".
const char* TypeName(const ObjectEntry& entry) {
    switch (entry.Type()) {
    case kTypeInt8:
        return "int8";
    case kTypeInt16:
        return "int16";
    case kTypeInt32:
        return "int32";
    default:
        return "float";
    }
}

const char* SubIndexName(SubIndexKind kind) {
    switch (kind) {
    case SubIndexKind::Controller:
        return "controller";
    case SubIndexKind::Motor:
        return "motor";
    case SubIndexKind::DigitalInput:
        return "digital_input";
    case SubIndexKind::DigitalOutput:
        return "digital_output";
    case SubIndexKind::AnalogInput:
        return "analog_input";
    case SubIndexKind::PulseInput:
        return "pulse_input";
    case SubIndexKind::Numbered32:
        return "numbered";
    case SubIndexKind::SerialPort:
        return "serial_port";
    case SubIndexKind::ScriptVariable:
        return "script_variable";
    }
    // Reached only for a value outside the enumerators listed in the switch.
    return "controller";
}

// A firmware download page that reports to Python: the status line kept for the error message,
// the progress handed to the callback, Ctrl-C as "Cancel".
class RelayedDownloadPage final : public DownloadPage {
public:
    // Keeps a reference to the relay, so the relay must outlive the page. SendFirmware creates
    // both on its own stack, in that order.
    explicit RelayedDownloadPage(ProgressRelay& relay) : m_relay(relay) {}

    void SetStatus(std::string_view text) override { m_status = text; }
    void SetProgressRange(int low, int high) override {
        m_low = low;
        m_high = high;
    }
    void SetProgressPosition(int position) override { m_position = position; }
    void ShowError(std::string_view text) override { m_error = text; }
    // Turns the stored range and position into done and total for the relay, with clamping. With
    // low 0, high 100 and position 150 it reports 100 of 100; with high below low it reports 0 of
    // 0. Tell is called first on every pass. A false answer sets m_cancel, which stays set until
    // ClearCancel even if later calls return true.
    void ProcessPendingEvents() override {
        const int span = std::max(m_high - m_low, 0);
        const int done = std::clamp(m_position - m_low, 0, span);
        m_cancel = !m_relay.Tell(static_cast<size_t>(done), static_cast<size_t>(span)) || m_cancel;
    }
    bool IsCancelRequested() const override { return m_cancel; }
    void ClearCancel() override { m_cancel = false; }

    const std::string& Status() const { return m_status; }
    const std::string& Error() const { return m_error; }

private:
    ProgressRelay& m_relay;
    // m_status keeps the last status line and m_error the last shown error. SendFirmware builds
    // its TransferError reason from them.
    std::string m_status;
    std::string m_error;
    int m_low = 0;
    // Progress reported before SetProgressRange is counted against a range of 0 to 100.
    int m_high = 100;
    int m_position = 0;
    bool m_cancel = false;
};

} // namespace

// The port listing is written into a string stream while the GIL is released. Each output line is
// parsed only after the GIL is taken back.
py::list Ports() {
    std::ostringstream out;
    std::ostringstream err;
    cli::LinkOptions options;
    cli::CliContext context{options, {}, out, err};
    {
        py::gil_scoped_release release;
        cli::RunPorts(context);
    }
    py::list ports;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = SplitTabs(line);
        // Pads short lines to three fields with empty strings. A "-" in the second field becomes
        // an empty string, so "COM3", tab, "-" gives ("COM3", "", "").
        fields.resize(3);
        ports.append(py::make_tuple(fields[0], fields[1] == "-" ? "" : fields[1], fields[2]));
    }
    return ports;
}

// Checks ids, timeout, baud and port names before reading the settings file or scanning. A bad
// argument therefore raises ValueError before any line is opened.
py::list Scan(const std::optional<std::vector<std::string>>& ports, int firstId, int lastId,
              std::optional<int> baud, int timeoutMs) {
    if (firstId < 0 || lastId > 255 || firstId > lastId) {
        throw py::value_error("ids must be a range within 0 to 255");
    }
    if (timeoutMs < 1 || timeoutMs > 60000) {
        throw py::value_error("timeout_ms must be 1 to 60000, not " + std::to_string(timeoutMs));
    }
    // The CAN bit rate, the baud rate and the machine port list default to the stored settings.
    CAppIni ini(SettingsFilePath(CurrentSettingsEnvironment()), false);
    ini.Load();
    ScanSettings settings{firstId, lastId, ini.canBitrate, ini.comBaudrate, timeoutMs};
    if (baud) {
        const auto rate = std::find(kScanBaudRates.begin(), kScanBaudRates.end(), *baud);
        if (rate == kScanBaudRates.end()) {
            throw py::value_error("the scan tries 9600, 19200, 38400, 57600, 115200, 230400, "
                                  "460800 or 921600 baud, not " +
                                  std::to_string(*baud));
        }
        // Stores the position of the rate in kScanBaudRates in place of the stored setting; for
        // example, 115200 becomes 4.
        settings.comBaudrate = static_cast<int>(rate - kScanBaudRates.begin());
    }
    // Empty names and names starting with cli::kFtdiPortPrefix are refused. A None ports argument
    // skips this check.
    for (const std::string& port : ports.value_or(std::vector<std::string>{})) {
        if (port.empty() || port.starts_with(cli::kFtdiPortPrefix)) {
            throw py::value_error("scan takes serial device paths, not '" + port + "'");
        }
    }
    // None scans the ports listed in the settings. A given list, even an empty one, scans exactly
    // those names.
    const ScanSources sources =
        ports ? NamedScanSources(*ports) : MachineScanSources(ini.ScanPortList());
    CConnectionRegistry registry;
    {
        py::gil_scoped_release release;
        ScanDevices(registry, settings, sources);
    }
    // Warnings are issued as RuntimeWarning through the warnings module only after the GIL is
    // back. If a warnings filter turns them into errors, the first one raises and no list is
    // returned.
    for (const std::string& warning : registry.ScanWarnings()) {
        py::module_::import("warnings").attr("warn")(warning, py::handle(PyExc_RuntimeWarning));
    }
    py::list found;
    for (const ControllerEntry& entry : registry.Controllers()) {
        const CKOVA_Interface& connection = *entry.connection;
        const ControllerIdentity& id = connection.Identity();
        py::dict item;
        // The name that opens the link again, CAN channel prefixes and all.
        item["port"] = entry.route.port;
        item["id"] = connection.DeviceId();
        // A controller counts as CAN when its connection object is a CKOVA_CAN.
        item["can"] = dynamic_cast<const CKOVA_CAN*>(&connection) != nullptr;
        item["model"] = std::string(ModelName(id.productId));
        item["name"] = entry.displayName;
        item["product_id"] = id.productId;
        item["motors"] = id.motors;
        item["digital_inputs"] = id.digitalInputs;
        item["digital_outputs"] = id.digitalOutputs;
        item["analog_inputs"] = id.analogInputs;
        item["pulse_inputs"] = id.pulseInputs;
        found.append(item);
    }
    return found;
}

// Reads the source first, so a missing file raises OSError before any build starts. Messages are
// gathered into a plain vector during the build because a Python list cannot be appended to
// without the GIL.
py::dict BuildScript(const std::string& path) {
    const std::string text = ReadText(path);
    py::list messages;
    ScriptBuildOutcome outcome;
    std::vector<std::pair<std::string, uint32_t>> collected;
    {
        py::gil_scoped_release release;
        outcome = BuildScriptFiles(path, text, [&collected](std::string_view message, uint32_t at) {
            collected.emplace_back(std::string(message), at);
        });
    }
    for (const auto& [message, at] : collected) {
        // The packed position splits into its upper and lower 16 bits; for example, 0x0003000A
        // gives 3 and 10.
        messages.append(py::make_tuple(path, static_cast<int>(at >> 16),
                                       static_cast<int>(at & 0xFFFF), MessageText(message)));
    }
    py::dict result;
    result["messages"] = messages;
    result["summary"] = outcome.summary;
    result["error_count"] = outcome.errorCount;
    result["image_path"] = outcome.imagePath;
    result["listing_path"] = outcome.listingPath;
    // The image and listing are read back only when the build had no errors and both files were
    // written. Otherwise empty bytes and an empty str are returned.
    const bool built = outcome.errorCount == 0 && outcome.imageWritten && outcome.listingWritten;
    result["image"] = built ? ReadBytes(outcome.imagePath) : py::bytes();
    result["listing"] = built ? py::str(ReadText(outcome.listingPath)) : py::str();
    // A build with errors returns normally with its messages. Only an error-free build that failed
    // to write a file raises FileError.
    if (outcome.errorCount == 0 && !built) {
        RaiseError("FileError", "cannot write " + outcome.imagePath + " or " + outcome.listingPath);
    }
    return result;
}

py::dict ReadImage(const std::string& path) {
    const cli::WholeFile file = cli::ReadWholeFile(path);
    if (!file.contents) {
        RaiseOsError(file.error, path);
    }
    const std::optional<ScriptImage> image =
        ParseImageFile(std::vector<uint8_t>(file.contents->begin(), file.contents->end()));
    // ParseImageFile gets the whole file. Its failure raises FileFormatError.
    if (!image) {
        RaiseError("FileFormatError",
                   path + " is not a script image (no \"!SCR\" header, or cut short)");
    }
    py::dict result;
    result["bytes"] = py::bytes(std::string(image->bytes.begin(), image->bytes.end()));
    result["code_length"] = image->codeLength;
    std::vector<std::string> names = image->variableNames;
    // The name list is cut or padded with empty strings to variableCount, capped at 255. For
    // example, a count of 3 with 5 names keeps the first 3.
    names.resize(std::min<size_t>(image->variableCount, 255));
    result["variable_names"] = names;
    return result;
}

py::dict FirmwareInformation(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        // A path that exists but is not a regular file reports no error code, so ENOENT is used
        // for the OSError.
        RaiseOsError(error ? error.value() : ENOENT, path);
    }
    const FirmwareInfo info = ReadFirmwareInfo(path);
    if (!info.valid) {
        RaiseError("FileFormatError", "firmware info: " + path + ": no firmware information block");
    }
    py::dict result;
    result["path"] = path;
    result["size"] = std::filesystem::file_size(path, error);
    result["product_id"] = info.productId;
    result["software_version"] = info.softwareVersion;
    result["hardware_version"] = info.hardwareVersion;
    return result;
}

// Arguments are checked before anything is created. The relay is made while the GIL is held, then
// the download runs without the GIL, and the page forwards progress through the relay.
void SendFirmware(const std::string& path, const std::string& bootPort, int baud, int timeoutMs,
                  const py::object& progress) {
    if (!IsSupportedBaudRate(static_cast<uint32_t>(baud))) {
        throw py::value_error("unsupported baud rate " + std::to_string(baud));
    }
    if (timeoutMs < 1 || timeoutMs > 600000) {
        throw py::value_error("boot_timeout_ms must be 1 to 600000, not " +
                              std::to_string(timeoutMs));
    }
    ProgressRelay relay(progress);
    RelayedDownloadPage page(relay);
    bool sent = false;
    {
        py::gil_scoped_release release;
        sent = DownloadFirmware(page, path, bootPort, static_cast<uint32_t>(baud),
                                static_cast<uint32_t>(timeoutMs));
    }
    // A Ctrl-C or callback exception takes precedence: it is raised here before the download
    // result is looked at.
    relay.RethrowPending();
    if (!sent) {
        // The shown error is preferred; without one, the last status line gives the reason.
        const std::string reason = page.Error().empty() ? page.Status() : page.Error();
        RaiseError("TransferError", "firmware update " + path + " on " + bootPort + ": " + reason,
                   reason);
    }
}

// Builds one dict per ObjectDictionary entry, in dictionary order. Only Python objects are built,
// so the GIL stays held throughout.
py::list Objects() {
    py::list objects;
    for (const ObjectEntry& entry : ObjectDictionary()) {
        py::dict item;
        item["index"] = entry.index;
        item["short_name"] = entry.shortName;
        item["name"] = entry.longName;
        item["type"] = TypeName(entry);
        item["readable"] = entry.IsReadable();
        item["writable"] = entry.IsWritable();
        item["sub_index"] = SubIndexName(entry.subIndexKind);
        objects.append(item);
    }
    return objects;
}

} // namespace kestrova::python
