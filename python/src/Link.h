// One open controller connection for Python: the link options of kestrova-cli, the exchanges
// with the GIL released, failures raised as kestrova.errors exceptions.
#pragma once

#include "Cli.h"
#include "ControllerLink.h"
#include "Errors.h"
#include "ObjectArgument.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <mutex>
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
    bool IsOpen() const { return m_open; }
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

    // "device 1 on /dev/ttyUSB0"
    std::string Target() const { return cli::DescribeTarget(m_options); }

private:
    ObjectRequest Resolve(const pybind11::handle& object, int subIndex,
                          const pybind11::handle& kind, const char* verb) const;
    // Runs work(controller) without the GIL and one caller at a time, so a close() from another
    // thread waits for an exchange in flight instead of pulling the connection from under it.
    // The work must not touch Python objects. PortError when the link is closed.
    template <typename Work>
    void Run(Work&& work);
    [[noreturn]] void RaiseClosed() const;
    // "<what> of device 1 on PORT: <reason>", as the command line says it.
    [[noreturn]] void Failed(const std::string& what, const ExchangeFault& fault,
                             const std::string& note = {}) const;

    cli::LinkOptions m_options;
    cli::ControllerLink m_link;
    std::mutex m_busy;
    std::atomic<bool> m_open = false;
};

template <typename Work>
void Link::Run(Work&& work) {
    bool closed = false;
    {
        pybind11::gil_scoped_release release;
        std::lock_guard lock(m_busy);
        closed = m_link.controller == nullptr;
        if (!closed) {
            work(*m_link.controller);
        }
    }
    if (closed) {
        RaiseClosed();
    }
}

} // namespace kestrova::python
