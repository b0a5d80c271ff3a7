// The exceptions the module raises: the classes live in kestrova.errors (plain Python, so they
// carry their own docstrings); these helpers raise them from C++.
#pragma once

#include "KOVA/KOVA_Interface.h"

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace kestrova::python {

// Raises the kestrova.errors class `name` with a one-line message and, when given, the reason.
[[noreturn]] void RaiseError(const char* name, const std::string& message,
                             std::string_view reason = {});

// Why a connection's last exchange failed, taken from it at once (a later exchange replaces it):
// the kind, and what the line said of its own failure ("the server closed the connection").
struct ExchangeFault {
    ExchangeFailure failure = ExchangeFailure::None;
    std::string linkFault;

    bool operator==(ExchangeFailure kind) const { return failure == kind; }
};
ExchangeFault FaultOf(const CKOVA_Interface& controller);

// The ExchangeError subclass that fits a failed exchange, with the command line's reason words.
// NOTE goes after the reason, as the command line adds it (which channels the controller has).
[[noreturn]] void RaiseExchangeError(const std::string& what, const ExchangeFault& fault,
                                     const std::string& note = {});

// A kestrova-cli message ("kestrova-cli: ...\n") without its program name and line end.
std::string WithoutProgramName(std::string message);

} // namespace kestrova::python
