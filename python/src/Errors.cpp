/*
 * Turns controller exchange failures and command line messages into Python exceptions whose
 * classes live in the kestrova.errors module. ExchangeErrorClass maps a failure kind to a class
 * name, and RaiseExchangeError builds the text from the failure and raises it through RaiseError.
 * RaiseError sets the Python error and then throws pybind11's error_already_set, so the binding
 * hands that exception back to the Python caller. FaultOf takes a controller's last failure and
 * link fault together, so they can be raised after later calls.
 */
#include "Errors.h"

#include "ControllerLink.h"
#include "KOVA/ExchangeStatus.h"

namespace kestrova::python {

namespace py = pybind11;

namespace {

// None, Unknown and any value outside the cases fall back to the generic ExchangeError.
const char* ExchangeErrorClass(ExchangeFailure failure) {
    switch (failure) {
    case ExchangeFailure::NoAnswer:
    case ExchangeFailure::IncompleteAnswer:
        return "NoAnswerError";
    case ExchangeFailure::BadFrame:
    case ExchangeFailure::BadChecksum:
    case ExchangeFailure::OtherDevice:
    case ExchangeFailure::WrongObject:
        return "BadFrameError";
    case ExchangeFailure::ErrorAnswer:
        return "RefusedError";
    case ExchangeFailure::NotSent:
    case ExchangeFailure::LinkFailed:
        return "PortError";
    case ExchangeFailure::None:
    case ExchangeFailure::Unknown:
        break;
    }
    return "ExchangeError";
}

} // namespace

void RaiseError(const char* name, const std::string& message, std::string_view reason) {
    py::object type = py::module_::import("kestrova.errors").attr(name);
    // An empty reason gives a one-argument exception; otherwise the reason is passed as a second
    // argument.
    py::object error = reason.empty() ? type(message) : type(message, py::str(reason));
    PyErr_SetObject(type.ptr(), error.ptr());
    // The throw after PyErr_SetObject lets pybind11 carry the already set error back to Python.
    throw py::error_already_set();
}

ExchangeFault FaultOf(const CKOVA_Interface& controller) {
    return {controller.LastFailure(), controller.LinkFault()};
}

void RaiseExchangeError(const std::string& what, const ExchangeFault& fault,
                        const std::string& note) {
    // A read's wording, as the command line's.
    const std::string reason = ExchangeFailureText(fault.failure, false, fault.linkFault);
    // The reason shows both in the message and as its own argument, e.g. what "read" gives "read:
    // REASON" followed by note.
    RaiseError(ExchangeErrorClass(fault.failure), what + ": " + reason + note, reason);
}

// Strips the program name prefix and trailing CR and LF, then keeps the first line: "kestrova-cli:
// port busy\ndetail\n" becomes "port busy".
std::string WithoutProgramName(std::string message) {
    constexpr std::string_view kPrefix = "kestrova-cli: ";
    if (message.starts_with(kPrefix)) {
        message.erase(0, kPrefix.size());
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    // Several lines: the first says what failed.
    if (const size_t end = message.find('\n'); end != std::string::npos) {
        message.resize(end);
    }
    return message;
}

} // namespace kestrova::python
