// _kestrova: the core of Kestrova for Python. The kestrova package wraps it in its own idiom;
// use that, not this module.
#include "Link.h"
#include "Tools.h"
#include "comm/scan/ModelName.h"
#include "objects/ObjectDictionary.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;
using kestrova::python::Link;

namespace {

// Registers Link under its Python names. The public methods carry docstrings that begin with their
// own signature, while the underscore-prefixed methods are bound bare for the kestrova package.
void BindLink(py::module_& module) {
    py::class_<Link>(module, "Link", "One open connection to a controller.")
        .def(py::init(
                 [](std::string port, int id, int baud, bool can, int canBitrate, int timeoutMs) {
                     // The keyword arguments are reordered into LinkOptions' field order: port,
                     // baud, id, can, bitrate, timeout. Link's constructor then validates the
                     // options and opens the port, so constructing a Link raises on bad options or
                     // on a port that will not open.
                     return std::make_unique<Link>(kestrova::cli::LinkOptions{
                         std::move(port), baud, id, can, canBitrate, timeoutMs});
                 }),
             py::arg("port"), py::arg("id") = 1, py::arg("baud") = 115200, py::arg("can") = false,
             py::arg("can_bitrate") = 1000, py::arg("timeout_ms") = 30)
        .def("open", &Link::Open, "open()\n\nOpen the connection again after close().")
        .def("close", &Link::Close, "close()\n\nClose the connection and free the port.")
        .def_property_readonly("is_open", &Link::IsOpen, "True while the connection is open.")
        .def_property_readonly(
            "port", [](const Link& link) { return link.Options().port; }, "The port's path.")
        .def_property_readonly(
            "id", [](const Link& link) { return link.Options().deviceId; }, "The device id.")
        .def_property_readonly(
            "can", [](const Link& link) { return link.Options().can; },
            "True when the controller is reached over CAN through a USB-CAN adapter.")
        .def("identify", &Link::Identify,
             "identify() -> dict\n\nRead the identification objects; Controller.info() gives "
             "them as a ControllerInfo.")
        .def("get", &Link::Get, py::arg("obj"), py::arg("sub") = 0, py::arg("kind") = py::none(),
             "get(obj, sub=0, kind=None) -> int | float\n\n"
             "Read one object. obj is a short or long name ('_v', '_velocity') or an index;\n"
             "kind 'int' or 'float' overrides the dictionary's type.")
        .def("set", &Link::Set, py::arg("obj"), py::arg("sub"), py::arg("value"),
             py::arg("kind") = py::none(),
             "set(obj, sub, value, kind=None) -> int | float\n\n"
             "Write one object; returns the value the controller acknowledged (it may limit it).")
        .def("command", &Link::Command, py::arg("channel"), py::arg("action"),
             "command(channel, action)\n\n"
             "Send a motor command: 'power_on', 'power_off', 'clear_fault', 'quick_stop' or\n"
             "'slowdown_stop'.")
        .def("emergency_stop", &Link::EmergencyStop,
             "emergency_stop() -> int\n\n"
             "The emergency-stop sequence; returns how many of its writes were acknowledged.")
        .def("_system_command", &Link::SystemCommand)
        .def("_save_configuration", &Link::SaveConfiguration)
        .def("_load_configuration", &Link::LoadConfiguration)
        .def("_load_and_verify_configuration", &Link::LoadAndVerifyConfiguration)
        .def("_diff_configuration", &Link::DiffConfiguration)
        .def("_script_variable", &Link::ScriptVariable)
        .def("_count_script_variables", &Link::CountScriptVariables)
        .def("_download_image", &Link::DownloadImage)
        .def("_hand_over_to_boot_loader", &Link::HandOverToBootLoader)
        .def("_time_exchanges", &Link::TimeExchanges, py::arg("count"));
}

} // namespace

PYBIND11_MODULE(_kestrova, module) {
    // Each docstring starts with its own Python signature; the generated one shows C++ types.
    py::options options;
    // py::options restores the previous settings when it is destroyed, so the generated signatures
    // stay disabled only for definitions made within this function.
    options.disable_function_signatures();
    module.doc() = "The core of Kestrova for Python; use the kestrova package.";
    BindLink(module);
    // ports and objects take no arguments. The other functions are bound with keyword names, so
    // the package can pass every argument by name.
    module.def("ports", &kestrova::python::Ports);
    module.def("scan", &kestrova::python::Scan, py::arg("ports"), py::arg("first_id"),
               py::arg("last_id"), py::arg("baud"), py::arg("timeout_ms"));
    module.def("build_script", &kestrova::python::BuildScript, py::arg("path"));
    module.def("read_image", &kestrova::python::ReadImage, py::arg("path"));
    module.def("firmware_info", &kestrova::python::FirmwareInformation, py::arg("path"));
    module.def("send_firmware", &kestrova::python::SendFirmware, py::arg("path"),
               py::arg("boot_port"), py::arg("baud"), py::arg("timeout_ms"), py::arg("progress"));
    module.def("objects", &kestrova::python::Objects);
    // Wrapped in a lambda so that ModelName's result reaches Python through a std::string.
    module.def("model_name",
               [](int32_t productId) { return std::string(kestrova::ModelName(productId)); });
    // System-command codes of the kind _system_command writes to the system command object.
    module.attr("RUN_SCRIPT") = kestrova::syscmd::kRunScript;
    module.attr("STOP_SCRIPT") = kestrova::syscmd::kStopScript;
}
