// The module's functions that need no open controller, or open their own lines.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrova::python {

pybind11::list Ports();
pybind11::list Scan(const std::optional<std::vector<std::string>>& ports, int firstId, int lastId,
                    std::optional<int> baud, int timeoutMs);
pybind11::dict BuildScript(const std::string& path);
pybind11::dict ReadImage(const std::string& path);
pybind11::dict FirmwareInformation(const std::string& path);
void SendFirmware(const std::string& path, const std::string& bootPort, int baud, int timeoutMs,
                  const pybind11::object& progress);
pybind11::list Objects();

} // namespace kestrova::python
