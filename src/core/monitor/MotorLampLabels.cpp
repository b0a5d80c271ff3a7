#include "monitor/MotorLampLabels.h"

#include <array>

namespace kestrova {
namespace {

constexpr std::array<std::string_view, 17> kStatusLabels = {
    "Motor Power ON",
    "Motor Moving",
    "Fault Detected",
    "Emergency Stop",
    "Position Controller",
    "Velocity Controller",
    "Current Controller",
    "(Unused)",
    "AI Center Safety Check Failed",
    "PI Center Safety Check Failed",
    "AI Min/Max Safety Check Failed",
    "PI Min/Max Safety Check Failed",
    "DI Stop Requested",
    "Exceed the Limit Range",
    "Serial Command",
    "AI/PI Command",
    "Script Running",
};

constexpr std::array<std::string_view, 8> kFaultLabels = {
    "Overcurrent",
    "Overvoltage",
    "Undervoltage",
    "Overheat",
    "Short Circuit",
    "Stall Detection",
    "Velocity Error Detection",
    "Position Error Detection",
};

} // namespace

std::span<const std::string_view> StatusLampLabels() {
    return kStatusLabels;
}

std::span<const std::string_view> FaultLampLabels() {
    return kFaultLabels;
}

} // namespace kestrova
