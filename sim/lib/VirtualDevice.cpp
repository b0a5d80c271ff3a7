/*
 * Builds a simulated controller device and serves it on a pseudo-terminal from a worker thread.
 * Start checks the configuration, then sets up the flash state, the terminal, an optional link and
 * an optional trace, and starts a LineServer's Run on its own thread. Every query and write after
 * that runs as a callback through the server's WithBus, which finds a controller by its device id.
 * A lookup that finds no controller gives nullopt, false or an empty vector. The destructor stops
 * the server and then joins the thread.
 */
#include "VirtualDevice.h"

#include "FlashMemory.h"
#include "LineServer.h"
#include "PseudoTerminal.h"
#include "RequestTrace.h"

namespace kestrova::sim {

std::unique_ptr<VirtualDevice> VirtualDevice::Start(const SimConfig& config, std::string* error,
                                                    ScriptEngineFactory engines) {
    // reason points at the caller's string, or at a local one when error is null, so each failure
    // below can write its reason unconditionally.
    std::string ignored;
    std::string& reason = error != nullptr ? *error : ignored;
    if (config.controllers.empty()) {
        reason = "no controller configured";
        return nullptr;
    }
    // Every product id is checked before the flash state or the terminal is touched, so a bad
    // model fails before any setup.
    for (const ControllerConfig& controller : config.controllers) {
        if (FindModel(controller.productId) == nullptr) {
            reason = "product id " + std::to_string(controller.productId) + " is not a known model";
            return nullptr;
        }
    }
    // The constructor is private, so std::make_unique cannot call it and plain new is used.
    std::unique_ptr<VirtualDevice> device(new VirtualDevice());
    device->m_config = config;
    device->m_flash = std::make_unique<FlashMemory>(config.statePath);
    if (!device->m_flash->Load(&reason)) {
        return nullptr;
    }
    device->m_terminal = PseudoTerminal::Open(config.LineBaud(), &reason);
    if (!device->m_terminal) {
        return nullptr;
    }
    // The link is made only when a linkPath is configured; a failure to make it fails Start with
    // the reason filled in.
    if (!config.linkPath.empty() && !device->m_terminal->CreateLink(config.linkPath, &reason)) {
        return nullptr;
    }
    device->m_slavePath = device->m_terminal->SlavePath();
    if (!config.tracePath.empty()) {
        device->m_trace = RequestTrace::Open(config.tracePath, &reason);
        if (!device->m_trace) {
            return nullptr;
        }
    }
    device->m_server =
        std::make_unique<LineServer>(config, *device->m_terminal, *device->m_flash, engines);
    // The trace observer is installed before the server thread exists, so requests are traced from
    // the first one the server handles.
    if (RequestTrace* trace = device->m_trace.get()) {
        device->m_server->WithBus([trace](ControllerBus& bus) {
            bus.SetObserver([trace](const RequestRecord& record) { trace->Write(record); });
        });
    }
    // The lambda captures a raw pointer to the server, which the device owns; the destructor joins
    // the thread before that server is destroyed.
    device->m_thread = std::thread([server = device->m_server.get()] { server->Run(); });
    return device;
}

// After a failed Start the half-built device is destroyed here too, with m_server null and no
// joinable thread, so both checks are needed.
VirtualDevice::~VirtualDevice() {
    if (m_server) {
        m_server->Stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::optional<WireValue> VirtualDevice::Peek(int deviceId, int index, int subIndex) const {
    return m_server->WithBus([&](ControllerBus& bus) -> std::optional<WireValue> {
        VirtualController* controller = bus.FindByDeviceId(deviceId);
        if (controller == nullptr) {
            return std::nullopt;
        }
        return controller->Peek(index, subIndex);
    });
}

bool VirtualDevice::Poke(int deviceId, int index, int subIndex, const WireValue& value) {
    return m_server->WithBus([&](ControllerBus& bus) {
        VirtualController* controller = bus.FindByDeviceId(deviceId);
        return controller != nullptr && controller->Poke(index, subIndex, value);
    });
}

std::optional<int32_t> VirtualDevice::GetInt(int deviceId, int index, int subIndex) const {
    const std::optional<WireValue> value = Peek(deviceId, index, subIndex);
    return value ? std::optional<int32_t>(value->AsInt32()) : std::nullopt;
}

std::optional<float> VirtualDevice::GetFloat(int deviceId, int index, int subIndex) const {
    const std::optional<WireValue> value = Peek(deviceId, index, subIndex);
    return value ? std::optional<float>(value->AsFloat()) : std::nullopt;
}

bool VirtualDevice::SetInt(int deviceId, int index, int subIndex, int32_t value) {
    WireValue wire;
    // isFloat keeps its default here, while SetFloat sets it to true so that the value is read
    // from real.
    wire.integer = value;
    return Poke(deviceId, index, subIndex, wire);
}

bool VirtualDevice::SetFloat(int deviceId, int index, int subIndex, float value) {
    WireValue wire;
    wire.isFloat = true;
    wire.real = value;
    return Poke(deviceId, index, subIndex, wire);
}

std::vector<RequestRecord> VirtualDevice::Requests() const {
    return m_server->WithBus([](ControllerBus& bus) { return bus.Requests(); });
}

void VirtualDevice::ClearRequests() {
    m_server->WithBus([](ControllerBus& bus) { bus.ClearRequests(); });
}

void VirtualDevice::SetFaults(std::vector<FaultRule> rules) {
    m_server->SetFaults(std::move(rules));
}

bool VirtualDevice::InBootLoader() const {
    return m_server->InBootLoader();
}

std::vector<uint8_t> VirtualDevice::ReceivedFirmware() const {
    return m_server->ReceivedFirmware();
}

bool VirtualDevice::ScriptRunning(int deviceId) const {
    return m_server->WithBus([&](ControllerBus& bus) {
        VirtualController* controller = bus.FindByDeviceId(deviceId);
        return controller != nullptr && controller->ScriptRunning();
    });
}

std::vector<uint8_t> VirtualDevice::ScriptProgram(int deviceId) const {
    return m_server->WithBus([&](ControllerBus& bus) {
        VirtualController* controller = bus.FindByDeviceId(deviceId);
        if (controller == nullptr) {
            return std::vector<uint8_t>{};
        }
        const auto program = controller->Script().Program();
        return std::vector<uint8_t>(program.begin(), program.end());
    });
}

bool VirtualDevice::SetLoad(int deviceId, int motor, const MotorLoad& load) {
    // done is written only when the id is found; the result is true only when the controller
    // exists and SetLoad accepted the motor number.
    bool done = false;
    const bool found =
        WithController(deviceId, [&](VirtualController& c) { done = c.SetLoad(motor, load); });
    return found && done;
}

// f runs inside WithBus; the returned bool only tells whether a controller had that device id, not
// what f did.
bool VirtualDevice::WithController(int deviceId, const std::function<void(VirtualController&)>& f) {
    return m_server->WithBus([&](ControllerBus& bus) {
        VirtualController* controller = bus.FindByDeviceId(deviceId);
        if (controller == nullptr) {
            return false;
        }
        f(*controller);
        return true;
    });
}

} // namespace kestrova::sim
