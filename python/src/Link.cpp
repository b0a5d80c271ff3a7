#include "Link.h"

#include "Errors.h"
#include "KOVA/EmergencyStop.h"
#include "ProgressRelay.h"
#include "comm/transport/SerialCOM.h"
#include "config/ConfigCompare.h"
#include "config/ConfigFile.h"
#include "script/ScriptDownload.h"
#include "script/ScriptImage.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

namespace kestrova::python {

namespace py = pybind11;

namespace {

struct MotorAction {
    std::string_view name;
    int32_t code;
};

constexpr std::array<MotorAction, 5> kMotorActions = {{
    {"power_on", motorcmd::kPowerOn},
    {"power_off", motorcmd::kPowerOff},
    {"clear_fault", motorcmd::kClearFault},
    {"quick_stop", motorcmd::kQuickStop},
    {"slowdown_stop", motorcmd::kSlowdownStop},
}};

// Masks are written as unsigned 32-bit numbers, as on the command line's 0x forms.
constexpr int64_t kLowestInteger = std::numeric_limits<int32_t>::min();
constexpr int64_t kHighestInteger = std::numeric_limits<uint32_t>::max();

void CheckLinkOptions(const cli::LinkOptions& options) {
    if (options.port.empty()) {
        throw py::value_error("no port given");
    }
    if (options.timeoutMs < 1 || options.timeoutMs > 60000) {
        throw py::value_error("timeout_ms must be 1 to 60000, not " +
                              std::to_string(options.timeoutMs));
    }
    const int highestId = options.can ? 0x1FFFFFFF : 255;
    if (options.deviceId < 0 || options.deviceId > highestId) {
        throw py::value_error("id must be 0 to " + std::to_string(highestId) + ", not " +
                              std::to_string(options.deviceId));
    }
    if (!IsSupportedBaudRate(static_cast<uint32_t>(options.baud))) {
        throw py::value_error("unsupported baud rate " + std::to_string(options.baud));
    }
}

// The number as a double; nothing for an integer beyond a double's range.
std::optional<double> NumberOf(const py::handle& value) {
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred() != nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    return number;
}

std::string TypeNameOf(const py::handle& value) {
    return py::str(value.get_type().attr("__name__"));
}

int32_t IntegerArgument(const py::handle& value, const std::string& what) {
    if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value)) {
        throw py::type_error(what + " takes a number, not " + TypeNameOf(value));
    }
    // Python integers have no bounds; a double holds every 32-bit value exactly.
    const std::optional<double> number = NumberOf(value);
    if (number && py::isinstance<py::float_>(value) &&
        (!std::isfinite(*number) || *number != std::trunc(*number))) {
        throw py::type_error(what + " takes an integer, not " + std::string(py::repr(value)));
    }
    if (!number || *number < static_cast<double>(kLowestInteger) ||
        *number > static_cast<double>(kHighestInteger)) {
        throw py::value_error(what + ": " + std::string(py::repr(value)) + " does not fit 32 bits");
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*number)));
}

float FloatArgument(const py::handle& value, const std::string& what) {
    if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value)) {
        throw py::type_error(what + " takes a number, not " + TypeNameOf(value));
    }
    const std::optional<double> number = NumberOf(value);
    if (!number || !std::isfinite(*number) ||
        std::fabs(*number) > std::numeric_limits<float>::max()) {
        throw py::value_error(what + ": " + std::string(py::repr(value)) +
                              " is not a finite 32-bit float");
    }
    return static_cast<float>(*number);
}

const char* MismatchKind(ValueMismatch kind) {
    switch (kind) {
    case ValueMismatch::Differs:
        return "differs";
    case ValueMismatch::Unread:
        return "unread";
    case ValueMismatch::Limited:
        return "limited";
    case ValueMismatch::Refused:
        return "refused";
    case ValueMismatch::Unchecked:
        return "unchecked";
    }
    return "differs";
}

py::list MismatchList(const ConfigCompareResult& result) {
    py::list list;
    for (const ConfigMismatch& mismatch : result.mismatches) {
        const ObjectEntry* entry = FindObjectByIndex(mismatch.line.object);
        py::dict item;
        item["index"] = mismatch.line.object;
        item["sub_index"] = mismatch.line.subIndex;
        item["name"] = entry != nullptr ? std::string(entry->longName) : std::string();
        item["file_value"] = mismatch.fileValue;
        item["controller_value"] = mismatch.controllerValue;
        item["kind"] = MismatchKind(mismatch.kind);
        item["reason"] = mismatch.failure == ExchangeFailure::None
                             ? std::string()
                             : std::string(cli::DescribeFailure(mismatch.failure));
        item["line"] = FormatConfigMismatch(mismatch);
        list.append(item);
    }
    return list;
}

} // namespace

