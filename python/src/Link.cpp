/*
 * Carries out each Python-facing operation of a Link in three stages. First, arguments are checked
 * and converted while the GIL is held. Then the exchange runs inside Run, with the GIL released
 * and m_busy locked, and it copies its outcome out of the controller into captured locals. Last,
 * once the lock is dropped, those locals become a Python value or a kestrova.errors exception.
 * Open and Close take the same m_busy lock as Run, so a close waits for an exchange in flight.
 * Failure messages follow the command line's wording, and the controller's channel note is added
 * after an error answer.
 */
#include "Link.h"

#include "Errors.h"
#include "FailureHints.h"
#include "KOVA/EmergencyStop.h"
#include "comm/can/CanChannel.h"
#include "comm/can/CanChannelOpen.h"
#include "comm/transport/SerialCOM.h"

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

// One action that command() accepts: its Python spelling, and the value written to the command
// object for it.
struct MotorAction {
    std::string_view name;
    int32_t code;
};

// The names are unique, so the order has no effect on the lookup in Command, which keeps the last
// match.
constexpr std::array<MotorAction, 5> kMotorActions = {{
    {"power_on", motorcmd::kPowerOn},
    {"power_off", motorcmd::kPowerOff},
    {"clear_fault", motorcmd::kClearFault},
    {"quick_stop", motorcmd::kQuickStop},
    {"slowdown_stop", motorcmd::kSlowdownStop},
}};

// Masks are written as unsigned 32-bit numbers, as on the command line's 0x forms.
constexpr int64_t kLowestInteger = std::numeric_limits<int32_t>::min();
// Together these span the signed and unsigned 32-bit forms, -2147483648 up to 4294967295. So
// 0xFFFFFFFF may be given as 4294967295, and -1 is also accepted.
constexpr int64_t kHighestInteger = std::numeric_limits<uint32_t>::max();

// Rejects options that cannot make a link before any port is touched. The device id's upper bound
// depends on the transport: the largest standard CAN identifier over CAN, and 255 on a serial
// line.
void CheckLinkOptions(const cli::LinkOptions& options) {
    if (options.port.empty()) {
        throw py::value_error("no port given");
    }
    if (options.timeoutMs < 1 || options.timeoutMs > 60000) {
        throw py::value_error("timeout_ms must be 1 to 60000, not " +
                              std::to_string(options.timeoutMs));
    }
    const int highestId = options.can ? static_cast<int>(kLargestStandardCanId) : 255;
    if (options.deviceId < 0 || options.deviceId > highestId) {
        throw py::value_error("id must be 0 to " + std::to_string(highestId) + ", not " +
                              std::to_string(options.deviceId));
    }
    if (!IsSupportedBaudRate(static_cast<uint32_t>(options.baud))) {
        throw py::value_error("unsupported baud rate " + std::to_string(options.baud));
    }
    // A CAN channel name given without can=True is caught here, so the error says how to open it
    // instead of failing later as a port error.
    if (!options.can && IsCanChannelName(options.port)) {
        throw py::value_error(options.port + " is a CAN channel: open it with can=True and the "
                                             "id of the controller on its bus");
    }
}

// The number as a double; nothing for an integer beyond a double's range.
std::optional<double> NumberOf(const py::handle& value) {
    // PyFloat_AsDouble also converts ints, and it returns -1.0 with an error set when an int
    // overflows a double. Since -1.0 is also a real value, only the error indicator tells the two
    // cases apart.
    const double number = PyFloat_AsDouble(value.ptr());
    if (number == -1.0 && PyErr_Occurred() != nullptr) {
        // The pending Python error is cleared so that the caller's own ValueError is the exception
        // that gets raised.
        PyErr_Clear();
        return std::nullopt;
    }
    return number;
}

std::string TypeNameOf(const py::handle& value) {
    return py::str(value.get_type().attr("__name__"));
}

