// The controllers on one line (serial, or the CAN bus behind an adapter), with the log of the
// requests that reached them.
#pragma once

#include "FlashMemory.h"
#include "KOVA/ProtocolFrame.h"
#include "ScriptEngine.h"
#include "SimConfig.h"
#include "VirtualController.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova::sim {

// One request a controller received, and what it answered (nullopt: no answer).
struct RequestRecord {
    int deviceId = 0;
    ObjectMessage request;
    std::optional<ObjectMessage> answer;

    bool IsWrite() const { return CommandClassOf(request.command) == kClassWrite; }
    bool WasRefused() const { return answer && CommandClassOf(answer->command) == kClassError; }
};

class ControllerBus {
public:
    static constexpr size_t kLogLimit = 100000;
    // Told of every exchange as it happens (the trace file).
    using RequestObserver = std::function<void(const RequestRecord&)>;

    // engines makes each controller's script engine (nullptr: the bytecode machine).
    ControllerBus(const SimConfig& config, FlashMemory& flash, ScriptEngineFactory engines);
    // The controllers on a CAN bus find each other through the bus; it stays where it is.
    ControllerBus(const ControllerBus&) = delete;
    ControllerBus& operator=(const ControllerBus&) = delete;

    std::vector<std::unique_ptr<VirtualController>>& Controllers() { return m_controllers; }
    // Serial frames carry the low 8 bits of the id; CAN messages the whole id.
    VirtualController* FindBySerialId(uint8_t id);
    VirtualController* FindByDeviceId(int id);

    // Hands the request to the controller and logs both.
    std::optional<ObjectMessage> Dispatch(VirtualController& controller,
                                          const ObjectMessage& request);
    void Advance(double seconds);
    // The first controller that asked for its boot loader since the last call, if any.
    VirtualController* TakeBootLoaderRequest();

    std::vector<RequestRecord> Requests() const { return {m_log.begin(), m_log.end()}; }
    void ClearRequests() { m_log.clear(); }
    void SetObserver(RequestObserver observer) { m_observer = std::move(observer); }

private:
    std::vector<std::unique_ptr<VirtualController>> m_controllers;
    std::deque<RequestRecord> m_log;
    RequestObserver m_observer;
};

} // namespace kestrova::sim
