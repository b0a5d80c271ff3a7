/*
 * Joins a sender's pseudo-terminal to a device opened at 115200 baud. The peer's handler writes
 * whatever the sender writes straight to the device and clears it. A background thread reads the
 * device, keeps only the bytes the filter accepts and sends those back. If the device does not
 * open, neither the handler nor the thread is set up.
 */
#include "LossyRelay.h"

#include <vector>

namespace kestrova::test {

LossyRelay::LossyRelay(const std::string& devicePath, Filter filter)
    : m_device(devicePath, 115200), m_filter(std::move(filter)) {
    if (!m_device.Open()) {
        return;
    }
    m_device.SetTimeouts(20, 1000, 1);
    m_sender.SetHandler([this](std::vector<uint8_t>& pending) {
        m_device.Write(pending);
        pending.clear();
        return PtyPeer::Answer{};
    });
    m_back = std::thread([this] { CarryBack(); });
}

LossyRelay::~LossyRelay() {
    m_stop = true;
    if (m_back.joinable()) {
        m_back.join();
    }
    // No more writes to the device once this returns.
    m_sender.SetHandler({});
}

void LossyRelay::CarryBack() {
    uint8_t chunk[256];
    // m_stop is checked only between reads, so the destructor's join waits for the current Read to
    // return.
    while (!m_stop) {
        const int count = m_device.Read(chunk);
        std::vector<uint8_t> passed;
        for (int i = 0; i < count; ++i) {
            if (m_filter(chunk[i])) {
                passed.push_back(chunk[i]);
            }
        }
        if (!passed.empty()) {
            m_sender.Send(passed);
        }
    }
}

} // namespace kestrova::test