Link::Link(cli::LinkOptions options) : m_options(std::move(options)) {
    CheckLinkOptions(m_options);
    Open();
}

void Link::Open() {
    if (IsOpen()) {
        return;
    }
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{m_options, {}, out, err};
    int status = cli::kExitOk;
    {
        py::gil_scoped_release release;
        status = cli::OpenController(context, m_link);
    }
    if (status == cli::kExitUsage) {
        throw py::value_error(WithoutProgramName(err.str()));
    }
    if (status != cli::kExitOk) {
        RaiseError("PortError", WithoutProgramName(err.str()));
    }
}

void Link::Close() {
    py::gil_scoped_release release;
    m_link = {};
}

CKOVA_Interface& Link::Controller() {
    if (!IsOpen()) {
        RaiseError("PortError", "the connection to " + Target() + " is closed");
    }
    return *m_link.controller;
}

void Link::ExchangeFailed(const std::string& what) {
    RaiseExchangeError(what + " of " + Target(), m_link.controller->LastFailure());
}

ObjectRequest Link::Resolve(const py::handle& object, int subIndex, const py::handle& kind,
                            const char* verb) const {
    ObjectRequest request;
    if (py::isinstance<py::str>(object)) {
        const std::string name = object.cast<std::string>();
        const auto parsed = cli::ParseObjectArgument(name);
        if (!parsed) {
            throw py::value_error(std::string(verb) + ": unknown object '" + name + "'");
        }
        request.object = *parsed;
    } else if (py::isinstance<py::int_>(object) && !py::isinstance<py::bool_>(object)) {
        const int64_t index = object.cast<int64_t>();
        if (index < 0 || index > 0xFFFF) {
            throw py::value_error(std::string(verb) + ": object index must be 0 to 65535, not " +
                                  std::to_string(index));
        }
        request.object = {static_cast<int>(index), FindObjectByIndex(static_cast<int32_t>(index))};
    } else {
        throw py::type_error(std::string(verb) + ": an object is a name or an index, not " +
                             std::string(py::str(object.get_type().attr("__name__"))));
    }
    if (subIndex < 0 || subIndex > 255) {
        throw py::value_error(std::string(verb) + ": sub-index must be 0 to 255, not " +
                              std::to_string(subIndex));
    }
    request.subIndex = subIndex;
    request.asFloat = request.object.entry != nullptr && request.object.entry->IsFloat();
    if (!kind.is_none()) {
        const std::string form = py::str(kind);
        if (form != "int" && form != "float") {
            throw py::value_error(std::string(verb) + ": kind must be 'int' or 'float', not '" +
                                  form + "'");
        }
        request.asFloat = form == "float";
    }
    return request;
}

py::dict Link::Identify() {
    CKOVA_Interface& controller = Controller();
    bool identified = false;
    {
        py::gil_scoped_release release;
        identified = controller.Identify();
    }
    if (!identified) {
        RaiseExchangeError("identify " + Target(), controller.LastFailure());
    }
    const ControllerIdentity& id = controller.Identity();
    py::dict info;
    info["port"] = m_options.port;
    info["id"] = controller.DeviceId();
    info["vendor_id"] = id.vendorId;
    info["product_id"] = id.productId;
    info["motor_type"] = id.motorType;
    info["reported_device_id"] = id.reportedDeviceId;
    info["software_version"] = id.softwareVersion;
    info["hardware_version"] = id.hardwareVersion;
    info["digital_inputs"] = id.digitalInputs;
    info["digital_outputs"] = id.digitalOutputs;
    info["analog_inputs"] = id.analogInputs;
    info["pulse_inputs"] = id.pulseInputs;
    info["motors"] = id.motors;
    return info;
}

py::object Link::Get(const py::handle& object, int subIndex, const py::handle& kind) {
    const ObjectRequest request = Resolve(object, subIndex, kind, "get");
    // Reading a write-only object can act on some firmware; the tool never does it.
    if (request.object.entry != nullptr && !request.object.entry->IsReadable()) {
        throw py::value_error("get: " + cli::ObjectLabel(request.object) + " is write-only");
    }
    CKOVA_Interface& controller = Controller();
    bool ok = false;
    int32_t integer = 0;
    float real = 0.0f;
    {
        py::gil_scoped_release release;
        ok = request.asFloat ? controller.GetVal(real, request.object.index, request.subIndex)
                             : controller.GetVal(integer, request.object.index, request.subIndex);
    }
    if (!ok) {
        ExchangeFailed("reading " + cli::ObjectLabel(request.object) + " sub-index " +
                       std::to_string(request.subIndex));
    }
    return request.asFloat ? py::object(py::float_(real)) : py::object(py::int_(integer));
}

