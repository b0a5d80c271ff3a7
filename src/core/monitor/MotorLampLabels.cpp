/*
 * Holds the lamp label tables for the status word and the fault word, indexed by bit number, and
 * turns a word into a readable list of the labels of its set bits. The tables are constexpr arrays
 * in an anonymous namespace and are handed out as spans, so the views they return stay valid for
 * the whole run.
 */
#include "monitor/MotorLampLabels.h"

#include <array>

namespace kestrova {
namespace {

// Entry 7 is a placeholder, so a set bit 7 is still listed under that placeholder text.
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

std::string NameSetBits(std::span<const std::string_view> labels, int32_t word) {
    std::string names;
    // The test runs on an unsigned copy, so checking bit 31 of a negative word involves no sign
    // behaviour.
    const auto bits = static_cast<uint32_t>(word);
    for (uint32_t bit = 0; bit < 32; ++bit) {
        if ((bits >> bit & 1u) == 0) {
            continue;
        }
        names += names.empty() ? "" : ", ";
        // Bits past the table get a generic name. With the fault labels, word 0x20005 gives
        // "Overcurrent, Undervoltage, bit 17".
        names += bit < labels.size() ? std::string(labels[bit]) : "bit " + std::to_string(bit);
    }
    return names.empty() ? "none" : names;
}

} // namespace kestrova