// Accepts an int, or a float with no fractional part. bool counts as an int in Python, so True
// passes as 1.
int32_t IntegerArgument(const py::handle& value, const std::string& what) {
    if (!py::isinstance<py::float_>(value) && !py::isinstance<py::int_>(value)) {
        throw py::type_error(what + " takes a number, not " + TypeNameOf(value));
    }
    // Python integers have no bounds; a double holds every 32-bit value exactly.
    const std::optional<double> number = NumberOf(value);
    // Only floats can carry a fraction: 2.0 passes as 2, while 2.5, inf and nan are a TypeError.
    if (number && py::isinstance<py::float_>(value) &&
        (!std::isfinite(*number) || *number != std::trunc(*number))) {
        throw py::type_error(what + " takes an integer, not " + std::string(py::repr(value)));
    }
    // An int too large for a double yields no number and is refused here as well.
    if (!number || *number < static_cast<double>(kLowestInteger) ||
        *number > static_cast<double>(kHighestInteger)) {
        throw py::value_error(what + ": " + std::string(py::repr(value)) + " does not fit 32 bits");
    }
    // The value goes through int64 and then uint32, so the unsigned upper half wraps into the
    // signed form: 4294967295 becomes 0xFFFFFFFF, which is -1, while -5 stays -5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(*number)));
}

// Accepts an int or a float whose magnitude fits a float. 1e39 is refused rather than becoming
// infinity, while values that merely lose precision are rounded by the cast.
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

} // namespace

// The options are checked before Open, so a bad argument raises ValueError without the port being
// opened.
Link::Link(cli::LinkOptions options) : m_options(std::move(options)) {
    CheckLinkOptions(m_options);
    Open();
}

// Does nothing when a controller is already open. OpenController writes its messages into err, and
// that text becomes the exception: a usage status raises ValueError, and any other failure raises
// PortError.
void Link::Open() {
    std::ostringstream out;
    std::ostringstream err;
    cli::CliContext context{m_options, {}, out, err};
    int status = cli::kExitOk;
    {
        // Releasing the GIL first lets other Python threads run while this one waits for the lock
        // or the port. The guards unwind in reverse order, so the lock is dropped before the GIL
        // is taken back.
        py::gil_scoped_release release;
        std::lock_guard lock(m_busy);
        if (m_link.controller == nullptr) {
            status = cli::OpenController(context, m_link);
            // m_open mirrors whether a controller exists, so is_open can read it without taking
            // the lock.
            m_open = m_link.controller != nullptr;
        }
    }
    if (status == cli::kExitUsage) {
        throw py::value_error(WithoutProgramName(err.str()));
    }
    if (status != cli::kExitOk) {
        RaiseError("PortError", WithoutProgramName(err.str()));
    }
}

// Resetting m_link under the lock ends the connection. A later Run finds no controller and raises
// PortError, and Open can connect again.
void Link::Close() {
    py::gil_scoped_release release;
    std::lock_guard lock(m_busy);
    m_open = false;
    m_link = {};
}

void Link::RaiseClosed() const {
    RaiseError("PortError", "the connection to " + Target() + " is closed");
}

namespace {

// After an error answer, the channels the controller really has, as the command line says it.
std::string ChannelNote(CKOVA_Interface& controller, const ObjectRequest& request,
                        const ExchangeFault& failure) {
    // The note is given only when the controller answered with an error and the object is in the
    // dictionary, because the note depends on the entry's sub-index kind.
    if (failure != ExchangeFailure::ErrorAnswer || request.object.entry == nullptr) {
        return {};
    }
    return cli::ChannelOutsideNote(controller, request.object.entry->subIndexKind,
                                   request.subIndex);
}

} // namespace

void Link::Failed(const std::string& what, const ExchangeFault& fault,
                  const std::string& note) const {
    RaiseExchangeError(what + " of " + Target(), fault, note);
}

// Turns a name or an index, a sub-index and an optional kind into an ObjectRequest; verb prefixes
// every error. bool is refused as an index even though Python treats it as an int, so True is a
// TypeError rather than object 1.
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
        // An index not in the dictionary keeps a null entry. It can still be exchanged, but
        // without the read/write checks, and as an integer unless kind says 'float'.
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