py::object Link::Set(const py::handle& object, int subIndex, const py::handle& value,
                     const py::handle& kind) {
    const ObjectRequest request = Resolve(object, subIndex, kind, "set");
    if (request.object.entry != nullptr && !request.object.entry->IsWritable()) {
        throw py::value_error("set: " + cli::ObjectLabel(request.object) + " is read-only");
    }
    const std::string what = "set " + cli::ObjectLabel(request.object);
    int32_t integer = request.asFloat ? 0 : IntegerArgument(value, what);
    float real = request.asFloat ? FloatArgument(value, what) : 0.0f;
    CKOVA_Interface& controller = Controller();
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = request.asFloat ? controller.SetVal(real, request.object.index, request.subIndex)
                             : controller.SetVal(integer, request.object.index, request.subIndex);
    }
    if (!ok) {
        ExchangeFailed("writing " + cli::ObjectLabel(request.object) + " sub-index " +
                       std::to_string(request.subIndex));
    }
    return request.asFloat ? py::object(py::float_(real)) : py::object(py::int_(integer));
}

void Link::Command(int channel, std::string action) {
    std::replace(action.begin(), action.end(), '-', '_');
    const MotorAction* found = nullptr;
    for (const MotorAction& known : kMotorActions) {
        found = known.name == action ? &known : found;
    }
    if (found == nullptr) {
        throw py::value_error("command: unknown action '" + action +
                              "' (power_on, power_off, clear_fault, quick_stop, slowdown_stop)");
    }
    if (channel < 1 || channel > 255) {
        throw py::value_error("command: channel must be 1 to 255, not " + std::to_string(channel));
    }
    CKOVA_Interface& controller = Controller();
    int32_t code = found->code;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = controller.SetVal(code, obj::kCommand, channel);
    }
    if (!ok) {
        ExchangeFailed(action + " on motor " + std::to_string(channel));
    }
}

int Link::EmergencyStop() {
    CKOVA_Interface& controller = Controller();
    int acknowledged = 0;
    {
        py::gil_scoped_release release;
        acknowledged = kestrova::EmergencyStop(controller);
    }
    if (acknowledged == 0) {
        ExchangeFailed("emergency stop");
    }
    return acknowledged;
}

void Link::SystemCommand(int32_t code, const char* what) {
    CKOVA_Interface& controller = Controller();
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = controller.SetVal(code, obj::kSystemCommand, 0);
    }
    if (!ok) {
        ExchangeFailed(what);
    }
}

py::dict Link::SaveConfiguration(const std::string& path) {
    CKOVA_Interface& controller = Controller();
    ConfigSaveResult result;
    bool identified = false;
    {
        py::gil_scoped_release release;
        // The counts of the identity decide which lines the file holds.
        identified = controller.Identify();
        if (identified) {
            result = SaveConfigurationFile(path, controller);
        }
    }
    if (!identified) {
        RaiseExchangeError("config save: identify " + Target(), controller.LastFailure());
    }
    if (!result.saved) {
        RaiseError("FileError", "config save: " + result.error);
    }
    if (result.failedReads == result.reads) {
        ExchangeFailed("config save: no value could be read");
    }
    py::dict summary;
    summary["reads"] = result.reads;
    summary["failed_reads"] = result.failedReads;
    return summary;
}

py::dict Link::LoadConfiguration(const std::string& path) {
    CKOVA_Interface& controller = Controller();
    ConfigLoadResult result;
    {
        py::gil_scoped_release release;
        result = LoadConfigurationFile(path, controller);
    }
    if (!result.opened) {
        RaiseError("FileError", "config load: " + result.error);
    }
    if (result.failedWrites > 0) {
        // The load goes on after a failed write, so no single reason stands for all of them.
        RaiseError("ExchangeError", "config load: " + std::to_string(result.failedWrites) + " of " +
                                        std::to_string(result.writes) + " writes failed");
    }
    py::dict summary;
    summary["writes"] = result.writes;
    summary["skipped_lines"] = result.skippedLines;
    return summary;
}

