// One open controller connection for Python: the link options of kestrova-cli, the exchanges
// with the GIL released, failures raised as kestrova.errors exceptions.
#pragma once

#include "Cli.h"
#include "ControllerLink.h"
#include "ObjectArgument.h"

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace kestrova::python {

// A resolved object argument: what get and set exchange.
struct ObjectRequest {
    cli::ObjectRef object;
    int subIndex = 0;
    bool asFloat = false;
};

class Link {
public:
    explicit Link(cli::LinkOptions options);

    // Opens again after Close (the firmware update frees the line for the boot loader).
    void Open();
    void Close();
    bool IsOpen() const { return m_link.controller != nullptr; }
    const cli::LinkOptions& Options() const { return m_options; }

    pybind11::dict Identify();
    pybind11::object Get(const pybind11::handle& object, int subIndex,
                         const pybind11::handle& kind);
    pybind11::object Set(const pybind11::handle& object, int subIndex,
                         const pybind11::handle& value, const pybind11::handle& kind);
    void Command(int channel, std::string action);
    int EmergencyStop();
    void SystemCommand(int32_t code, const char* what);

    pybind11::dict SaveConfiguration(const std::string& path);
    pybind11::dict LoadConfiguration(const std::string& path);
    pybind11::dict LoadAndVerifyConfiguration(const std::string& path);
    pybind11::list DiffConfiguration(const std::string& path);

    float ScriptVariable(int number);
    int CountScriptVariables();
    int32_t DownloadImage(const pybind11::bytes& image, const pybind11::object& progress);
    // Checks the image's product id against the controller and asks for its boot loader.
    void HandOverToBootLoader(int32_t imageProductId);

    // Seconds of each of `count` reads of _battery_voltage made from C++ in one loop: the cost of
    // the exchange itself, for comparing with a Python loop.
    std::vector<double> TimeExchanges(int count);

    // The controller, or PortError when the link is closed.
    CKOVA_Interface& Controller();
    // "device 1 on /dev/ttyUSB0"
    std::string Target() const { return cli::DescribeTarget(m_options); }

private:
    ObjectRequest Resolve(const pybind11::handle& object, int subIndex,
                          const pybind11::handle& kind, const char* verb) const;
    [[noreturn]] void ExchangeFailed(const std::string& what);

    cli::LinkOptions m_options;
    cli::ControllerLink m_link;
};

} // namespace kestrova::python