// Every identity field is copied inside Run, because building the dict needs the GIL, which is
// released there.
py::dict Link::Identify() {
    bool ok = false;
    ExchangeFault failure;
    ControllerIdentity id;
    int32_t deviceId = 0;
    Run([&](CKOVA_Interface& controller) {
        ok = controller.Identify();
        failure = FaultOf(controller);
        id = controller.Identity();
        deviceId = controller.DeviceId();
    });
    if (!ok) {
        RaiseExchangeError("identify " + Target(), failure);
    }
    py::dict info;
    info["port"] = m_options.port;
    info["id"] = deviceId;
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
    bool ok = false;
    ExchangeFault failure;
    std::string note;
    int32_t integer = 0;
    float real = 0.0f;
    // The fault is taken right after the exchange, because the next exchange replaces it. The
    // channel note also queries the controller, so it too is built under the lock.
    Run([&](CKOVA_Interface& controller) {
        ok = request.asFloat ? controller.GetVal(real, request.object.index, request.subIndex)
                             : controller.GetVal(integer, request.object.index, request.subIndex);
        failure = FaultOf(controller);
        if (!ok) {
            note = ChannelNote(controller, request, failure);
        }
    });
    if (!ok) {
        Failed("reading " + cli::ObjectLabel(request.object) + " sub-index " +
                   std::to_string(request.subIndex),
               failure, note);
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
    // Only the form matching asFloat is converted, and it is converted before Run, because the
    // conversion reads Python objects and may raise.
    int32_t integer = request.asFloat ? 0 : IntegerArgument(value, what);
    float real = request.asFloat ? FloatArgument(value, what) : 0.0f;
    bool ok = false;
    ExchangeFault failure;
    std::string note;
    Run([&](CKOVA_Interface& controller) {
        ok = request.asFloat ? controller.SetVal(real, request.object.index, request.subIndex)
                             : controller.SetVal(integer, request.object.index, request.subIndex);
        failure = FaultOf(controller);
        if (!ok) {
            note = ChannelNote(controller, request, failure);
        }
    });
    if (!ok) {
        Failed("writing " + cli::ObjectLabel(request.object) + " sub-index " +
                   std::to_string(request.subIndex),
               failure, note);
    }
    return request.asFloat ? py::object(py::float_(real)) : py::object(py::int_(integer));
}

void Link::Command(int channel, std::string action) {
    // Hyphens become underscores first, so 'power-on' and 'power_on' both match, and errors show
    // the converted name.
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
    bool ok = false;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        int32_t code = found->code;
        // The action's code is written to the command object, with the motor channel as the
        // sub-index.
        ok = controller.SetVal(code, obj::kCommand, channel);
        failure = FaultOf(controller);
    });
    if (!ok) {
        Failed(action + " on motor " + std::to_string(channel), failure);
    }
}

// acknowledged counts how many writes of the stop sequence were acknowledged. Only zero is a
// failure, so a partly acknowledged stop returns its count without raising.
int Link::EmergencyStop() {
    int acknowledged = 0;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        acknowledged = kestrova::EmergencyStop(controller);
        failure = FaultOf(controller);
    });
    if (acknowledged == 0) {
        Failed("emergency stop", failure);
    }
    return acknowledged;
}

void Link::SystemCommand(int32_t code, const char* what) {
    bool ok = false;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        int32_t value = code;
        ok = controller.SetVal(value, obj::kSystemCommand, 0);
        failure = FaultOf(controller);
    });
    if (!ok) {
        Failed(what, failure);
    }
}

// The loop stops at the first failed read and still records that read's time. A failure then
// raises, so a returned list always holds exactly count entries.
std::vector<double> Link::TimeExchanges(int count) {
    if (count < 1) {
        throw py::value_error("count must be positive");
    }
    std::vector<double> seconds;
    seconds.reserve(static_cast<size_t>(count));
    bool ok = true;
    ExchangeFault failure;
    Run([&](CKOVA_Interface& controller) {
        for (int i = 0; i < count && ok; ++i) {
            float value = 0.0f;
            const auto start = std::chrono::steady_clock::now();
            ok = controller.GetVal(value, obj::kBatteryVoltage, 0);
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        failure = FaultOf(controller);
    });
    if (!ok) {
        Failed("reading _battery_voltage (8) sub-index 0", failure);
    }
    return seconds;
}

} // namespace kestrova::python