py::dict Link::LoadAndVerifyConfiguration(const std::string& path) {
    CKOVA_Interface& controller = Controller();
    ConfigCompareResult result;
    {
        py::gil_scoped_release release;
        result = LoadAndVerifyConfigurationFile(path, controller);
    }
    if (!result.opened) {
        RaiseError("FileError", "config load: " + result.error);
    }
    py::dict summary;
    summary["writes"] = result.compared;
    summary["mismatches"] = MismatchList(result);
    return summary;
}

py::list Link::DiffConfiguration(const std::string& path) {
    CKOVA_Interface& controller = Controller();
    ConfigCompareResult result;
    {
        py::gil_scoped_release release;
        result = DiffConfigurationFile(path, controller);
    }
    if (!result.opened) {
        RaiseError("FileError", "config diff: " + result.error);
    }
    return MismatchList(result);
}

float Link::ScriptVariable(int number) {
    if (number < 1 || number > 255) {
        throw py::value_error("script variable numbers are 1 to 255, not " +
                              std::to_string(number));
    }
    CKOVA_Interface& controller = Controller();
    float value = 0.0f;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = controller.GetVal(value, obj::kScriptVariable, number);
    }
    if (!ok) {
        ExchangeFailed("reading script variable " + std::to_string(number));
    }
    return value;
}

int Link::CountScriptVariables() {
    CKOVA_Interface& controller = Controller();
    int count = 0;
    bool failed = false;
    {
        py::gil_scoped_release release;
        // The controller refuses the first number past the script's last variable.
        for (; count < 255; ++count) {
            float value = 0.0f;
            if (!controller.GetVal(value, obj::kScriptVariable, count + 1)) {
                failed = controller.LastFailure() != ExchangeFailure::ErrorAnswer;
                break;
            }
        }
    }
    if (failed) {
        ExchangeFailed("reading script variable " + std::to_string(count + 1));
    }
    return count;
}

int32_t Link::DownloadImage(const py::bytes& image, const py::object& progress) {
    const std::string_view view = image;
    std::optional<ScriptImage> parsed =
        ParseImageFile(std::vector<uint8_t>(view.begin(), view.end()));
    if (!parsed) {
        RaiseError("FileFormatError", "not a script image (no \"!SCR\" header, or cut short)");
    }
    CKOVA_Interface& controller = Controller();
    ProgressRelay relay(progress);
    DownloadOutcome outcome;
    {
        py::gil_scoped_release release;
        outcome = DownloadScriptImage(
            controller, parsed->bytes, parsed->codeLength,
            [&relay](size_t sent, size_t count) { return relay.Tell(sent, count); });
    }
    relay.RethrowPending();
    if (outcome.succeeded) {
        return outcome.size;
    }
    std::string step = "the controller did not accept the image";
    if (outcome.size == 0) {
        step = "the controller did not take the image size";
    } else if (outcome.wordsSent < outcome.wordCount) {
        step = "word " + std::to_string(outcome.wordsSent + 1) + " of " +
               std::to_string(outcome.wordCount) + " was not taken";
    }
    RaiseExchangeError("script download to " + Target() + ": " + step, controller.LastFailure());
}

std::vector<double> Link::TimeExchanges(int count) {
    if (count < 1) {
        throw py::value_error("count must be positive");
    }
    CKOVA_Interface& controller = Controller();
    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(count));
    bool ok = true;
    {
        py::gil_scoped_release release;
        for (int i = 0; i < count && ok; ++i) {
            float value = 0.0f;
            const auto start = std::chrono::steady_clock::now();
            ok = controller.GetVal(value, obj::kBatteryVoltage, 0);
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    if (!ok) {
        ExchangeFailed("reading _battery_voltage (8) sub-index 0");
    }
    return seconds;
}

void Link::HandOverToBootLoader(int32_t imageProductId) {
    CKOVA_Interface& controller = Controller();
    bool identified = false;
    {
        py::gil_scoped_release release;
        identified = controller.Identify();
    }
    if (!identified) {
        RaiseExchangeError("firmware update: identify " + Target(), controller.LastFailure());
    }
    const int32_t productId = controller.Identity().productId;
    if (productId != imageProductId) {
        throw py::value_error(
            "firmware update: Product ID of binary file does not match with the current "
            "controller. (file " +
            std::to_string(imageProductId) + ", controller " + std::to_string(productId) + ")");
    }
    int32_t request = syscmd::kEnterBootLoader;
    py::gil_scoped_release release;
    // Some controllers jump to the boot loader before the acknowledgement is out; the boot
    // loader's "C" decides.
    controller.SetVal(request, obj::kSystemCommand, 0);
}

} // namespace kestrova::python
