#include "ModelTable.h"

namespace kestrova::sim {
namespace {

// Counts grow with the frame size: the small Orbis boards have few connector pins, the 80 A
// boards and the integrated products the most. Channel counts stay at or below 8 so every mask
// object fits and every page shows all channels.
constexpr ModelSpec kModels[] = {
    // id  motors brushless  DI DO AI PI  supply rated  current
    {101, 1, false, 4, 2, 2, 2, 24.0f, 30.0f, 3.0f},
    {102, 2, false, 4, 2, 2, 2, 24.0f, 30.0f, 3.0f},
    {111, 1, true, 4, 2, 2, 2, 24.0f, 30.0f, 3.0f},
    {112, 2, true, 4, 2, 2, 2, 24.0f, 30.0f, 3.0f},
    {201, 1, false, 6, 4, 4, 2, 24.0f, 30.0f, 10.0f},
    {202, 2, false, 6, 4, 4, 2, 24.0f, 30.0f, 10.0f},
    {211, 1, true, 6, 4, 4, 2, 24.0f, 30.0f, 10.0f},
    {212, 2, true, 6, 4, 4, 2, 24.0f, 30.0f, 10.0f},
    {301, 1, false, 8, 4, 4, 4, 48.0f, 50.0f, 80.0f},
    {302, 2, false, 8, 4, 4, 4, 48.0f, 50.0f, 40.0f},
    {311, 1, true, 8, 4, 4, 4, 48.0f, 50.0f, 80.0f},
    {312, 2, true, 8, 4, 4, 4, 48.0f, 50.0f, 40.0f},
    {1102, 2, false, 8, 4, 4, 2, 24.0f, 30.0f, 20.0f},
    {1202, 2, false, 6, 4, 4, 2, 24.0f, 30.0f, 20.0f},
    {1301, 1, false, 8, 8, 4, 4, 48.0f, 50.0f, 70.0f},
};

} // namespace

std::span<const ModelSpec> ModelTable() {
    return kModels;
}

const ModelSpec* FindModel(int32_t productId) {
    for (const ModelSpec& model : kModels) {
        if (model.productId == productId) {
            return &model;
        }
    }
    return nullptr;
}

} // namespace kestrova::sim
