// A virtual controller device in-process: a pseudo-terminal served from a thread of its own,
// for tests and tools that need a controller on a real serial line without hardware.
//
//   kestrova::sim::SimConfig config;                     // default: controller 1, model 102
//   config.controllers = {{1, 102}, {2, 1301}};
//   std::string error;
//   auto device = kestrova::sim::VirtualDevice::Start(config, &error);
//   // open device->SlavePath() at 115200 baud with any serial client ...
//   device->GetFloat(1, 124, 1);                         // _velocity of motor 1, read directly
//   device->SetInt(1, 201, 1, 1);                        // hold digital input 1 active
//   for (const auto& record : device->Requests()) ...    // what the client sent, in order
//   device.reset();                                      // stops the thread, removes the link
//
// Start returns as soon as the pseudo-terminal exists: a client can open it at once, and bytes
// it writes before the thread runs are served in order. Every member is thread-safe; direct
// reads and writes happen between two requests of the line, never in the middle of one.
#pragma once

#include "ControllerBus.h"
#include "SimConfig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::sim {

class FlashMemory;
class LineServer;
class PseudoTerminal;
class RequestTrace;

class VirtualDevice {
public:
    // nullptr with the reason in *error when the pseudo-terminal, the link or the state file
    // cannot be set up. engines makes each controller's script engine (default: the bytecode
    // machine).
    static std::unique_ptr<VirtualDevice> Start(const SimConfig& config, std::string* error,
                                                ScriptEngineFactory engines = nullptr);
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    // The device path a client opens (/dev/pts/N); the link when one was asked for.
    const std::string& SlavePath() const { return m_slavePath; }
    const std::string& LinkPath() const { return m_config.linkPath; }
    const SimConfig& Config() const { return m_config; }

    // Any object of any controller, without the line's access rules (write-only objects read
    // their last written value). nullopt for an unknown device id, object or sub-index.
    std::optional<int32_t> GetInt(int deviceId, int index, int subIndex = 0) const;
    std::optional<float> GetFloat(int deviceId, int index, int subIndex = 0) const;
    // Writes as the line would (limits, commands and their effects), plus what the line cannot:
    // input levels, faults, supply voltage and temperature (see VirtualController::Poke).
    bool SetInt(int deviceId, int index, int subIndex, int32_t value);
    bool SetFloat(int deviceId, int index, int subIndex, float value);
    // The mechanics of a motor: a load torque, shorted leads (see VirtualController::SetLoad).
    bool SetLoad(int deviceId, int motor, const MotorLoad& load);

    // Requests that reached a controller, oldest first (the last 100000).
    std::vector<RequestRecord> Requests() const;
    void ClearRequests();

    void SetFaults(std::vector<FaultRule> rules);
    bool InBootLoader() const;
    std::vector<uint8_t> ReceivedFirmware() const;
    bool ScriptRunning(int deviceId) const;
    // The accepted script image of a controller; empty when it has none.
    std::vector<uint8_t> ScriptProgram(int deviceId) const;

    // For anything else: runs f on the controller under the line's lock. False for an unknown id.
    bool WithController(int deviceId, const std::function<void(VirtualController&)>& f);

private:
    VirtualDevice() = default;
    std::optional<WireValue> Peek(int deviceId, int index, int subIndex) const;
    bool Poke(int deviceId, int index, int subIndex, const WireValue& value);

    SimConfig m_config;
    std::string m_slavePath;
    std::unique_ptr<PseudoTerminal> m_terminal;
    std::unique_ptr<FlashMemory> m_flash;
    std::unique_ptr<RequestTrace> m_trace; // outlives the server that writes to it
    std::unique_ptr<LineServer> m_server;
    std::thread m_thread;
};

} // namespace kestrova::sim
