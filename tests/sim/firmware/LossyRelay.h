// A line between a sender and the virtual device that loses chosen bytes on their way back, as a
// noisy cable loses a boot loader's acknowledgement. Bytes towards the device pass unchanged.
#pragma once

#include "PtyPeer.h"
#include "comm/transport/SerialCOM.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kestrova::test {

class LossyRelay {
public:
    // Called on the relay's thread for every byte from the device; false drops it.
    using Filter = std::function<bool(uint8_t byte)>;

    LossyRelay(const std::string& devicePath, Filter filter);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    bool IsReady() const { return m_device.IsOpen() && m_sender.IsReady(); }
    // The path the sender opens.
    const std::string& SenderPath() const { return m_sender.SlavePath(); }

private:
    void CarryBack();

    CSerialCOM m_device;
    PtyPeer m_sender;
    Filter m_filter;
    std::atomic<bool> m_stop{false};
    std::thread m_back;
};

} // namespace kestrova::test
