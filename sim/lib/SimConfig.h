// How a virtual device is set up: its controllers, its line and the faults it injects.
// Shared by the command line of kestrova-sim and by tests that start a device in-process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sim {

struct ControllerConfig {
    int deviceId = 1;
    int productId = 102;
};

enum class FaultKind { Drop, Checksum, Garbage, WrongId, Split, Delay };

struct FaultRule {
    FaultKind kind = FaultKind::Drop;
    int percent = 0; // chance per answer, 0 .. 100
};

struct SimConfig {
    std::vector<ControllerConfig> controllers{ControllerConfig{}};
    // Line speed a client must use; 0 takes the line's usual speed (115200, adapter 921600).
    int baud = 0;
    bool adapter = false;
    bool slcan = false;          // the line is a serial-line CAN adapter
    std::string linkPath;        // symbolic link to the pseudo-terminal; empty for none
    std::string statePath;       // flash contents; empty keeps them in memory
    std::string firmwareOutPath; // where the boot loader stores a received image
    std::string tracePath;       // every exchange as a line of text; empty for none
    bool wireDelay = false;      // answer after the bytes' time on the wire
    std::vector<FaultRule> faults;
    uint32_t faultSeed = 0; // 0 picks a random seed

    int LineBaud() const { return baud != 0 ? baud : (adapter ? 921600 : 115200); }
};

struct ParsedArguments {
    std::optional<SimConfig> config; // empty on error, for --help and for --version
    bool help = false;
    bool version = false;
    std::string error;
};

ParsedArguments ParseSimArguments(const std::vector<std::string>& arguments);
std::string_view SimUsage();
std::string_view FaultKindName(FaultKind kind);
std::optional<FaultKind> FaultKindFromName(std::string_view name);

} // namespace kestrova::sim
