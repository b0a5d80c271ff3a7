/*
 * Owns the simulated controllers of one line and builds them from the configuration. It finds them
 * by id and passes every dispatched request through a bounded log and an optional observer.
 */
#include "ControllerBus.h"

namespace kestrova::sim {

ControllerBus::ControllerBus(const SimConfig& config, FlashMemory& flash,
                             ScriptEngineFactory engines) {
    for (const ControllerConfig& controller : config.controllers) {
        const ModelSpec* model = FindModel(controller.productId);
        // A product id with no matching model is skipped without error.
        if (model == nullptr) {
            continue;
        }
        auto created = std::make_unique<VirtualController>(
            controller.deviceId, *model, flash, engines != nullptr ? engines() : nullptr);
        // Behind an adapter the boot loader is unreachable. Each controller also gets a lookup
        // that captures this bus, so the bus must stay at its address.
        created->SetBootLoaderReachable(!config.adapter);
        if (config.adapter) {
            created->JoinCanBus([this](int id) { return FindByDeviceId(id); });
        }
        m_controllers.push_back(std::move(created));
    }
}

VirtualController* ControllerBus::FindBySerialId(uint8_t id) {
    for (auto& controller : m_controllers) {
        // Compares only the low 8 bits, so device id 257 answers serial id 1. The first match
        // wins.
        if (static_cast<uint8_t>(controller->DeviceId()) == id) {
            return controller.get();
        }
    }
    return nullptr;
}

VirtualController* ControllerBus::FindByDeviceId(int id) {
    for (auto& controller : m_controllers) {
        if (controller->DeviceId() == id) {
            return controller.get();
        }
    }
    return nullptr;
}

std::optional<ObjectMessage> ControllerBus::Dispatch(VirtualController& controller,
                                                     const ObjectMessage& request) {
    const int id = controller.DeviceId();
    std::optional<ObjectMessage> answer = controller.Handle(request);
    // Once kLogLimit records are held, the oldest is dropped first, so the log never exceeds the
    // limit. The observer receives the stored record.
    if (m_log.size() >= kLogLimit) {
        m_log.pop_front();
    }
    m_log.push_back({id, request, answer});
    if (m_observer) {
        m_observer(m_log.back());
    }
    return answer;
}

void ControllerBus::Advance(double seconds) {
    for (auto& controller : m_controllers) {
        controller->Advance(seconds);
    }
}

VirtualController* ControllerBus::TakeBootLoaderRequest() {
    for (auto& controller : m_controllers) {
        // Stops at the first request, leaving the requests of later controllers for following
        // calls.
        if (controller->TakeBootLoaderRequest()) {
            return controller.get();
        }
    }
    return nullptr;
}

} // namespace kestrova::sim
